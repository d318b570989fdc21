// The wizard's refusals and second chances: a source that is no file or whose name lost
// its bytes, a source that changed before Finish, pieces that exist already, and
// an output name that is a folder.

#include <sys/stat.h>

#include <fstream>

#include "platform/PosixFiles.h"
#include "tests/support/MainWindow.h"

using divaro::Answer;
using divaro::Buttons;
using divaro::Icon;

namespace {

// A suite of its own over the shared fixture, and a type that the table of cases below can pass to
// its functions.
class SafetyWizard : public MainWindowTest {};

struct KindCase {
    const char* what;
    // Makes the source and returns its path. It runs only once the case has its own folder,
    // because the path depends on the folder in use.
    std::function<std::string(SafetyWizard&)> make;
    const char* says;
};

TEST_F(SafetyWizard, ASourceThatIsNoFileIsRefusedOnTheFileNamePage)
{
    const std::vector<KindCase> cases = {
        {"a FIFO",
         [](SafetyWizard& t) {
             ::mkfifo(t.path("pipe").c_str(), 0600);
             // An ordinary open of a FIFO for reading waits for a writer, and there is none here,
             // so a wizard that opened it before looking at its kind would hang.
             return t.path("pipe");
         },
         "pipe\" is a named pipe (FIFO), not a file: only a regular file can be split.\rPlease choose a "
         "different file."},
        {"a folder",
         [](SafetyWizard& t) {
             std::filesystem::create_directory(t.path("sub"));
             return t.path("sub");
         },
         "sub\" is a folder, not a file"},
        {"a device", [](SafetyWizard&) { return std::string("/dev/zero"); }, "\"/dev/zero\" is a device"},
        {"a name whose bytes are not UTF-8",
         [](SafetyWizard& t) {
             // The byte FF occurs nowhere in UTF-8, so the name in the box can no longer lead back
             // to this file.
             WriteFile(t.path("\xff.bin"), "bytes");
             return t.path("\xff.bin");  // becomes U+FFFD in the name box
         },
         "\" of the file to split is not valid UTF-8, so the batch file cannot name it.\rPlease choose a "
         "different file."},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.what);
        useFolder(c.what);
        platform.messages.clear();
        platform.answers = {Answer::Ok};
        const std::string source = c.make(*this);
        start();
        click("cmdNext");
        window->setSourceFile(QString::fromStdString(source));
        click("cmdNext");
        ASSERT_EQ(platform.messages.size(), 1u);
        // Only a part is compared, since the message can also hold the path of a test folder.
        EXPECT_NE(platform.messages[0].text.find(c.says), std::string::npos) << platform.messages[0].text;
        EXPECT_EQ(page(), "picFTSName");
        EXPECT_FALSE(platform.handles().isOpen(1));
    }
}

TEST_F(SafetyWizard, ASourceThatChangedBeforeFinishGoesBackToItsNewPlan)
{
    const std::string source = makeSource("x.zip", 3000000);
    start();
    toSummary(source);
    ASSERT_EQ(page(), "picFinish");
    // The temporary stream closes at the end of this statement, so the added bytes are in the file
    // before Finish is clicked: 3000000 + 700000 = 3700000.
    std::ofstream(source, std::ios::app | std::ios::binary) << std::string(700000, 'z');
    platform.answers = {Answer::Ok};

    click("cmdNext");

    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text,
              "The file \"" + source +
                  "\" has changed since it was measured: it was 3000000 bytes long "
                  "and is now 3700000 bytes.\rPlease check the new plan.");
    EXPECT_EQ(page(), "picFTSOptions");
    EXPECT_EQ(label("lblFilesize")->text(), "3700000");
    // Two full pieces of 1457664 bytes make 2915328, which leaves 784672 for the third: the plan
    // was worked out again from the new length.
    EXPECT_EQ(label("lblLastsize")->text(), "784672");
    EXPECT_EQ(button("cmdNext")->text(), "&Next >");
    EXPECT_EQ(files(), QStringList{"x.zip"});

    // Four clicks: to the output name, the recombine page, the summary, and then the split itself.
    for (int step = 3; step <= 6; ++step)
        click("cmdNext");
    EXPECT_EQ(label("lblDone")->text(), "Done!");
    EXPECT_EQ(ReadFile(path("x.001")) + ReadFile(path("x.002")) + ReadFile(path("x.003")), ReadFile(source));
}

TEST_F(SafetyWizard, ASourceThatChangedBeforeFinishKeepsTheTypedOutputName)
{
    const std::string source = makeSource("x.zip", 3000000);
    const std::string mine = path("mine");
    start();
    toPieceSize(source);
    click("cmdNext");
    typeInto("txtFTSScript", QString::fromStdString(mine));
    click("cmdNext");
    click("cmdNext");
    ASSERT_EQ(page(), "picFinish");
    std::ofstream(source, std::ios::app | std::ios::binary) << std::string(700000, 'z');
    platform.answers = {Answer::Ok};
    click("cmdNext");
    ASSERT_EQ(page(), "picFTSOptions");

    click("cmdNext");
    // Going back measures the source again, which must not put the name derived from it over the
    // typed one.
    EXPECT_EQ(box("txtFTSScript")->text().toStdString(), mine);
    click("cmdNext");
    click("cmdNext");
    click("cmdNext");
    EXPECT_EQ(label("lblDone")->text(), "Done!");
    EXPECT_TRUE(std::filesystem::exists(path("mine.003")));
}

