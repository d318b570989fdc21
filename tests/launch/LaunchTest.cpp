// Started with a file: the launch-mode dialog and the three automatic runs.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "launch/frmDnDST.h"
#include "tests/support/MainWindow.h"
#include "tests/support/Scratch.h"
#include "tests/support/WhenModal.h"
#include "widgets/DriveList.h"

namespace fs = std::filesystem;
using divaro::Answer;
using divaro::Buttons;
using divaro::Icon;
using divaro::ProgramEnded;

namespace {

// Clicks near the left edge, on the indicator, because a radio button reacts only over its
// indicator and caption, and the middle of a wide one may lie beside both. A failed ASSERT here
// leaves this helper, not the test that called it.
void ClickOption(QWidget* dialog, const char* name)
{
    auto* option = child<QRadioButton>(dialog, name);
    ASSERT_NE(option, nullptr) << name;
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
}

// Sends Enter where a real key press would go, to the widget with the focus, or to the dialog
// itself if none has it.
void PressEnter(QWidget* dialog)
{
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QTest::keyClick(target, Qt::Key_Return);
}

// Chooses an option in the dialog, then Okay by Enter.
std::function<void(QWidget*)> Choose(const char* option)
{
    // A null option clicks nothing, so Enter accepts the mode the dialog opens with. The pointer
    // is captured as it is, so the name must outlive the launch; string literals do.
    return [option](QWidget* dialog) {
        if (option)
            ClickOption(dialog, option);
        PressEnter(dialog);
    };
}

// Runs the whole start-up with a file on the command line and works the launch dialog from within.
// Launch is for runs that leave the window open, LaunchToEnd for those that must end the program,
// which shows up as a ProgramEnded exception.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override { program.noSplash(); }

    // Starts with `path` on the command line; the dialog is worked by `dialog`.
    void Launch(const std::string& commandLine, std::function<void(QWidget*)> dialog)
    {
        program.platform.commandLineText = commandLine;
        // The actor has to exist before the start: the dialog is modal, so startProgram does not
        // return until something has answered it.
        WhenModal actor("frmDnDST", std::move(dialog));
        program.startProgram();
        EXPECT_TRUE(actor.fired()) << "the launch dialog never showed";
    }
    void LaunchToEnd(const std::string& commandLine, std::function<void(QWidget*)> dialog)
    {
        program.platform.commandLineText = commandLine;
        WhenModal actor("frmDnDST", std::move(dialog));
        // The exception is caught here, so a test can look at the messages and the folder
        // afterwards, or launch again with the same program object.
        EXPECT_THROW(program.startProgram(), ProgramEnded);
        EXPECT_TRUE(actor.fired()) << "the launch dialog never showed";
    }

    MainWindow program;
    // Members are initialised in the order they are declared, so this must stay below program,
    // whose scratch folder it copies.
    const fs::path folder = program.scratch.path;
};

}  // namespace

TEST(LaunchDialog, OptionsSetTheModeAndTheDriveListFollowsDirect)
{
    // Qt needs its application object before the first widget is made.
    TestApp();
    divaro::ScriptedPlatform platform;
    platform.driveList = {{"/media/ana/DISK", "DISK", "/media/ana/DISK", true}};
    divaro::SplitJob job;
    frmDnDST dialog(platform, job);

    EXPECT_EQ(dialog.windowTitle(), "Drag and Drop \\ Send To");
    // Floppy mode is in force before anything is clicked, and its button must show the same.
    EXPECT_EQ(job.splitMode, divaro::SplitMode::FloppyHere);
    EXPECT_TRUE(child<QRadioButton>(&dialog, "optThree")->isChecked());
    auto* drive = child<divaro::DriveList>(&dialog, "drvDnDST");
    EXPECT_FALSE(drive->isEnabled());

    struct Case {
        const char* option;
        divaro::SplitMode mode;
        bool driveEnabled;
    };
    using divaro::SplitMode;
    // The rows run in order on one dialog, each starting from the state the last one left.
    // optDirect comes twice so that the drive list is seen to go grey again on the way to
    // optCustom as well as to optThree.
    for (const Case& c :
         {Case{"optDirect", SplitMode::DirectToDisks, true}, Case{"optCustom", SplitMode::Custom, false},
          Case{"optDirect", SplitMode::DirectToDisks, true},
          Case{"optThree", SplitMode::FloppyHere, false}}) {
        ClickOption(&dialog, c.option);
        EXPECT_EQ(job.splitMode, c.mode) << c.option;
        EXPECT_EQ(drive->isEnabled(), c.driveEnabled) << c.option;
    }
}

