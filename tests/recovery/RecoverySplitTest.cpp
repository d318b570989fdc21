// The piece writer with recovery data: the set is written beside the pieces from the
// read-back pass, and with pieces larger than the memory allowed, over more passes.

#include <gtest/gtest.h>

#include "RecoveryFixture.h"
#include "core/recovery/RecoveryRepair.h"
#include "tests/support/ScriptedPlatform.h"
#include "tests/support/SplitFixture.h"

namespace {

// The piece writer is run with recovery data switched on, and its output is judged by the
// reference tool and by the repair code. The parameterized test changes only the memory limit and
// the number of slices, so the set must be valid however many passes it takes to build. The other
// tests look at the files around the set: one volume for each slice, no temporary names left, and
// no volumes from an earlier run.
struct Memory {
    const char* what;
    std::size_t memory;
    std::int64_t recovery;
    friend void PrintTo(const Memory& m, std::ostream* out) { *out << m.what; }
};

class RecoverySplit : public ::testing::TestWithParam<Memory> {};

TEST_P(RecoverySplit, WritesASetTheReferenceToolVerifiesAndThatRebuildsLostPieces)
{
    Split split(50001, 7000);  // 8 pieces, the last one short and odd
    split.request.recovery = GetParam().recovery;
    split.request.recoveryMemory = GetParam().memory;
    split.run();
    const std::string base = split.request.outputBase;
    const std::filesystem::path out = std::filesystem::path(base).parent_path();
    ASSERT_EQ(RunShell("cd " + Quoted(out.string()) + " && par2 verify -q -t1 msie301.par2 >/dev/null"), 0);

    // The writer's own set, read back: every recovery slice there, the pieces intact.
    divaro::ScriptedPlatform machine;
    std::vector<std::string> paths;
    for (const std::string& name : FileNames(out))
        if (name.ends_with(".par2"))
            paths.push_back((out / name).string());
    // One volume for each slice, plus the index file.
    EXPECT_EQ(paths.size(), static_cast<std::size_t>(GetParam().recovery) + 1);
    const auto index = divaro::recovery::ReadRecoveryFiles(machine, paths);
    EXPECT_EQ(index.recovery.size(), static_cast<std::size_t>(GetParam().recovery));
    EXPECT_EQ(index.damagedPackets, 0);

    // Loses a full piece and the short last one of 50001 - 7 * 7000 = 1001 bytes. The index read
    // above stays valid because the recovery files are untouched, but the check must come after
    // the removal.
    std::filesystem::remove(divaro::PieceFileName(base, 8));
    std::filesystem::remove(divaro::PieceFileName(base, 3));
    const auto check = divaro::recovery::CheckSourceFiles(machine, index, out.string() + "/");
    divaro::recovery::RebuildSourceFiles(machine, index, check, out.string() + "/");
    EXPECT_EQ(split.piece(3), split.slice(3));
    EXPECT_EQ(split.piece(8), split.slice(8));
}

// A slice takes about 7000 bytes, so the limits hold all slices, one slice, or only part of one.
// Each case has at least two slices, as two pieces are removed.
INSTANTIATE_TEST_SUITE_P(Memories, RecoverySplit,
                         ::testing::Values(Memory{"in one pass", std::size_t{256} << 20, 2},
                                           Memory{"one slice a pass", 7000, 3},
                                           Memory{"slices in windows", 1024, 2}),
                         CaseName);

// One volume a slice: more join files than a hundred temporary names.
TEST(RecoverySplit, AVolumeForEachOfManySlicesIsWrittenAndVerified)
{
    Split split(150 * 1000, 1000);
    split.request.recovery = 120;
    split.run();
    const std::filesystem::path out = std::filesystem::path(split.request.outputBase).parent_path();
    std::size_t volumes = 0;
    for (const std::string& name : FileNames(out)) {
        // A tilde marks a temporary name, and none may remain once the run is over.
        EXPECT_EQ(name.find('~'), std::string::npos) << name;
        // Adds 1 for a match and 0 otherwise; asking for ".vol" leaves out the index file.
        volumes += name.ends_with(".par2") && name.find(".vol") != std::string::npos;
    }
    EXPECT_EQ(volumes, 120u);
    EXPECT_EQ(RunShell("cd " + Quoted(out.string()) + " && par2 verify -q msie301.par2 >/dev/null"), 0);
}

TEST(RecoverySplit, AnEarlierRunsVolumesAreReplacedNotLeftBeside)
{
    Split split(30000, 7000);
    const std::string base = split.request.outputBase;
    // A run with one slice writes vol0+1, so it would not overwrite this name by chance; the file
    // can only vanish by being removed.
    WriteFile(base + "vol7+3.par2", "stale");
    split.request.recovery = 1;
    split.run();
    EXPECT_FALSE(std::filesystem::exists(base + "vol7+3.par2"));
    EXPECT_TRUE(std::filesystem::exists(base + "vol0+1.par2"));
}

}  // namespace
