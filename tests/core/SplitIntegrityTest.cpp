// A running split that meets a changed source, a replaced piece or join files of
// an earlier run: it never leaves a batch file beside pieces that do not rebuild
// the source.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <chrono>
#include <fstream>
#include <thread>

#include "core/Refused.h"
#include "tests/support/SplitFixture.h"
#include "core/OutputNaming.h"
#include "core/PieceWriter.h"

using namespace divaro;
namespace fs = std::filesystem;

namespace {

// The source data.zip, its pieces data.001, ... beside it.
struct SplitBeside : Split {
    SplitBeside(std::int64_t sourceSize, std::int64_t pieceSize)
        : Split(sourceSize, pieceSize, true, "data.zip", "data.zip")
    {
    }
};

TEST(StaleJoinFiles, AreGoneBeforeTheFirstPieceSoAFailedSplitLeavesNone)
{
    // The join files are planted before the run, so they can only disappear through the split
    // itself.
    SplitBeside split(3000, 1000);
    for (const std::string& name : JoinFileNames(split.request.outputBase))
        WriteFile(name, "from an earlier split");
    bool checked = false;
    split.inject = [&](const std::string& op, int handle, std::int64_t) {
        // The first create on handle 2 is piece 1's. The check has to sit in the hook, because
        // after the run it could no longer tell whether the old files went before the first piece
        // or only during the clean-up.
        if (op == "create" && handle == 2 && !checked) {
            checked = true;
            for (const std::string& name : JoinFileNames(split.request.outputBase))
                EXPECT_FALSE(fs::exists(name)) << name << " still there when piece 1 is created";
        }
        // Nothing fails until data.002 exists, so piece 1 is complete and piece 2 breaks off. Both
        // operation names are matched because the data may be moved by either.
        if ((op == "write" || op == "copy") && fs::exists(split.path("data.002")))
            throw RunError(err::DiskFull);
    };
    split.platform.answers = {Answer::Cancel};

    EXPECT_THROW(split.run(), Cancelled);
    // Without this, a hook that never met the create would let the test pass with nothing checked.
    EXPECT_TRUE(checked);
    for (const std::string& name : JoinFileNames(split.request.outputBase))
        EXPECT_FALSE(fs::exists(name)) << name;
}

// One way of disturbing a running split. Both parameterized suites share this type, and each
// chooses its own moment to call change.
struct ChangeCase {
    const char* what;
    // Done to the folder while piece 2 is written.
    std::function<void(Split&)> change;
    // A part of the message that must appear, enough to tell which check stopped the split.
    const char* mentions;
};

// GoogleTest finds this overload by the parameter's type and prints the label for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.what; }

class ChangedUnderTheSplit : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedUnderTheSplit, FailsWithAMessageAndNoBatchFile)
{
    const ChangeCase& c = GetParam();
    SplitBeside split(3000000, 1000000);
    bool changed = false;
    split.inject = [&](const std::string& op, int handle, std::int64_t) {
        // data.002 exists once piece 2 has been created, so the change falls after piece 1 was
        // copied and in the middle of the run. The flag makes it happen once, although many writes
        // may follow.
        if (op == "write" && handle == 2 && fs::exists(split.path("data.002")) && !changed) {
            changed = true;
            c.change(split);
        }
    };
    // The hook waits for "write"; data moved by a kernel copy would not pass through that
    // operation, and the change would never be made.
    split.platform.allowKernelCopy = false;
    split.platform.answers = {Answer::Ok};

