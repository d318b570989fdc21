// The join window over the scripted platform: which files open it and which go
// to the launch dialog, the join and its Done state, a damaged set named and
// nothing written, Cancel while joining, an existing target, pieces on several
// disks swapped at each prompt, and "Split this file instead".

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMetaObject>
#include <QProgressBar>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "core/Manifest.h"
#include "core/OutputNaming.h"
#include "core/PieceWriter.h"
#include "core/recovery/RecoveryRepair.h"
#include "tests/support/FakeView.h"
#include "tests/join/JoinSet.h"
#include "tests/support/MainWindow.h"
#include "tests/support/WhenModal.h"
#include "wizard/join/frmJoin.h"

using namespace divaro;
namespace fs = std::filesystem;

namespace {

class JoinWindowTest : public MainWindowTest {
protected:
    JoinSet set{"big.iso", 3000, 1000};

    void SetUp() override { noSplash(); }

    frmJoin* join() const { return window ? window->findChild<frmJoin*>("frmJoin") : nullptr; }
    template <typename T>
    T* inJoin(const char* name) const
    {
        frmJoin* j = join();
        T* found = j ? j->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(const char* name) const { return inJoin<QLabel>(name)->text(); }
    void press(const char* name) { QTest::mouseClick(inJoin<QPushButton>(name), Qt::LeftButton); }

    // The program started with this file on its command line.
    void startWith(const std::string& file)
    {
        platform.commandLineText = file;
        startProgram();
    }
    bool launchDialogFor(const std::string& file)
    {
        platform.commandLineText = file;
        WhenModal actor("frmDnDST", [](QWidget* dialog) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(dialog, &escape);
        });
        EXPECT_THROW(startProgram(), ProgramEnded);
        return actor.fired();
    }
    std::vector<std::string> setFiles() const
    {
        std::vector<std::string> names = Expected(set);
        names.erase(std::find(names.begin(), names.end(), set.name));
        return names;
    }
};

std::string Base(const JoinSet& set) { return set.request.outputBase; }

}  // namespace

