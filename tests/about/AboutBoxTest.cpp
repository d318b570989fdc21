// The About box over the main window: at start-up, from the About button, and
// during a split.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <filesystem>

#include "tests/support/MainWindow.h"
#include "tests/support/Scratch.h"
#include "tests/support/WhenModal.h"

namespace fs = std::filesystem;

namespace {

const char* const MainButtons[] = {"cmdBack", "cmdNext", "cmdCancel", "cmdAbout"};

// The box's button has the same name as the main window's Cancel, so it has to be looked up in the
// box.
void Okay(QWidget* box) { child<QPushButton>(box, "cmdCancel")->click(); }

void Tick(QWidget* box)
{
    auto* check = child<QCheckBox>(box, "chkShowSplash");
    // A check box takes clicks on its indicator and text, not on empty space beside them, so the
    // click goes near the left edge at mid height.
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
}

class AboutBoxTest : public ::testing::Test {
protected:
    MainWindow program;

    // What the start-up showed: whether the box came up.
    bool StartShowsBox(std::function<void(QWidget*)> onBox = Okay)
    {
        // Set up before the start, because it has to act while the box is open and startProgram
        // has not yet returned.
        WhenModal actor("frmWelcome", std::move(onBox));
        program.startProgram();
        return actor.fired();
    }
    std::optional<std::string> Stored()
    {
        // The key is the section and the name joined by a slash. A setting that was not written
        // gives nullopt, which differs from an empty one.
        auto it = program.platform.settings.find("Current Version/ShowSplash");
        if (it == program.platform.settings.end())
            return std::nullopt;
        return it->second;
    }
};

}  // namespace

TEST_F(AboutBoxTest, ShowsAtStartUpOverTheWindowWithItsButtonsUnavailable)
{
    // One-digit numbers, so that the padding shows: 3, 5 and 7 come out as 3.05.0007.
    program.platform.version.major = 3;
    program.platform.version.minor = 5;
    program.platform.version.revision = 7;
    program.platform.version.legalCopyright = "Copyright (C) the Divaro authors";
    const TempFolder folder;
    const fs::path exe = folder / "divaro";
    // The length in the version line is that of the executable, so a file of 4096 bytes takes its
    // place.
    WriteFile(exe, std::string(4096, 'x'));
    program.platform.exePath = exe.string();

    // Set inside the box, to prove that the expectations there were run.
    bool checked = false;
    EXPECT_TRUE(StartShowsBox([&](QWidget* box) {
        checked = true;
        EXPECT_TRUE(program.window->isVisible());
        for (const char* name : MainButtons)
            EXPECT_FALSE(program.button(name)->isEnabled()) << name;
        EXPECT_FALSE(child<QCheckBox>(box, "chkShowSplash")->isChecked());
        EXPECT_EQ(child<QLabel>(box, "lblWelcome")->text(), "Welcome to Divaro 2.0");
        EXPECT_EQ(child<QLabel>(box, "lblCopyright")->text(), "Copyright (C) the Divaro authors");
        // The file's date stands between the two ends and changes with each run, so the ends are
        // compared separately.
        const QString version = child<QLabel>(box, "lblVersion")->text();
        EXPECT_TRUE(version.startsWith("Version 3.05.0007 (")) << version.toStdString();
        EXPECT_TRUE(version.endsWith(" - 4096 bytes.)")) << version.toStdString();
        for (const char* name : {"lblWelcome", "lblVersion", "lblCopyright", "chkShowSplash", "cmdCancel"}) {
            auto* control = child<QWidget>(box, name);
            // A control narrower than its size hint would not show its whole text.
            EXPECT_LE(control->sizeHint().width(), control->width()) << name << " is cut";
        }
        Okay(box);
    }));
    EXPECT_TRUE(checked);
    for (const char* name : {"cmdNext", "cmdCancel", "cmdAbout"}) {
        EXPECT_TRUE(program.button(name)->isEnabled()) << name;
    }
    EXPECT_FALSE(Stored().has_value()) << "nothing is stored until the box is clicked";
}

TEST_F(AboutBoxTest, TheCheckBoxDecidesTheNextStartUp)
{
    struct Case {
        const char* name;
        int ticks;
        std::optional<std::string> stored;
        bool nextStartShows;
    };
    // A tick means "do not show again", so one stores "False". A second tick stores "True" rather
    // than removing the setting, while an untouched box stores nothing.
    for (const Case& c : {Case{"untouched", 0, std::nullopt, true}, Case{"ticked", 1, "False", false},
                          Case{"ticked and cleared", 2, "True", true}}) {
        // Cleared so that the value stored by the case before does not decide whether this one's
        // first box comes up.
        program.platform.settings.clear();
        EXPECT_TRUE(StartShowsBox([&c](QWidget* box) {
            for (int i = 0; i < c.ticks; ++i)
                Tick(box);
            Okay(box);
        })) << c.name;
        EXPECT_EQ(Stored(), c.stored) << c.name;
        EXPECT_EQ(StartShowsBox(), c.nextStartShows) << c.name;
    }
}

TEST_F(AboutBoxTest, TheAboutButtonShowsItUntickedAfterItWasTurnedOff)
{
    program.noSplash();
    ASSERT_FALSE(StartShowsBox());
    bool unticked = false;
    WhenModal actor("frmWelcome", [&](QWidget* box) {
        // The check box starts clear although the stored setting is off: it does not mirror the
        // setting.
        unticked = !child<QCheckBox>(box, "chkShowSplash")->isChecked();
        Okay(box);
    });
    program.button("cmdAbout")->click();
    EXPECT_TRUE(actor.fired());
    EXPECT_TRUE(unticked);
    // Closing the box without a tick leaves the stored value alone.
    EXPECT_EQ(Stored(), "False");
}