TEST(LaunchDialog, CaptionsAreNotClipped)
{
    MainWindow program;  // the fonts as the program resolves them
    program.noSplash();
    program.startProgram();
    frmDnDST dialog(program.platform, program.job, program.window.get());
    const int driveLeft = child<QWidget>(&dialog, "drvDnDST")->x();
    for (const char* name : {"optThree", "optDirect", "optCustom", "cmdOkay", "cmdCancel"}) {
        auto* button = child<QAbstractButton>(&dialog, name);
        // optDirect's caption ends where the drive list begins.
        const int room = std::string(name) == "optDirect" ? driveLeft - button->x() : button->width();
        // The size hint is the width the caption needs in the current font and style. If it
        // exceeds the room, the text is cut off.
        EXPECT_LE(button->sizeHint().width(), room) << name;
    }
    auto* frame = child<QGroupBox>(&dialog, "fraDnDST");
    EXPECT_LE(frame->sizeHint().width(), frame->width());
}

TEST_F(LaunchTest, CancelEscapeAndTheCloseBoxEndBeforeTheFileIsRead)
{
    const fs::path source = folder / "big.iso";
    // One byte more than the 1457664 that fit on a disk, so this file would be split if the run
    // went on.
    WriteFile(source, EveryByte(1457665));
    const std::vector<std::pair<const char*, std::function<void(QWidget*)>>> ways = {
        {"Cancel", [](QWidget* d) { child<QPushButton>(d, "cmdCancel")->click(); }},
        {"Escape", [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"close box", [](QWidget* d) { d->close(); }},
    };
    for (const auto& [way, act] : ways) {
        std::vector<std::string> ops;
        // Notes each file operation the platform reports. An empty list after the run shows that
        // leaving the dialog came before any of them.
        program.platform.beforeFileOp = [&ops](const std::string& op, int, std::int64_t) {
            ops.push_back(op);
        };
        LaunchToEnd(source.string(), act);
        EXPECT_TRUE(ops.empty()) << way;
        EXPECT_TRUE(program.platform.messages.empty()) << way;
        EXPECT_EQ(FileNames(folder), std::vector<std::string>{"big.iso"}) << way;
    }
}

TEST_F(LaunchTest, FloppyModeSplitsBesideTheFileAndEnds)
{
    const fs::path source = folder / "big.iso";
    WriteFile(source, EveryByte(1457665));
    const std::string before = ReadFile(source);

    LaunchToEnd(source.string(), Choose(nullptr));

    // 1457665 bytes make one full piece of 1457664 and a second of a single byte, with the three
    // join files beside them. The source must still be there, unchanged.
    EXPECT_EQ(FileNames(folder),
              (std::vector<std::string>{"big.001", "big.002", "big.BAT", "big.iso", "big.sh", "big.sha256"}));
    const std::string first = ReadFile(folder / "big.001");
    const std::string second = ReadFile(folder / "big.002");
    EXPECT_EQ(first.size(), 1457664u);
    EXPECT_EQ(first + second, before);
    EXPECT_EQ(ReadFile(source), before);
    EXPECT_NE(ReadFile(folder / "big.BAT").find("copy /b \"big.001\" + \"big.002\" \"big.iso\""),
              std::string::npos);
    EXPECT_TRUE(program.platform.messages.empty());
}

TEST_F(LaunchTest, FloppyModeWithAFileThatFitsSaysSoAndWritesNothing)
{
    const fs::path source = folder / "small.iso";
    // Exactly the capacity of a disk, the largest size that still counts as fitting. One byte more
    // is split, as in the test above.
    WriteFile(source, EveryByte(1457664));
    // Lines up the reply to the one message box this run is expected to show.
    program.platform.answers = {Answer::Ok};

    LaunchToEnd(source.string(), Choose(nullptr));

    ASSERT_EQ(program.platform.messages.size(), 1u);
    EXPECT_EQ(program.platform.messages[0].text, "This file already fits on a 3½ disk.");
    EXPECT_EQ(program.platform.messages[0].buttons, Buttons::Ok);
    EXPECT_EQ(program.platform.messages[0].icon, Icon::Information);
    EXPECT_EQ(FileNames(folder), std::vector<std::string>{"small.iso"});
}

TEST_F(LaunchTest, SeveralDroppedFilesAreOnePathThatIsReported)
{
    WriteFile(folder / "a.iso", EveryByte(2000000));
    WriteFile(folder / "b.iso", EveryByte(2000000));
    // Both paths with a blank between them reach the program as one command line. No file has that
    // name, hence error 76, although each of the two exists and is large enough to split.
    const std::string joined = (folder / "a.iso").string() + " " + (folder / "b.iso").string();

    struct Case {
        const char* option;
        std::string message;
    };
    // The hint about dropping multiple files belongs to floppy mode; the other two modes give the
    // general sentence.
    const std::vector<Case> cases = {
        {nullptr, "Error 76: Path not found\rThis could be caused by dropping multiple files."},
        {"optDirect", "Error 76: Path not found\rThis file cannot be split."},
        {"optCustom", "Error 76: Path not found\rThis file cannot be split."},
    };
    for (const Case& c : cases) {
        const std::string mode = c.option ? c.option : "optThree";
        // The same program object is launched once per mode, so the last run's messages must go
        // and a new answer be lined up, or the count below would be off.
        program.platform.messages.clear();
        program.platform.answers = {Answer::Ok};
        LaunchToEnd(joined, Choose(c.option));
        ASSERT_EQ(program.platform.messages.size(), 1u) << mode;
        EXPECT_EQ(program.platform.messages[0].text, c.message) << mode;
        EXPECT_EQ(program.platform.messages[0].icon, Icon::Exclamation) << mode;
        EXPECT_EQ(FileNames(folder), (std::vector<std::string>{"a.iso", "b.iso"})) << mode;
    }
}

TEST_F(LaunchTest, CustomModeLeavesTheWizardOnThePieceSizePage)
{
    const fs::path source = folder / "big.iso";
    WriteFile(source, EveryByte(3000000));

    Launch(source.string(), Choose("optCustom"));

    frmMain& main = *program.window;
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.step(), Step::PieceSize);
    EXPECT_TRUE(program.find<QWidget>("picFTSOptions")->isVisible());
    EXPECT_EQ(program.job.sourceSize, 3000000);
    EXPECT_EQ(program.find<QLabel>("lblFilesize")->text(), "3000000");
    EXPECT_TRUE(program.find<QRadioButton>("optDisk")->isChecked());
    EXPECT_EQ(program.find<QLineEdit>("txtExact")->text(), "1457664");
    // Two pieces of 1457664 hold 2915328 bytes, and the remaining 84672 need a third.
    EXPECT_EQ(program.job.pieceCount, 3);
    EXPECT_TRUE(program.platform.messages.empty());

    // Going back must lead to the name page with the path filled in, as if the user had typed it
    // there.
    main.cmdBack_Click();
    EXPECT_TRUE(program.find<QWidget>("picFTSName")->isVisible());
    EXPECT_EQ(program.find<QLineEdit>("txtFTSName")->text(), QString::fromStdString(source.string()));
}

