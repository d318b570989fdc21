// The end of a split: join files that are whole or absent, every piece checked
// once more before they name it, files on their medium before a disk leaves the
// drive, and one run per output base.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "tests/support/SplitFixture.h"
#include "core/OutputLock.h"
#include "core/OutputNaming.h"
#include "platform/PosixFiles.h"

using namespace divaro;
namespace fs = std::filesystem;

namespace {

// Returns bare file names in a sorted set, so comparing two folders does not depend on the order
// the directory lists them in, and any stray temporary file breaks the equality.
std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Numbers run from 1 to count inclusive under the base the fixture's output uses: 4 gives
// msie301.001 to msie301.004.
std::set<std::string> PieceNames(std::int64_t count)
{
    std::set<std::string> names;
    for (std::int64_t n = 1; n <= count; ++n)
        names.insert(PieceFileName("msie301.", n));
    return names;
}

fs::path OutFolder(const Split& split) { return fs::path(split.request.outputBase).parent_path(); }

// Judges by the last progress report the view received. The empty check comes first because back()
// on an empty vector is undefined, and file operations may run before any report.
bool InJoinPhase(const Split& split)
{
    return !split.view.progress.empty() && split.view.progress.back().phase == SplitPhase::JoinFiles;
}

// The entries of the log from the first status of the batch file on.
std::size_t JoinPhaseStart(const std::vector<std::string>& log)
{
    // If the status is missing, find returns end and the result is log.size(). A caller looping
    // from there then counts nothing, which the minimum step count in the test below turns into a
    // failure.
    return static_cast<std::size_t>(std::find(log.begin(), log.end(), "status Working on .BAT file.") - log.begin());
}

// --- join files whole or absent ------------------------------------------------

TEST(JoinFiles, AFailureAtAnyStepOfTheirWritingLeavesNoneOfThemNorTheirTemporaryFiles)
{
    // A clean run names the steps; then each one fails in turn, and the user cancels.
    Split clean(3500, 1000);
    clean.run();
    const std::set<std::string> whole = Names(OutFolder(clean));
    std::size_t steps = 0;
    // Statuses and event polls are not file steps. What is left has to match the calls of the hook
    // below one for one, since a step number counted here selects the call that fails there.
    for (std::size_t i = JoinPhaseStart(clean.log); i < clean.log.size(); ++i)
        steps += clean.log[i].rfind("status", 0) != 0 && clean.log[i] != "events";
    ASSERT_GE(steps, 9u);  // create, write and rename of three files at least

    for (std::size_t failing = 1; failing <= steps; ++failing) {
        SCOPED_TRACE("step " + std::to_string(failing));
        Split split(3500, 1000);
        std::size_t step = 0;
        // The phase is tested before the counter moves, so writing the pieces does not use up
        // steps. The counter goes on past the failing number, so each run fails exactly once.
        split.inject = [&](const std::string&, int, std::int64_t) {
            if (InJoinPhase(split) && ++step == failing)
                throw RunError(err::DiskFull);
        };
        split.platform.answers = {Answer::Cancel};
        EXPECT_THROW(split.run(), Cancelled);
        // Equality checks both sides: all four pieces stay after the cancel, and neither a join
        // file nor a temporary one is left.
        EXPECT_EQ(Names(OutFolder(split)), PieceNames(4));
    }
    // Four pieces and three join files. This proves the clean run did write what the failing runs
    // must not leave behind.
    EXPECT_EQ(whole.size(), 7u);
}

TEST(JoinFiles, RetryAfterAFailureWritesThemAllWhole)
{
    Split clean(3500, 1000);
    clean.run();
    Split split(3500, 1000);
    bool failed = false;
    split.inject = [&](const std::string& op, int, std::int64_t) {
        // The hook runs before the operation, so the first rename finds no batch file and passes,
        // and the second one fails. The flag lets the retry through, which meets the same
        // condition again.
        if (InJoinPhase(split) && op == "rename" && !failed && fs::exists(BatchFileName(split.request.outputBase))) {
            failed = true;  // the batch file is in place, the manifest not yet
            throw RunError(err::DeviceIO);
        }
    };
    split.platform.answers = {Answer::Retry};
    split.run();
    EXPECT_TRUE(failed);
    EXPECT_EQ(Names(OutFolder(split)), Names(OutFolder(clean)));
    // Names alone would not show a file left half written by the first attempt, so the contents
    // are held against those of the clean run.
    for (const std::string& name : JoinFileNames("msie301."))
        EXPECT_EQ(ReadFile(OutFolder(split) / name), ReadFile(OutFolder(clean) / name)) << name;
}

// --- every piece checked again before the join files ---------------------------

struct PieceChange {
    // Serves both as the printed parameter and, with its spaces replaced, as the suffix of the
    // test name, so it must differ between rows and hold only letters, digits and spaces.
    const char* what;
    // Gets the full path of piece 1 and alters it on the real file system while the split is still
    // running.
    std::function<void(const std::string& piece)> change;
};

// GoogleTest finds this by argument lookup. Without it a failure would print the raw bytes of the
// struct.
void PrintTo(const PieceChange& c, std::ostream* os) { *os << c.what; }

class ChangedPiece : public ::testing::TestWithParam<PieceChange> {};

TEST_P(ChangedPiece, FailsTheSplitNamingThePieceAndWritesNoJoinFile)
{
    Split split(3500, 1000);
    split.request.checksums = false;  // the hasher reads the pieces again by name
    const std::string first = PieceFileName(split.request.outputBase, 1);
    int created = 0;
    split.inject = [&](const std::string& op, int handle, std::int64_t) {
        // Pieces are created on handle 2, so the third such create belongs to piece 3. The change
        // thus falls between the writing of piece 1 and the check before the join files.
        if (op == "create" && handle == 2 && ++created == 3)  // piece 1 closed long ago
            GetParam().change(first);
    };
    // The message leaves nothing to retry: it is acknowledged with Ok, and the run then ends as
    // Cancelled.
    split.platform.answers = {Answer::Ok};
    EXPECT_THROW(split.run(), Cancelled);
    ASSERT_EQ(split.platform.messages.size(), 1u);
    EXPECT_EQ(split.platform.messages[0].text,
              "The file \"" + first + "\" was replaced, changed or removed by another program after it was written."
              "\rThe pieces written so far do not make up the file, and no batch file was written.  Please "
              "split the file again.");
    for (const std::string& name : JoinFileNames(split.request.outputBase))
        EXPECT_FALSE(fs::exists(name)) << name;
}

// Each row defeats a simpler check: the replacement has the same 1000 bytes in length, the cut
// piece is still the same file but one byte shorter, and the link leads to identical contents
// under the same name.
INSTANTIATE_TEST_SUITE_P(
    Pieces, ChangedPiece,
    ::testing::Values(PieceChange{"deleted", [](const std::string& piece) { fs::remove(piece); }},
                      // The new file may well get the inode number the piece had.
                      PieceChange{"replaced by another of its size",
                                  [](const std::string& piece) {
                                      fs::remove(piece);
                                      WriteFile(piece, std::string(1000, 'x'));
                                  }},
                      PieceChange{"cut short", [](const std::string& piece) { fs::resize_file(piece, 999); }},
                      PieceChange{"a link to a copy",
                                  [](const std::string& piece) {
                                      fs::copy_file(piece, piece + ".copy");
                                      fs::remove(piece);
                                      fs::create_symlink(piece + ".copy", piece);
                                  }}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "cut short"
        // becomes cut_short.
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// --- on the medium -------------------------------------------------------------

// The flushes and disk changes of a run, in order.
std::vector<std::string> FlushesAndWaits(const Split& split)
{
    std::vector<std::string> seen;
    for (const std::string& entry : split.log) {
        // The number is the handle, 0 where the operation has none. Everything else in the log is
        // dropped, so a flush on a new handle has to be added here before the expected lists can
        // see it.
        if (entry == "flush 2" || entry == "flush 3" || entry == "syncfs 0" || entry == "wait" || entry == "rename 0")
            seen.push_back(entry);
    }
    return seen;
}

TEST(OnTheMedium, DirectToDisksEveryFileIsFlushedBeforeTheNextDiskAndTheEnd)
{
    Split split(2500, 1000);
    split.request.direct = true;
    split.run();
    // Three pieces of 1000, 1000 and 500 bytes. Each disk is flushed before the wait that lets it
    // go. The join files are flushed before any of them gets its final name, and the closing
    // syncfs follows the renames so that it covers them too.
    EXPECT_EQ(FlushesAndWaits(split),
              (std::vector<std::string>{"flush 2", "syncfs 0", "wait",  // piece 1
                                        "flush 2", "syncfs 0", "wait",  // piece 2
                                        "flush 2", "syncfs 0",          // piece 3, checked before the join files
                                        "flush 2", "flush 2", "flush 2", "rename 0", "rename 0", "rename 0",
                                        "syncfs 0"}));
    // Only the two disks that make way for another are unmounted; the last one stays in the drive.
    EXPECT_EQ(split.platform.unmounted.size(), 2u);
}

TEST(OnTheMedium, AnOutputFolderOnARemovableDriveIsFlushedAndAnInternalOneIsNot)
{
    for (const bool removable : {false, true}) {
        Split split(2500, 1000);
        const std::string folder = OutFolder(split).string();
        // The drive is mounted at the output folder itself, and the two rounds differ in the
        // removable flag alone, so the flag must account for the difference in flushes.
        split.platform.driveList = {{"/dev/sdz", "STICK", folder, removable}};
        split.run();
        if (removable)
            EXPECT_EQ(FlushesAndWaits(split),
                      (std::vector<std::string>{"flush 2", "flush 2", "flush 2", "syncfs 0",  // pieces
                                                "flush 2", "flush 3", "flush 2",  // batch, manifest, script
                                                "rename 0", "rename 0", "rename 0", "syncfs 0"}));
        else
            EXPECT_EQ(FlushesAndWaits(split), (std::vector<std::string>{"rename 0", "rename 0", "rename 0"}));
        EXPECT_TRUE(split.platform.unmounted.empty());
    }
}

TEST(OnTheMedium, AFailedFlushAsksRetryAndWritesThePieceAgain)
{
    Split split(2500, 1000);
    split.request.direct = true;
    int flushes = 0;
    split.inject = [&](const std::string& op, int, std::int64_t) {
        // Each piece is flushed once, so the second flush is that of piece 2. Emptying the file
        // first means a retry that only flushed again, or went on from the end, would leave a
        // wrong piece.
        if (op == "flush" && ++flushes == 2) {
            fs::resize_file(PieceFileName(split.request.outputBase, 2), 0);  // what the disk lost
            throw RunError(err::DeviceIO);
        }
    };
    split.platform.answers = {Answer::Retry};
    split.run();
    ASSERT_EQ(split.platform.messages.size(), 1u);
    EXPECT_NE(split.platform.messages[0].text.find("Error 57"), std::string::npos);
    // For piece 3, substr starts at 2000 and stops at the end of the source, giving the 500 bytes
    // that remain.
    for (std::int64_t n = 1; n <= 3; ++n)
        EXPECT_EQ(split.piece(n), split.source.substr(static_cast<std::size_t>((n - 1) * 1000), 1000)) << n;
    // Piece 2 is written twice, so its first attempt must be taken out of the count or the bar
    // would overrun.
    EXPECT_EQ(split.view.overall.back().first, split.view.overall.back().second) << "the bar ends at its end";
}

TEST(OnTheMedium, JoinFilesThatFindTheLastDiskFullGoOnOneMoreDisk)
{
    Split split(3000, 1000);  // the last piece fills its disk
    split.request.direct = true;
    const fs::path drive = OutFolder(split);
    int disk = 1;
    // Stands in for the user changing disks: whatever is in the drive folder moves to disk1, then
    // disk2 and so on. Names returns a finished set, so the renames do not disturb a directory
    // being read.
    split.view.onWait = [&] {
        const fs::path aside = split.folder / ("disk" + std::to_string(disk++));
        fs::create_directories(aside);
        for (const std::string& name : Names(drive))
            fs::rename(drive / name, aside / name);
    };
    split.inject = [&](const std::string& op, int, std::int64_t) {
        // After the waits for pieces 2 and 3 the counter is 3, so join files cannot be written on
        // the last piece's disk. The next wait raises it to 4 and the writes succeed.
        if (InJoinPhase(split) && op == "write" && disk == 3)
            throw RunError(err::DiskFull);
    };
    split.run();
    // The full disk leads to a wait for another one, not to an error the user must answer.
    EXPECT_TRUE(split.platform.messages.empty());
    EXPECT_EQ(Names(split.folder / "disk3"), (std::set<std::string>{"msie301.003"}));
    EXPECT_EQ(Names(drive), (std::set<std::string>{"msie301.BAT", "msie301.sh", "msie301.sha256"}));
}

// --- one run per output base ---------------------------------------------------

TEST(OneRunPerBase, ASecondHolderOfTheSameBaseIsRefusedAndOthersAreNot)
{
    TempFolder folder;
    // Two holders in one process must still exclude each other, so the lock has to belong to the
    // object and not to the process.
    PosixFolders first;
    PosixFolders second;
    const std::string base = folder / "big.";
    ASSERT_TRUE(first.lockBase(base));
    EXPECT_TRUE(first.lockBase(base)) << "its own lock again";
    EXPECT_FALSE(second.lockBase(base));
    EXPECT_FALSE(second.lockBase(folder / "BIG.")) << "one file on a FAT disk";
    EXPECT_TRUE(second.lockBase(folder / "small."));
    // One unlock is enough although the base was locked twice above: holds are not counted.
    first.unlockBase(base);
    EXPECT_TRUE(second.lockBase(base));
    EXPECT_EQ(Names(folder.path), std::set<std::string>{}) << "no file made for a lock";
}

TEST(OneRunPerBase, TheLockEndsWithTheProcessThatHeldItEvenKilled)
{
    TempFolder folder;
    const std::string base = folder / "big.";
    // The child reports through the pipe because an expectation failing in a forked child would
    // not reach the parent's results. The parent's read blocks until the byte arrives, so it
    // cannot test the lock too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Made after the fork, so the parent shares nothing of the lock. The child then sleeps
        // holding it, and SIGKILL lets no destructor run, which leaves the release to the system.
        PosixFolders folders;
        const char taken = folders.lockBase(base) ? 'y' : 'n';
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &taken, 1);
        ::pause();
        ::_exit(0);
    }
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    EXPECT_EQ(taken, 'y');
    PosixFolders folders;
    EXPECT_FALSE(folders.lockBase(base));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Checked only after waitpid, when the child is surely gone; right after kill it might still
    // hold the lock.
    EXPECT_TRUE(folders.lockBase(base));
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(OneRunPerBase, ASplitOnATakenBaseIsRefusedBeforeItWritesAnything)
{
    Split split(3000, 1000);
    // Stands for the other run's work. A refusal that came after cleaning up or writing would
    // change or remove it.
    WriteFile(BatchFileName(split.request.outputBase), "of the run that holds the base");
    PosixFolders other;
    ASSERT_TRUE(other.lockBase(split.request.outputBase));
    try {
        split.run();
        FAIL() << "not refused";
    } catch (const BaseTaken& taken) {
        EXPECT_EQ(std::string(taken.what()),
                  "Another split is writing the pieces " + PatternName(split.request.outputBase) +
                      " right now.  Please wait until it has finished, or choose a different output name.");
    }
    EXPECT_EQ(Names(OutFolder(split)), std::set<std::string>{"msie301.BAT"});
    EXPECT_EQ(ReadFile(BatchFileName(split.request.outputBase)), "of the run that holds the base");
}

}  // namespace