TEST_F(SafetyWizard, AnOutputNameAnotherSplitIsWritingGoesBackToTheOutputNamePage)
{
    const std::string source = makeSource("x.zip", 3000000);
    divaro::PosixFolders other;  // the other run, in a process of its own as far as the lock goes
    // Holds the lock on the same prefix the wizard derives from x.zip, so the two runs collide.
    ASSERT_TRUE(other.lockBase(path("x.")));
    platform.answers = {Answer::Ok};
    start();
    // The walk to the summary is cut short on the output name page, where the lock is found taken;
    // no piece has been written by then.
    toSummary(source);

    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, "Another split is writing the pieces " + path("x.XXX") +
                                             " right now.  Please wait until it has finished, or choose a "
                                             "different output name.");
    EXPECT_EQ(page(), "picFTSScript");
    EXPECT_EQ(files(), QStringList{"x.zip"});

    // Once the lock is free the same name is accepted, with no need to type it again.
    other.unlockBase(path("x."));
    click("cmdNext");
    click("cmdNext");
    ASSERT_EQ(page(), "picFinish");
    click("cmdNext");
    EXPECT_EQ(label("lblDone")->text(), "Done!");
}

TEST_F(SafetyWizard, ExistingPiecesAreReplacedOnlyAfterAYes)
{
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "Yes" : "No");
        useFolder(answer == Answer::Yes ? "yes" : "no");
        platform.messages.clear();
        // Both give the prefix "photos.": the second split (2 pieces) meets the first one's (3).
        const std::string earlier = makeSource("photos.2023.zip", 3000000);
        start();
        toSummary(earlier);
        click("cmdNext");
        ASSERT_EQ(label("lblDone")->text(), "Done!");
        const std::string first = ReadFile(path("photos.001"));
        const std::string later = makeSource("photos.2024.zip", 2000000);

        platform.answers = {answer};
        start();
        toSummary(later);

        ASSERT_EQ(platform.messages.size(), 1u);
        // The later split would write photos.001, photos.002, photos.BAT, photos.sh and
        // photos.sha256, five files in all, hence one named and 4 others. The earlier photos.003
        // is not part of the new split and is not counted.
        EXPECT_EQ(platform.messages[0].text, "The file \"" + path("photos.001") +
                                                 "\" and 4 other files of this split already exist.\rDo you "
                                                 "want to replace them?");
        EXPECT_EQ(platform.messages[0].buttons, Buttons::YesNo);
        if (answer == Answer::No) {
            EXPECT_EQ(page(), "picFTSScript");
            EXPECT_EQ(button("cmdNext")->text(), "&Next >");
            EXPECT_EQ(ReadFile(path("photos.001")), first);
            continue;
        }
        EXPECT_EQ(page(), "picFinish");
        click("cmdNext");
        EXPECT_EQ(ReadFile(path("photos.001")) + ReadFile(path("photos.002")), ReadFile(later));
        // The batch file must be the new one: the old one would join the earlier third piece to
        // the two new ones.
        EXPECT_EQ(ReadFile(path("photos.BAT")).find("photos.003"), std::string::npos);
    }
}

TEST_F(SafetyWizard, AnOutputNameThatIsAFolderPutsThePiecesInside)
{
    for (const char* name : {"sub", "sub/"}) {
        SCOPED_TRACE(name);
        // Index 3 is the terminating null of "sub" and the slash of "sub/", so each form gets its
        // own folder.
        useFolder(name[3] ? "slash" : "bare");
        std::filesystem::create_directory(path("sub"));
        const std::string source = makeSource("holiday.zip", 3000000);
        start();
        toPieceSize(source);
        click("cmdNext");
        typeInto("txtFTSScript", QString::fromStdString(path(name)));
        click("cmdNext");
        click("cmdNext");
        // The folder takes the place of the typed prefix, and the name within it comes from
        // holiday.zip.
        EXPECT_EQ(box("lblFinishName")->text().toStdString(), path("sub/holiday.XXX"));
        click("cmdNext");
        EXPECT_EQ(FileNames(path("sub")),
                  (std::vector<std::string>{"holiday.001", "holiday.002", "holiday.003", "holiday.BAT",
                                            "holiday.sh", "holiday.sha256"}));
    }
}

}  // namespace

namespace {

TEST_F(SafetyWizard, RunningOutOfMemoryInAStepIsReportedAsARunTimeError)
{
    const std::string source = makeSource("x.zip", 3000000);
    // Acts out a shortage of memory: the exception comes out of the file operation named "length",
    // so it starts below the wizard's own code.
    platform.beforeFileOp = [](const std::string& op, int, std::int64_t) {
        if (op == "length")
            throw std::bad_alloc();
    };
    platform.answers = {Answer::Ok};
    start();
    click("cmdNext");
    typeInto("txtFTSName", QString::fromStdString(source));

    // The error ends the program, which shows here as an exception passing through click;
    // uncaught, it would end the test before the message could be checked.
    EXPECT_THROW(click("cmdNext"), divaro::ProgramEnded);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, "Error 7: Out of memory");
    EXPECT_EQ(platform.messages[0].icon, Icon::Exclamation);
}

}  // namespace