// Every kind of member opens the join window with the set it belongs to.
TEST_F(JoinWindowTest, EachKindOfMemberOpensTheJoinWindow)
{
    struct Row {
        const char* label;
        std::function<std::string(const JoinSet&)> member;
    } rows[] = {
        {"piece", [](const JoinSet& s) { return s.piece(2); }},
        {"checksum file", [](const JoinSet& s) { return ManifestFileName(Base(s)); }},
        {"join script", [](const JoinSet& s) { return s.script(); }},
        {"batch file", [](const JoinSet& s) { return BatchFileName(Base(s)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        startWith(row.member(set));
        ASSERT_NE(join(), nullptr);
        EXPECT_TRUE(join()->isVisible());
        EXPECT_FALSE(window->isVisible()) << "the wizard came up too";
        EXPECT_EQ(join()->windowTitle(), "Divaro 2.0");
        EXPECT_EQ(text("lblJoinPieces"), "3");
        EXPECT_EQ(text("lblJoinSize"), "3000");
        EXPECT_EQ(text("lblJoinManifest"), "big.sha256");
        EXPECT_EQ(text("lblJoinRecovery"), "none");
        EXPECT_EQ(inJoin<QLineEdit>("txtJoinName")->text(), "big.iso");
        EXPECT_EQ(inJoin<QLineEdit>("txtJoinFolder")->text().toStdString(), set.folder.path.string() + "/");
        window.reset();
    }
}

// A piece beside only the batch file is a member too; files that only look like
// members go to the launch dialog as any other file.
TEST_F(JoinWindowTest, OnlyMembersOfASetOpenIt)
{
    fs::remove(ManifestFileName(Base(set)));
    fs::remove(set.script());
    startWith(set.piece(1));
    ASSERT_NE(join(), nullptr);
    EXPECT_EQ(text("lblJoinManifest").left(5), "none:");
    window.reset();

    TempFolder other;
    WriteFile(other / "lone.001", "x");                                  // no join file beside it
    WriteFile(other / "run.BAT", "@echo off\r\ncopy /b a.001 a.txt\r\n");  // names no piece that is there
    WriteFile(other / "notes.txt", "hello");
    for (const std::string name : {"lone.001", "run.BAT", "notes.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(launchDialogFor(other / name));
        EXPECT_EQ(join(), nullptr);
        window.reset();
    }
}

TEST_F(JoinWindowTest, JoinWritesTheSourceAndDoneOpensItsFolder)
{
    startWith(set.piece(1));
    press("cmdJoin");
    EXPECT_EQ(ReadFile(set.target()), set.source);
    EXPECT_EQ(FileNames(set.folder.path), Expected(set)) << "a temporary file was left";
    EXPECT_EQ(text("lblDone"), "Done!");
    EXPECT_EQ(text("lblStatus"), "");
    const auto* overall = inJoin<QProgressBar>("prgOverall");
    EXPECT_EQ(overall->value(), overall->maximum());
    EXPECT_EQ(inJoin<QPushButton>("cmdCancel")->text(), "Close");
    EXPECT_FALSE(inJoin<QPushButton>("cmdSplitInstead")->isVisible());
    press("cmdJoin");  // now the folder's button
    EXPECT_EQ(platform.shownFolders, std::vector<std::string>{set.folder.path.string() + "/"});
    EXPECT_TRUE(platform.messages.empty());
}

// The target chosen in the Save picker is where the file goes.
TEST_F(JoinWindowTest, TheSavePickerChoosesTheTarget)
{
    TempFolder elsewhere;
    platform.savePickerAnswers = {elsewhere / "copy.iso"};
    startWith(set.script());
    press("cmdChange");
    EXPECT_EQ(inJoin<QLineEdit>("txtJoinName")->text(), "copy.iso");
    press("cmdJoin");
    EXPECT_EQ(ReadFile(elsewhere / "copy.iso"), set.source);
    EXPECT_FALSE(fs::exists(set.target()));
}

// Each damage is named with its piece; Cancel leaves nothing written, and Retry
// after the piece is put right joins.
TEST_F(JoinWindowTest, AFaultyPieceIsNamedAndNothingIsWritten)
{
    for (const Damage& damage : Damages) {
        SCOPED_TRACE(damage.label);
        JoinSet faulty{"big.iso", 3000, 1000};
        damage.apply(faulty.piece(2));
        platform.messages.clear();
        platform.answers = {Answer::Cancel};
        startWith(faulty.piece(1));
        press("cmdJoin");
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_NE(platform.messages[0].text.find("big.002"), std::string::npos) << platform.messages[0].text;
        EXPECT_NE(platform.messages[0].text.find(damage.error), std::string::npos) << platform.messages[0].text;
        EXPECT_EQ(platform.messages[0].buttons, Buttons::RetryCancel);
        EXPECT_FALSE(fs::exists(faulty.target()));
        for (const std::string& name : FileNames(faulty.folder.path))
            EXPECT_EQ(name.find(".divaro-join"), std::string::npos) << name;
        EXPECT_TRUE(inJoin<QPushButton>("cmdJoin")->isEnabled()) << "the window can try again";
        window.reset();
    }

    const std::string good = ReadFile(set.piece(2));
    std::filesystem::resize_file(set.piece(2), 999);
    platform.messages.clear();
    platform.responder = [&](const MessageRecord&) {
        WriteFile(set.piece(2), good);  // the user copies the piece again
        return Answer::Retry;
    };
    startWith(set.piece(1));
    press("cmdJoin");
    EXPECT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(ReadFile(set.target()), set.source);
    EXPECT_EQ(text("lblDone"), "Done!");
}

// Cancel while the worker joins: the program ends with no target and no
// temporary file.
TEST_F(JoinWindowTest, CancelWhileJoiningLeavesNothing)
{
    JoinSet large{"large.bin", 8 << 20, 1 << 20};
    platform.onWorker = true;
    std::atomic<bool> clicked{false};
    startWith(large.piece(1));
    frmJoin* window = join();
    ASSERT_NE(window, nullptr);
    // Cancel as the first piece is opened for the join, the others still to come.
    platform.beforePathOp = [&](const std::string& op, const std::string&) {
        if (op != "open plain" || clicked.exchange(true))
            return;
        QMetaObject::invokeMethod(
            window, [&] { press("cmdCancel"); }, Qt::BlockingQueuedConnection);
    };
    EXPECT_THROW(press("cmdJoin"), ProgramEnded);
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(fs::exists(large.target()));
    std::vector<std::string> names = Expected(large);
    names.erase(std::find(names.begin(), names.end(), large.name));
    EXPECT_EQ(FileNames(large.folder.path), names);
}

// A target that exists gets the replace question: No keeps it, Yes replaces it.
TEST_F(JoinWindowTest, AnExistingTargetIsReplacedOnlyAfterYes)
{
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "Yes" : "No");
        WriteFile(set.target(), "an older file");
        platform.messages.clear();
        platform.answers = {answer};
        startWith(set.piece(1));
        press("cmdJoin");
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].text,
                  "The file \"" + set.target() + "\" already exists.\rDo you want to replace it?");
        EXPECT_EQ(platform.messages[0].buttons, Buttons::YesNo);
        EXPECT_EQ(ReadFile(set.target()), answer == Answer::Yes ? set.source : "an older file");
        window.reset();
    }
}

