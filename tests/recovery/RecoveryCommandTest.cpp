// divaro-split --recovery and divaro-join against the reference tool: every set
// Divaro writes is verified and repaired by it, and divaro-join repairs the same
// damage without it and repairs the sets it makes.

#include <gtest/gtest.h>

#include "RecoveryFixture.h"

namespace {

// The tests drive the splitter, the joiner and the join script as a user would, through shell
// commands in a scratch folder, and judge them by exit status, output text and the bytes left on
// disk. Most start from a SplitSet, whose constructor generates a source, splits it and moves the
// original aside. A test then harms chosen pieces and runs a repair, comparing the result with the
// source kept in memory or with the checksum manifest. The same table of cases feeds the reference
// tool and the joiner, so both must mend identical damage. The order matters: anything that needs
// an intact set must run before harm().
struct Ran {
    int status = -1;
    std::string output;
};

// Runs a shell command in the folder, with its output and error together.
Ran Shell(const std::filesystem::path& folder, const std::string& command)
{
    // The && keeps the command from running in the wrong folder if cd fails. The braces make 2>&1
    // cover a whole command list, not just its last command.
    const std::string line = "cd " + Quoted(folder.string()) + " && { " + command + " ; } 2>&1";
    Ran ran;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (!pipe)
        return ran;
    char buffer[4096];
    // Appending by count keeps zero bytes, and reading to the end before pclose keeps a talkative
    // child from blocking on a full pipe.
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        ran.output.append(buffer, n);
    const int status = ::pclose(pipe);
    // An exit status lies between 0 and 255, so -1 can only mean that the shell was not started or
    // did not exit normally.
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

// Both paths are quoted here once, so they can be joined straight into a command line.
const std::string Split = Quoted(DIVARO_SPLIT_BIN);
const std::string Join = Quoted(DIVARO_JOIN_BIN);

// A source split with recovery data in a scratch folder; the source is moved aside.
struct SplitSet {
    TempFolder folder;
    std::string name;
    std::string base;  // the pieces' prefix, without the folder
    std::string source;

    SplitSet(const std::string& sourceName, std::size_t size, std::int64_t pieceSize, const std::string& recovery)
        : name(sourceName), source(EveryByte(size))
    {
        // Makes the content depend on its position: offset 0 gets 0, offset 251 gets 1, offset 502
        // gets 2. The stamps wrap after 256 of them, or 64256 bytes.
        for (std::size_t k = 0; k < source.size(); k += 251)
            source[k] = static_cast<char>(k / 251);
        WriteFile(folder / name, source);
        const Ran ran = Shell(folder.path, Split + " --quiet --size " + std::to_string(pieceSize) +
                                               (recovery.empty() ? "" : " --recovery " + recovery) + " " +
                                               Quoted(name));
        // A constructor cannot use the ASSERT macros, so a failed split is recorded here and the
        // test carries on.
        EXPECT_EQ(ran.status, 0) << ran.output;
        // With the source gone from its own name, a file found there later can only come from a
        // join.
        std::filesystem::rename(folder / name, folder / (name + ".original"));
        // Keeps everything up to and including the first dot, so "two.bin" gives "two.". The name
        // must have a dot: without one, npos + 1 wraps to 0 and the prefix is empty.
        base = name.substr(0, name.find('.') + 1);
    }
    std::string piece(int n) const
    {
        // Three digits is a minimum width: piece 7 ends in 007, piece 2999 in 2999.
        char number[16];
        std::snprintf(number, sizeof number, "%03d", n);
        return base + number;
    }
    // Damage flips one bit in the middle and leaves the size alone, so a check by size would miss
    // it. Harming the same piece twice this way would restore it. The piece must not be empty.
    void harm(int n, bool remove) const
    {
        if (remove) {
            std::filesystem::remove(folder / piece(n));
            return;
        }
        std::string bytes = ReadFile(folder / piece(n));
        bytes[bytes.size() / 2] ^= 0x20;
        WriteFile(folder / piece(n), bytes);
    }
    // Checks the pieces with a tool independent of both repairers; one missing or differing file
    // makes the status nonzero.
    bool piecesMatchManifest() const { return Shell(folder.path, "sha256sum -c --quiet " + Quoted(base + "sha256")).status == 0; }
};

// The recovery amount is kept as the text passed on the command line, so a case can give a count
// or a percentage. Pieces are numbered from 1.
struct Case {
    const char* what;
    const char* name;
    std::size_t size;
    std::int64_t pieceSize;
    const char* recovery;
    std::vector<std::pair<int, bool>> harms;  // piece, removed (else damaged)
    friend void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }
};

// No case harms more pieces than its recovery data can mend, so both repairs must succeed. For
// example, 10001 bytes in pieces of 4000 give a last piece of 2001 bytes, and two blocks cover the
// two harmed pieces.
const std::vector<Case> Cases{
    {"two pieces", "two.bin", 3000, 1500, "1", {{2, true}}},
    {"short last piece", "short.bin", 10001, 4000, "2", {{3, true}, {1, false}}},
    {"blanks and accents", "les vacances d'été.mkv", 9000, 2000, "40%", {{1, true}, {5, false}}},
    {"737 pieces", "many.iso", 737 * 64 - 10, 64, "3", {{1, true}, {400, false}, {737, true}}},
    {"3000 pieces", "lots.iso", 3000 * 16, 16, "1%", {{7, true}, {2999, false}}},
    // Pieces read back side by side in sets, their heads hashed side by side; the last one short.
    {"pieces read side by side", "sets.iso", 39 * 102400 + 5000, 102400, "2", {{3, true}, {17, false}}},
};

class ReferenceRepairs : public ::testing::TestWithParam<Case> {};

TEST_P(ReferenceRepairs, WhatDivaroWrote)
{
    const Case& c = GetParam();
    SplitSet set(c.name, c.size, c.pieceSize, c.recovery);
    const std::string index = Quoted(set.base + "par2");
    // Verifying before any harm tells a badly written set from a failed repair.
    const Ran verified = Shell(set.folder.path, "par2 verify -q -t1 " + index);
    ASSERT_EQ(verified.status, 0) << verified.output;
    for (const auto& [n, removed] : c.harms)
        set.harm(n, removed);
    const Ran repaired = Shell(set.folder.path, "par2 repair -q -t1 " + index);
    ASSERT_EQ(repaired.status, 0) << repaired.output;
    EXPECT_TRUE(set.piecesMatchManifest());
}

class JoinRepairs : public ::testing::TestWithParam<Case> {};

TEST_P(JoinRepairs, WithoutTheReferenceToolOnThePath)
{
    const Case& c = GetParam();
    SplitSet set(c.name, c.size, c.pieceSize, c.recovery);
    for (const auto& [n, removed] : c.harms)
        set.harm(n, removed);
    // The assignment holds for this one command, so the joiner cannot find par2 through PATH and
    // has to mend the pieces itself.
    const Ran joined = Shell(set.folder.path, "PATH=/nonexistent " + Join + " " + Quoted(set.base + "sha256"));
    ASSERT_EQ(joined.status, 0) << joined.output;
    for (const auto& [n, removed] : c.harms)
        EXPECT_NE(joined.output.find("Rebuilt " + set.piece(n) + " from the recovery data"), std::string::npos)
            << joined.output;
    EXPECT_EQ(ReadFile(set.folder / set.name), set.source);
}

// Test names may hold only letters, digits and underscores, so "737 pieces" becomes "737_pieces".
// Two descriptions that differ only in punctuation would clash.
const auto CaseName = [](const auto& info) {
    std::string name = info.param.what;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
};
INSTANTIATE_TEST_SUITE_P(Sets, ReferenceRepairs, ::testing::ValuesIn(Cases), CaseName);
INSTANTIATE_TEST_SUITE_P(Sets, JoinRepairs, ::testing::ValuesIn(Cases), CaseName);

TEST(JoinRepair, SetsTheReferenceToolMadeOnThePieces)
{
    SplitSet set("made by hand.dat", 50000, 9000, "");
    // The split made no recovery data, so this is the only set. Slices of 1024 bytes put nine in a
    // 9000-byte piece and five in the last one of 5000. Losing piece 2 and one slice of piece 6
    // uses up all ten recovery blocks, so the joiner must still use the intact slices of the
    // damaged piece.
    ASSERT_EQ(Shell(set.folder.path, "par2 create -q -q -t1 -s1024 -c10 'made by hand.par2' 'made by hand.0'*").status, 0);
    set.harm(2, true);
    set.harm(6, false);
    const Ran joined = Shell(set.folder.path, Join + " " + Quoted(set.piece(1)));
    ASSERT_EQ(joined.status, 0) << joined.output;
    EXPECT_EQ(ReadFile(set.folder / set.name), set.source);
}

TEST(JoinRepair, TooMuchDamageSaysHowManyBlocksAreMissingAndWritesNothing)
{
    SplitSet set("lost.bin", 8000, 1000, "2");
    for (const int n : {1, 4, 8})
        set.harm(n, true);
    // Taken after the harm, so a difference can only come from the join.
    const auto before = FileNames(set.folder.path);
    const Ran joined = Shell(set.folder.path, Join + " " + Quoted(set.base + "sha256"));
    EXPECT_EQ(joined.status, 2);  // refused
    EXPECT_NE(joined.output.find("Blocks lost or damaged: 3; intact recovery blocks: 2; 1 more are needed to "
                                 "rebuild the pieces. Nothing was written."),
              std::string::npos)
        << joined.output;
    EXPECT_EQ(FileNames(set.folder.path), before);
}

TEST(JoinRepair, TheLastPieceLostWithTheJoinFilesIsRebuiltAndJoined)
{
    // As when the last disk of a split straight to disks is lost: the volumes hold the set.
    SplitSet set("last.bin", 10001, 4000, "1");
    set.harm(3, true);
    for (const char* tail : {"sha256", "sh", "BAT", "par2"})
        std::filesystem::remove(set.folder / (set.base + tail));
    const Ran joined = Shell(set.folder.path, "PATH=/nonexistent " + Join + " --out last.bin " + Quoted(set.piece(1)));
    EXPECT_EQ(joined.status, 3) << joined.output;  // checked by size, with no manifest
    EXPECT_NE(joined.output.find("Rebuilt last.003 from the recovery data"), std::string::npos) << joined.output;
    // The total needs the last piece's true length, 10001 - 2 * 4000 = 2001 bytes, which the two
    // surviving pieces cannot show.
    EXPECT_NE(joined.output.find("3 pieces checked by size, 10001 bytes"), std::string::npos) << joined.output;
    EXPECT_EQ(ReadFile(set.folder / set.name), set.source);
}

// The join script: par2 repair at once with -f, else the command to run or the tool to install.
TEST(JoinScriptRepair, RunsTheReferenceToolWithForceAndNamesItOtherwise)
{
    SplitSet set("script set.bin", 20000, 3000, "2");
    set.harm(3, true);
    set.harm(5, false);
    const std::string script = Quoted(set.base + "sh");
    // No par2 on this PATH: only what the script needs besides it.
    const std::filesystem::path bin = set.folder.path / "bin";
    std::filesystem::create_directory(bin);
    for (const char* tool : {"sh", "wc", "cat", "sha256sum", "mv", "rm"})
        std::filesystem::create_symlink(std::string("/usr/bin/") + tool, bin / tool);
    // Input from /dev/null gives end of file to any question, so the script cannot wait for an
    // answer.
    const Ran without = Shell(set.folder.path, "PATH=" + Quoted(bin.string()) + " sh " + script + " </dev/null");
    EXPECT_EQ(without.status, 1);
    EXPECT_NE(without.output.find("Piece script set.003 is missing."), std::string::npos) << without.output;
    EXPECT_NE(without.output.find("install par2"), std::string::npos) << without.output;
    const Ran asked = Shell(set.folder.path, "sh " + script + " </dev/null");
    EXPECT_EQ(asked.status, 1);
    EXPECT_NE(asked.output.find("run: par2 repair 'script set.par2'"), std::string::npos) << asked.output;
    EXPECT_FALSE(std::filesystem::exists(set.folder / set.name));

    // Neither earlier run mended anything, so the same two harmed pieces are still there for the
    // two recovery blocks to rebuild.
    const Ran forced = Shell(set.folder.path, "sh " + script + " -f </dev/null");
    ASSERT_EQ(forced.status, 0) << forced.output;
    EXPECT_EQ(ReadFile(set.folder / set.name), set.source);
}

TEST(SplitRecovery, RefusesAnAmountItCannotRead)
{
    TempFolder folder;
    WriteFile(folder / "a.bin", EveryByte(5000));
    // Not a number, negative, more than the whole, a percent sign alone, and a fraction.
    for (const char* amount : {"x", "-1", "101%", "%", "1.5"}) {
        const Ran ran = Shell(folder.path, Split + " --size 1000 --recovery " + Quoted(amount) + " a.bin");
        EXPECT_EQ(ran.status, 2) << amount << ": " << ran.output;
    }
    // The source alone is left, so the refusal came without leaving a piece or join file behind.
    EXPECT_EQ(FileNames(folder.path), std::vector<std::string>{"a.bin"});
}

}  // namespace