TEST_F(AboutBoxTest, OkayAndEscapeBothGiveTheButtonsBack)
{
    program.noSplash();
    program.startProgram();
    program.button("cmdNext")->click();  // the file-name page: Next is off while the box is empty
    ASSERT_FALSE(program.button("cmdNext")->isEnabled());

    const std::vector<std::pair<const char*, std::function<void(QWidget*)>>> ways = {
        {"Okay", Okay},
        {"Escape", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); }},
    };
    for (const auto& [way, close] : ways) {
        WhenModal actor("frmWelcome", close);
        program.button("cmdAbout")->click();
        ASSERT_TRUE(actor.fired()) << way;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << way;
        // Next is expected on as well, though it was off before the box first opened: closing
        // enables the four buttons whatever they were.
        for (const char* name : MainButtons)
            EXPECT_TRUE(program.button(name)->isEnabled()) << way << name;
    }
}

TEST_F(AboutBoxTest, OpenedDuringASplitItLeavesBackAndNextDisabled)
{
    program.noSplash();
    const TempFolder folder;
    const fs::path source = folder / "big.iso";
    // At 1457664 bytes a piece this makes three: two full ones and a last one of 84672.
    WriteFile(source, std::string(3000000, 'd'));

    frmMain& main = program.startProgram();
    bool opened = false;
    // Each starts as the opposite of what is expected below, so a hook that did not run fails the
    // test.
    bool backAfter = true, nextAfter = true, aboutAfter = false, cancelAfter = false;
    program.platform.onEvents = [&] {
        if (opened || !main.splitRunning())
            return;
        // Set before the click, so that a call arriving while the box is up does not open a second
        // one.
        opened = true;
        WhenModal actor("frmWelcome", Okay);
        program.button("cmdAbout")->click();
        EXPECT_TRUE(actor.fired());
        backAfter = program.button("cmdBack")->isEnabled();
        nextAfter = program.button("cmdNext")->isEnabled();
        aboutAfter = program.button("cmdAbout")->isEnabled();
        cancelAfter = program.button("cmdCancel")->isEnabled();
    };

    program.button("cmdNext")->click();
    QTest::keyClicks(program.find<QLineEdit>("txtFTSName"), QString::fromStdString(source.string()));
    // The split runs within these clicks, and the hook above with it; the checks below rely on its
    // being finished when the loop ends.
    for (int step = 2; step <= 6; ++step)
        program.button("cmdNext")->click();

    EXPECT_TRUE(opened);
    // Unlike on an idle window, closing the box must not give Back and Next back here, since the
    // split is still running.
    EXPECT_FALSE(backAfter);
    EXPECT_FALSE(nextAfter);
    EXPECT_TRUE(aboutAfter);
    EXPECT_TRUE(cancelAfter);
    EXPECT_EQ(program.find<QLabel>("lblDone")->text(), "Done!");
    EXPECT_EQ(fs::file_size(folder / "big.001"), 1457664u);
    EXPECT_EQ(fs::file_size(folder / "big.003"), 3000000u - 2 * 1457664u);
    EXPECT_TRUE(fs::exists(folder / "big.BAT"));
}

TEST_F(AboutBoxTest, ReturnNeitherClosesTheBoxNorClicksOkayWhereverTheFocusIs)
{
    program.noSplash();
    program.startProgram();
    bool stillOpen = false;
    WhenModal actor("frmWelcome", [&](QWidget* box) {
        auto* okay = child<QPushButton>(box, "cmdCancel");
        // In a Qt dialog Return clicks the default button, and an autoDefault button becomes that
        // when it has the focus, so both must be off.
        EXPECT_FALSE(okay->isDefault());
        EXPECT_FALSE(okay->autoDefault());
        for (QWidget* focus :
             {static_cast<QWidget*>(okay), static_cast<QWidget*>(child<QCheckBox>(box, "chkShowSplash"))}) {
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_Return);
            // Qt reports the keypad's Enter as a key of its own, so it is tried beside Return.
            QTest::keyClick(focus, Qt::Key_Enter, Qt::KeypadModifier);
        }
        // Read before Escape closes the box, which would make it false in any case.
        stillOpen = box->isVisible();
        QTest::keyClick(box, Qt::Key_Escape);  // Escape still closes it
    });
    program.button("cmdAbout")->click();
    ASSERT_TRUE(actor.fired());
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(AboutBoxTest, OkayIsInTheFormsFaceAndTallEnoughForIt)
{
    program.noSplash();
    program.startProgram();
    // QFontInfo tells the font really used, which may differ from the one asked for, so the two
    // families are compared as drawn.
    const QString face = QFontInfo(program.window->font()).family();
    WhenModal actor("frmWelcome", [&](QWidget* box) {
        auto* okay = child<QPushButton>(box, "cmdCancel");
        EXPECT_EQ(QFontInfo(okay->font()).family(), face);
        EXPECT_LE(okay->sizeHint().height(), okay->height());
        Okay(box);
    });
    program.button("cmdAbout")->click();
    EXPECT_TRUE(actor.fired());
}