// Several files from a file manager: members of one set go to the join window
// without a word; anything else is told of.
TEST_F(JoinWindowTest, SeveralFilesOfOneSetAreNotToldOf)
{
    JoinSet other{"other.iso", 2000, 1000};
    EXPECT_FALSE(TellOfSeveralFiles(platform, {set.piece(1), set.piece(2), ManifestFileName(Base(set))}));
    EXPECT_TRUE(TellOfSeveralFiles(platform, {set.piece(1), other.piece(1)}));
    WriteFile(set.folder / "notes.txt", "x");
    EXPECT_TRUE(TellOfSeveralFiles(platform, {set.piece(1), set.folder / "notes.txt"}));
}

TEST_F(JoinWindowTest, SplitThisFileInsteadOpensTheLaunchDialogForIt)
{
    startWith(set.piece(2));
    ASSERT_NE(join(), nullptr);
    WhenModal actor("frmDnDST", [](QWidget* dialog) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &escape);
    });
    EXPECT_THROW(press("cmdSplitInstead"), ProgramEnded);
    EXPECT_TRUE(actor.fired());
}

// --join with no file: a file is picked, and any file of the set will do.
TEST_F(JoinWindowTest, JoinAskedWithoutAFilePicksOne)
{
    platform.openPickerAnswers = {set.piece(3)};
    window = std::make_unique<frmMain>(platform, job);
    WireUp(*window, platform, true);
    window->load();
    ASSERT_NE(join(), nullptr);
    EXPECT_EQ(text("lblJoinPieces"), "3");
}

// A set of three pieces split with one recovery block.
struct RecoverableSet {
    TempFolder folder;
    std::string source = EveryByte(3000);
    std::string base = folder / "big.";
    RecoverableSet()
    {
        WriteFile(folder / "big.iso", source);
        SplitRequest request;
        request.sourcePath = folder / "big.iso";
        request.outputBase = base;
        request.pieceSize = 1000;
        request.pieceCount = 3;
        request.lastPieceSize = 1000;
        request.recovery = 1;
        ScriptedPlatform platform;
        FakeView view;
        SplitFile(platform, view, request);
        fs::remove(folder / "big.iso");
    }
};

// Recovery data rebuilds a lost piece and the window says which; with more lost
// than it can rebuild, it says how many more blocks are needed and writes nothing.
TEST_F(JoinWindowTest, RecoveryDataRebuildsWhatItCanAndSaysWhich)
{
    {
        RecoverableSet recoverable;
        Damages[0].apply(recoverable.base + "002");
        startWith(recoverable.base + "001");
        EXPECT_NE(text("lblJoinRecovery"), "none");
        press("cmdJoin");
        EXPECT_EQ(ReadFile(recoverable.folder / "big.iso"), recoverable.source);
        EXPECT_EQ(text("lblDone"), "Done!");
        EXPECT_TRUE(text("lblJoinIntro").contains("big.002")) << text("lblJoinIntro").toStdString();
        window.reset();
    }
    RecoverableSet recoverable;
    fs::remove(recoverable.base + "001");
    fs::remove(recoverable.base + "003");
    platform.answers = {Answer::Cancel};
    startWith(recoverable.base + "002");
    press("cmdJoin");
    ASSERT_EQ(platform.messages.size(), 1u);
    // Two pieces lost, one recovery block: one more needed.
    EXPECT_NE(platform.messages[0].text.find(std::string(recovery::RepairShort(2, 1).what()).substr(1)), std::string::npos)
        << platform.messages[0].text;
    EXPECT_FALSE(fs::exists(recoverable.folder / "big.iso"));
}

// Pieces on three disks in one drive, the join files on the last: started from
// the first disk, the window asks for the last one first, then for each piece's
// disk in turn, and writes the file where the user chose.
class SeveralDisks : public JoinWindowTest {
protected:
    TempFolder disks;
    std::vector<fs::path> disk;  // the folder of each disk's files
    TempFolder home;