TEST_F(LaunchTest, DirectModeSplitsToDisksInTheDriveChosenInTheDialog)
{
    const fs::path source = folder / "big.iso";
    WriteFile(source, EveryByte(2500));
    const std::string before = ReadFile(source);
    const fs::path other = folder / "other";
    const fs::path disk = folder / "disk";
    fs::create_directories(other);
    fs::create_directories(disk);
    // The wanted drive is second in the list, so a run that ignored the choice and took the first
    // would leave its files in the other folder.
    program.platform.driveList = {{other.string(), "OTHER", other.string(), true},
                                  {disk.string(), "DISK", disk.string(), true}};
    program.platform.diskCounts[disk.string()] = divaro::ScriptedPlatform::blankDisk(1000);
    // This run shows several messages in a row, so each is answered as it comes instead of from a
    // list of fixed length.
    program.platform.responder = [](const divaro::MessageRecord&) { return Answer::Ok; };

    Launch(source.string(), [&disk](QWidget* dialog) {
        // The option comes first because the drive list is disabled until direct mode is chosen.
        // The entry is then looked up by its path, not by its place in the list.
        ClickOption(dialog, "optDirect");
        auto* drive = child<divaro::DriveList>(dialog, "drvDnDST");
        drive->setCurrentIndex(drive->findData(QString::fromStdString(disk.string())));
        PressEnter(dialog);
    });

    EXPECT_EQ(program.job.splitMode, divaro::SplitMode::DirectToDisks);
    // The choice made in the dialog must have been carried over to the main window's own drive
    // list.
    EXPECT_EQ(program.find<divaro::DriveList>("drvDirect")->driveText(),
              QString::fromStdString(disk.string()));
    EXPECT_EQ(program.find<QLineEdit>("txtFTSScript")->text(),
              QString::fromStdString((disk / "big.iso").string()));

    std::vector<std::string> texts;
    for (const auto& m : program.platform.messages)
        texts.push_back(m.text);
    // 2500 bytes take three disks, so after the two opening messages there is one prompt for each
    // of the two further disks.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Please insert a blank disk in drive DISK", "You will need to have 3 disks.",
                         "Please insert the next disk.", "Please insert the next disk."}));

    // Each scripted disk is the same folder, so the pieces gather there and can be put together
    // and compared with the source.
    EXPECT_EQ(FileNames(disk),
              (std::vector<std::string>{"big.001", "big.002", "big.003", "big.BAT", "big.sh", "big.sha256"}));
    EXPECT_EQ(ReadFile(disk / "big.001") + ReadFile(disk / "big.002") + ReadFile(disk / "big.003"), before);
    EXPECT_TRUE(fs::is_empty(other));

    // The run stays on the Done page.
    EXPECT_EQ(program.window->step(), Step::Progress);
    EXPECT_EQ(program.button("cmdNext")->text(), "Restart");
    EXPECT_EQ(program.button("cmdCancel")->text(), "Close");
}

