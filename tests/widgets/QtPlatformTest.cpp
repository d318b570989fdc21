/*
 * Runs the Qt platform against real things: message boxes on screen, a settings file, mounted
 * volumes and a forked child process. The fixture tests share one application object and one
 * settings folder, while each gets a platform object of its own. A message box blocks its caller,
 * so the act that answers it is queued before the box opens and runs inside the box's event loop.
 * Tests that mount a volume adapt or skip where mounting is not allowed.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "tests/support/Scratch.h"
#include "tests/support/TestApp.h"
#include "tests/support/TmpfsMount.h"
#include "widgets/QtPlatform.h"

namespace divaro {
namespace {

// The settings of these tests live in a folder of their own.
const TempFolder& configHome()
{
    // Static, so a setting written through one platform object is still there for the next one to
    // read.
    static TempFolder dir;
    return dir;
}

void ensureApp()
{
    // Set before the application object is made, and only then; later calls leave the environment
    // alone.
    if (!QApplication::instance())
        ::setenv("XDG_CONFIG_HOME", configHome().path.c_str(), 1);
    TestApp();
}

class QtPlatformTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApp(); }
    QtPlatform platform{""};
};

struct BoxSeen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Shows a message box and acts on it once it is up, as a user would.
Answer answerBox(QtPlatform& p, const std::string& text, Buttons buttons, Icon icon,
                 const std::function<void(QMessageBox*)>& act, BoxSeen& seen)
{
    // Queued first, since messageBox() returns only once the box is answered; its event loop fires
    // the timer. The references captured stay valid because this function is still waiting then.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Qt also lists hidden top-level widgets, so only a visible box is acted on.
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                // Recorded before act, which may close the box.
                seen = {box->windowTitle(), box->text(), box->icon()};
                act(box);
            }
        }
    });
    return p.dialogs().messageBox(text, buttons, icon);
}

void pressKey(QWidget* w, int key)
{
    // Sent straight to the widget, so the result does not hang on which window has the focus.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

TEST_F(QtPlatformTest, MessageBoxAnswersByTheButtonPressedOrEscape)
{
    auto escape = [](QMessageBox* b) { pressKey(b, Qt::Key_Escape); };
    auto enter = [](QMessageBox* b) { pressKey(b, Qt::Key_Return); };
    auto closeBox = [](QMessageBox* b) { b->close(); };
    auto cancel = [](QMessageBox* b) { b->button(QMessageBox::Cancel)->click(); };
    // Escape gives Cancel where there is such a button, and Ok where OK is the only one. Enter
    // takes the first button of each pair.
    struct {
        const char* what;
        Buttons buttons;
        std::function<void(QMessageBox*)> act;
        Answer answer;
    } cases[] = {
        {"OK, Escape", Buttons::Ok, escape, Answer::Ok},
        {"OK, Enter", Buttons::Ok, enter, Answer::Ok},
        {"OK/Cancel, Escape", Buttons::OkCancel, escape, Answer::Cancel},
        {"OK/Cancel, close box", Buttons::OkCancel, closeBox, Answer::Cancel},
        {"OK/Cancel, Enter", Buttons::OkCancel, enter, Answer::Ok},
        {"Retry/Cancel, Enter", Buttons::RetryCancel, enter, Answer::Retry},
        {"Retry/Cancel, Escape", Buttons::RetryCancel, escape, Answer::Cancel},
        {"Retry/Cancel, Cancel", Buttons::RetryCancel, cancel, Answer::Cancel},
    };
    for (const auto& c : cases) {
        BoxSeen seen;
        EXPECT_EQ(answerBox(platform, "x", c.buttons, Icon::None, c.act, seen), c.answer) << c.what;
        EXPECT_EQ(seen.title, "Divaro 2.0") << c.what;
    }
}

TEST_F(QtPlatformTest, MessageBoxShowsEveryBreakAsANewLineAndItsIcon)
{
    BoxSeen seen;
    auto ok = [](QMessageBox* b) { b->button(QMessageBox::Ok)->click(); };
    // A lone CR and a CR LF pair each become one line feed, so this text has two breaks, not
    // three. The & and <b> must come through as typed.
    answerBox(platform, "Error 61: Disk full\rTry again.\r\nOr not & <b>", Buttons::Ok, Icon::Exclamation, ok,
              seen);
    EXPECT_EQ(seen.text, "Error 61: Disk full\nTry again.\nOr not & <b>");
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    answerBox(platform, "Done.", Buttons::Ok, Icon::Information, ok, seen);
    EXPECT_EQ(seen.icon, QMessageBox::Information);
}

TEST_F(QtPlatformTest, SettingsPersistInTheUserSettingsFile)
{
    // Read before anything is written: a missing setting is nullopt, not an empty string.
    EXPECT_EQ(platform.settings().readSetting("Current Version", "ShowSplash"), std::nullopt);
    std::string builtIn = platform.settings().supportAddress();
    EXPECT_FALSE(builtIn.empty());

    platform.settings().writeSetting("Current Version", "ShowSplash", "False");
    platform.settings().writeSetting("Current Version", "SupportAddress", "help@example.org");
    // A second platform object must find the values, so they cannot live only in the first one's
    // memory. The file is then read directly to check its name and its key=value form.
    QtPlatform later{""};
    EXPECT_EQ(later.settings().readSetting("Current Version", "ShowSplash"), "False");
    EXPECT_EQ(later.settings().supportAddress(), "help@example.org");
    std::string file = ReadFile(configHome() / "Divaro 2.0.ini");
    EXPECT_NE(file.find("ShowSplash=False"), std::string::npos) << file;
}

TEST_F(QtPlatformTest, DiskQueryOfAFreshVolumeReadsBlankAndOfNothingZeros)
{
    // A path that does not exist gives zero counts instead of an error.
    DiskCounts none = platform.folders().queryDisk("/no/such/volume");
    EXPECT_EQ(none.bytesPerSector, 0);
    EXPECT_EQ(none.totalClusters, 0);

    TempFolder dir;
    TmpfsMount disk(dir.path, "size=1424k");
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    DiskCounts blank = platform.folders().queryDisk(disk.at());
    std::int64_t cluster = blank.sectorsPerCluster * blank.bytesPerSector;
    // Compared in bytes, so the test does not depend on the cluster size: with 4096-byte clusters,
    // 356 free ones make 1424 KB.
    EXPECT_EQ(blank.freeClusters * cluster, 1424 * 1024);
    EXPECT_EQ(blank.totalClusters, blank.freeClusters);
}

TEST_F(QtPlatformTest, DrivesListRemovableOnesFirstAndNoSystemMounts)
{
    TempFolder dir("/mnt/divaro-stick-XXXXXX");
    TmpfsMount stick(dir.path, "size=64k");
    bool seenFixed = false;
    bool seenStick = false;
    for (const Drive& d : platform.disks().drives()) {
        EXPECT_FALSE(d.mountPoint.rfind("/proc", 0) == 0 || d.mountPoint.rfind("/sys", 0) == 0 ||
                     d.mountPoint.rfind("/dev", 0) == 0)
            << d.mountPoint;
        // Once a fixed drive has been seen, a removable one after it breaks the order.
        EXPECT_FALSE(d.removable && seenFixed) << d.mountPoint << " listed after a fixed drive";
        seenFixed = seenFixed || !d.removable;
        if (stick.mounted() && d.mountPoint == stick.at()) {
            seenStick = true;
            EXPECT_TRUE(d.removable);
            EXPECT_EQ(d.name, dir.path.filename().string());
        }
    }
    // Where the mount was refused both sides are false, so the order and system mount checks above
    // still count.
    EXPECT_EQ(seenStick, stick.mounted());
}

TEST_F(QtPlatformTest, NoDiskIsMountedForAFolderThatIsNoDrive)
{
    EXPECT_EQ(platform.disks().mountDisk("/no/such/drive"), "");
}

TEST(QtPlatformProcess, EndingExitsAtOnceWithPendingOutputWritten)
{
    TempFolder dir;
    WriteFile(dir / "src.bin", "abc");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // Emptied before the fork, or the child would inherit the buffered text and write it into the
    // pipe ahead of its own.
    std::fflush(stdout);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        QtPlatform p{""};
        p.handles().openForReading(1, dir / "src.bin");
        // No newline and no flush: the text reaches the pipe only if endProgram() writes out the
        // buffer. A file is also still open on handle 1 at that point.
        std::printf("pending");  // still in the stdio buffer
        p.process().endProgram();
    }
    ::close(out[1]);
    // The parent has closed its own write end by now; otherwise read() would wait for ever instead
    // of returning 0 when the child ends.
    std::string seen;
    char buf[64];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        seen.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal fails here even if its output arrived.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(seen, "pending");
}

}  // namespace
}  // namespace divaro