    void SetUp() override
    {
        JoinWindowTest::SetUp();
        for (int n = 1; n <= 3; ++n) {
            disk.push_back(disks.path / ("DISK" + std::to_string(n)));
            fs::create_directories(disk.back());
            fs::copy_file(set.piece(n), disk.back() / set.pieceName(n));
        }
        for (const std::string& joinFile : JoinFileNames(Base(set)))
            fs::copy_file(joinFile, disk[2] / NamePart(joinFile));
        platform.driveList = {Drive{"/dev/sdz", "DISK1", disk[0].string(), true}};
        platform.responder = [this](const MessageRecord& m) {
            prompts.push_back(m.text);
            for (int n = 0; n < 3; ++n)
                if (fs::exists(disk[n] / wanted(m.text)))
                    insert(n);
            return Answer::Ok;
        };
    }
    static std::string wanted(const std::string& prompt)
    {
        const std::string with = "the disk with ";
        const auto at = prompt.find(with);
        return at == std::string::npos ? "" : prompt.substr(at + with.size(), prompt.find(" in drive") - at - with.size());
    }
    void insert(int n)
    {
        platform.driveList[0].mountPoint = disk[n].string();
        platform.driveList[0].name = "DISK" + std::to_string(n + 1);
    }
    std::vector<std::string> prompts;
};

TEST_F(SeveralDisks, EachPieceIsReadFromTheDiskThatHoldsIt)
{
    platform.savePickerAnswers = {home / "big.iso"};
    platform.openPickerAnswers = {(disk[0] / "big.001").string()};
    window = std::make_unique<frmMain>(platform, job);
    WireUp(*window, platform, true);
    window->load();
    ASSERT_NE(join(), nullptr);
    ASSERT_EQ(prompts, std::vector<std::string>{"Please insert the disk with big.sha256 in drive DISK1"});
    EXPECT_EQ(text("lblJoinPieces"), "3");
    EXPECT_EQ(text("lblJoinManifest"), "big.sha256");
    EXPECT_TRUE(inJoin<QWidget>("drvJoin")->isVisible());
    press("cmdChange");
    press("cmdJoin");
    EXPECT_EQ(prompts, (std::vector<std::string>{"Please insert the disk with big.sha256 in drive DISK1",
                                                 "Please insert the disk with big.001 in drive DISK3",
                                                 "Please insert the disk with big.002 in drive DISK1",
                                                 "Please insert the disk with big.003 in drive DISK2"}));
    EXPECT_EQ(ReadFile(home / "big.iso"), set.source);
    EXPECT_EQ(FileNames(home.path), std::vector<std::string>{"big.iso"});
    EXPECT_EQ(text("lblDone"), "Done!");
}

// A damaged piece on the second disk is named, and the join stops there.
TEST_F(SeveralDisks, ADamagedPieceOnADiskIsNamed)
{
    Damages[0].apply((disk[1] / "big.002").string());
    platform.savePickerAnswers = {home / "big.iso"};
    insert(2);
    startWith((disk[2] / "big.sha256").string());
    press("cmdChange");
    bool failed = false;
    platform.responder = [&](const MessageRecord& m) {
        prompts.push_back(m.text);
        if (m.buttons == Buttons::RetryCancel) {
            failed = true;
            return Answer::Cancel;
        }
        for (int n = 0; n < 3; ++n)
            if (fs::exists(disk[n] / wanted(m.text)))
                insert(n);
        return Answer::Ok;
    };
    press("cmdJoin");
    ASSERT_TRUE(failed);
    EXPECT_NE(prompts.back().find(Damages[0].error), std::string::npos) << prompts.back();
    EXPECT_NE(prompts.back().find((disk[1] / "big.002").string()), std::string::npos) << prompts.back();
    EXPECT_TRUE(FileNames(home.path).empty());
}

// Cancel at a disk prompt cancels the join: the program ends, nothing is left.
TEST_F(SeveralDisks, CancelAtADiskPromptLeavesNothing)
{
    platform.savePickerAnswers = {home / "big.iso"};
    insert(2);
    startWith((disk[2] / "big.sh").string());
    press("cmdChange");
    platform.responder = [&](const MessageRecord&) { return Answer::Cancel; };
    EXPECT_THROW(press("cmdJoin"), ProgramEnded);
    EXPECT_TRUE(FileNames(home.path).empty());
}