TEST_F(LaunchTest, NoFileAndNoUtf8NameIsRefusedInEveryModeBeforeAnythingIsOpened)
{
    // Opening a named pipe to read it blocks until someone writes to it, so the refusal has to
    // come from the file's type, before any open.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    // The byte 0xFF never occurs in valid UTF-8.
    WriteFile(folder / "\xff.bin", EveryByte(2000000));
    struct Case {
        std::string path;
        const char* says;
    };
    const std::vector<Case> cases = {
        {(folder / "pipe").string(), "pipe\" is a named pipe (FIFO), not a file"},
        {(folder / "\xff.bin").string(), "of the file to split is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        // The cast gives both elements the type const char*; a bare nullptr beside a string
        // literal would leave the list's type impossible to deduce. Null again stands for the
        // floppy mode the dialog opens with.
        for (const char* option : {static_cast<const char*>(nullptr), "optCustom"}) {
            SCOPED_TRACE(c.says + std::string(option ? " / custom" : " / floppy"));
            program.platform.messages.clear();
            program.platform.answers = {Answer::Ok};
            LaunchToEnd(c.path, Choose(option));
            ASSERT_EQ(program.platform.messages.size(), 1u);
            const std::string& text = program.platform.messages[0].text;
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
            EXPECT_NE(text.find("\rSorry, this file cannot be split."), std::string::npos) << text;
            EXPECT_EQ(FileNames(folder), (std::vector<std::string>{"pipe", "\xff.bin"}));
        }
    }
}

TEST_F(LaunchTest, FloppyModeAsksBeforeReplacingPiecesOfAnEarlierSplit)
{
    const fs::path source = folder / "big.iso";
    WriteFile(source, EveryByte(1457665));
    // The first launch leaves five files: two pieces, the batch file, the script and the
    // checksums. The question in the second run therefore names big.001 "and 4 other files".
    LaunchToEnd(source.string(), Choose(nullptr));
    // A marker in place of the second piece: if the run wrote anything there despite the No, this
    // text would be gone.
    WriteFile(folder / "big.002", "kept");

    program.platform.answers = {Answer::No};
    LaunchToEnd(source.string(), Choose(nullptr));

    // The list was not cleared between the launches, so a single message also shows that the first
    // split asked nothing.
    ASSERT_EQ(program.platform.messages.size(), 1u);
    EXPECT_EQ(program.platform.messages[0].buttons, Buttons::YesNo);
    EXPECT_NE(program.platform.messages[0].text.find("big.001\" and 4 other files"), std::string::npos);
    EXPECT_EQ(ReadFile(folder / "big.002"), "kept");
}