    EXPECT_THROW(split.run(), Cancelled);
    // Stop here if there is no message, since the next line takes the first element.
    ASSERT_EQ(split.platform.messages.size(), 1u);
    const MessageRecord& message = split.platform.messages[0];
    EXPECT_EQ(message.buttons, Buttons::Ok);
    EXPECT_NE(message.text.find(c.mentions), std::string::npos) << message.text;
    EXPECT_NE(message.text.find("no batch file was written"), std::string::npos) << message.text;
    EXPECT_FALSE(fs::exists(BatchFileName(split.request.outputBase)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedUnderTheSplit,
    ::testing::Values(
        ChangeCase{"the source grows",
                   [](Split& s) {
                       // The temporary stream closes at the end of the statement, so the added
                       // bytes are in the file before the split goes on: 3000000 + 700000 gives
                       // the 3700000 in the message.
                       std::ofstream(s.request.sourcePath, std::ios::app | std::ios::binary)
                           << std::string(700000, 'x');
                   },
                   "changed while it was split: it was 3000000 bytes long and is now 3700000 bytes"},
        ChangeCase{"another program writes into the piece already copied",
                   [](Split& s) {
                       std::this_thread::sleep_for(std::chrono::milliseconds(20));  // past the clock's tick
                       // Opening with in and out keeps the contents, and 12 bytes are written over
                       // the start, inside piece 1. The size stays 3000000, so only the file's
                       // time can give the change away, hence the pause before it.
                       std::fstream(s.request.sourcePath, std::ios::in | std::ios::out | std::ios::binary)
                           << "written over";
                   },
                   "changed while it was split: another program wrote to it"},
        ChangeCase{"another file takes the source's name",
                   [](Split& s) {
                       // The new file has the planned size too. The rename puts it under the
                       // source's name while the split's open handle still refers to the old file,
                       // so size alone would not reveal it.
                       WriteFile(s.path("other"), EveryByte(3000000));
                       fs::rename(s.path("other"), s.request.sourcePath);
                   },
                   "another file now bears its name"},
        ChangeCase{"another run replaces the piece being written",
                   [](Split& s) {
                       // Removing first makes this a new file under the old name; the handle being
                       // written still refers to the removed one.
                       fs::remove(s.path("data.002"));
                       WriteFile(s.path("data.002"), "another run's piece");
                   },
                   "data.002\" was replaced or removed by another program"},
        ChangeCase{"the piece being written is removed", [](Split& s) { fs::remove(s.path("data.002")); },
                   "data.002\" was replaced or removed"}));

// Small pieces are checked by name once, before the join files: a piece changed after
// it was closed still stops the split.
class SmallPieceChanged : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(SmallPieceChanged, FailsWithAMessageAndNoBatchFile)
{
    const ChangeCase& c = GetParam();
    SplitBeside split(3000, 1000);
    bool changed = false;
    split.inject = [&](const std::string& op, int handle, std::int64_t) {
        // At piece 2's own create the file is not there yet, so the first match is the create of
        // piece 3.
        if (op == "create" && handle == 2 && fs::exists(split.path("data.002")) && !changed) {
            changed = true;  // piece 2 is closed, piece 3 begins
            c.change(split);
        }
    };
    split.platform.answers = {Answer::Ok};

    EXPECT_THROW(split.run(), Cancelled);
    EXPECT_TRUE(changed);
    ASSERT_EQ(split.platform.messages.size(), 1u);
    EXPECT_EQ(split.platform.messages[0].buttons, Buttons::Ok);
    EXPECT_NE(split.platform.messages[0].text.find(c.mentions), std::string::npos)
        << split.platform.messages[0].text;
    EXPECT_FALSE(fs::exists(BatchFileName(split.request.outputBase)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmallPieceChanged,
    ::testing::Values(
        ChangeCase{"replaced by a file of the same size",
                   [](Split& s) {
                       // Piece 2 is also 1000 bytes long, so a comparison of sizes alone would
                       // miss this replacement.
                       WriteFile(s.path("other"), std::string(1000, 'x'));
                       fs::rename(s.path("other"), s.path("data.002"));
                   },
                   "data.002\" was replaced, changed or removed by another program after it was written"},
        ChangeCase{"removed", [](Split& s) { fs::remove(s.path("data.002")); }, "data.002\" was replaced"},
        ChangeCase{"grown",
                   [](Split& s) { std::ofstream(s.path("data.002"), std::ios::app | std::ios::binary) << "x"; },
                   "data.002\" was replaced"}));

// A plain TEST, so it runs as SmallPieceChanged and not under the Cases/ prefix of the
// parameterized tests; a filter for one does not select the other.
TEST(SmallPieceChanged, AnotherFolderAtTheOutputFolderStopsTheSplit)
{
    Split split(3000, 1000);  // pieces in out/
    bool swapped = false;
    split.inject = [&](const std::string& op, int, std::int64_t) {
        if (op == "state" && !swapped) {  // every piece closed, the check by name begins
            swapped = true;
            // The pieces move along with the renamed folder, and an empty folder takes over the
            // path. Every piece is then intact but no longer found under its name.
            fs::rename(split.path("out"), split.path("out.old"));
            fs::create_directory(split.path("out"));
        }
    };
    split.platform.answers = {Answer::Ok};

    EXPECT_THROW(split.run(), Cancelled);
    EXPECT_TRUE(swapped);
    ASSERT_EQ(split.platform.messages.size(), 1u);
    EXPECT_NE(split.platform.messages[0].text.find("was replaced, changed or removed"), std::string::npos)
        << split.platform.messages[0].text;
    // Nothing may be written into the folder that took the place, and the pieces in the moved one
    // must get no join files either.
    EXPECT_TRUE(fs::is_empty(split.path("out")));
    const std::string moved = split.path("out.old/") + fs::path(split.request.outputBase).filename().string();
    EXPECT_TRUE(fs::exists(PieceFileName(moved, 3)));
    for (const std::string& name : JoinFileNames(moved))
        EXPECT_FALSE(fs::exists(name)) << name;
}

// The counterpart to the failing cases, with the same sizes: an undisturbed split must raise no
// false alarm, and its pieces put together in order must equal the source.
TEST(ChangedUnderTheSplit, ASourceOfThePlannedSizeJoinsAsBefore)
{
    SplitBeside split(3000000, 1000000);
    split.run();
    std::string joined;
    for (int n = 1; n <= 3; ++n)
        joined += ReadFile(PieceFileName(split.request.outputBase, n));
    EXPECT_EQ(joined, ReadFile(split.request.sourcePath));
    EXPECT_TRUE(fs::exists(BatchFileName(split.request.outputBase)));
    EXPECT_TRUE(split.platform.messages.empty());
}

}  // namespace
