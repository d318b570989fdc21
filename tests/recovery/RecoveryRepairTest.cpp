// Repair from a recovery set: lost, short, long and damaged pieces rebuilt from the
// sets Divaro writes and from those the reference tool writes; too little left.

#include <gtest/gtest.h>

#include "RecoveryFixture.h"
#include "core/recovery/RecoveryRepair.h"
#include "tests/support/ScriptedPlatform.h"

using namespace divaro;
using namespace divaro::recovery;

namespace {

// Repairs are run in process on small sets in a scratch folder, with the true pieces kept in
// memory for comparison. Scratch writes the pieces and, if asked, a recovery set beside them; a
// test then harms files on disk and calls repair(). That reads the recovery files into an index,
// checks the pieces against it and hands both results to the rebuild, which returns the names it
// rebuilt or throws RepairShort. The index and the check describe the disk at the moment they were
// made, so they must be taken after the damage they are to find.
struct Scratch {
    TempFolder folder;
    std::vector<std::string> names;
    std::vector<std::string> pieces;
    ScriptedPlatform machine;

    // count pieces of `size` bytes, the last one `last` bytes, written with `recovery` slices.
    Scratch(std::int64_t count, std::size_t size, std::size_t last, std::int64_t recovery,
            const std::string& stem = "set")
    {
        for (std::int64_t n = 1; n <= count; ++n) {
            char number[32];
            std::snprintf(number, sizeof number, ".%03lld", static_cast<long long>(n));
            names.push_back(stem + number);
            std::string piece = EveryByte(n == count ? last : size);
            // Mixes the piece number into the bytes, so pieces of equal size differ: the first
            // byte is 13 in piece 1 and 26 in piece 2. A piece of 20 bytes gets just this one
            // stamp.
            for (std::size_t k = 0; k < piece.size(); k += 97)
                piece[k] = static_cast<char>(n * 13 + k);
            pieces.push_back(piece);
            WriteFile(folder / names.back(), piece);
        }
        // With recovery at 0 no set is written, which leaves the folder free for one made by the
        // reference tool.
        if (recovery > 0)
            for (const auto& [path, bytes] :
                 BuildSet(PlanFor(folder / (stem + "."), names, pieces, SliceSizeFor(static_cast<std::int64_t>(size)),
                                  recovery),
                          pieces, 65536))
                WriteFile(path, bytes);
    }

    std::vector<std::string> recoveryPaths() const
    {
        // The folder is listed anew on each call, and both the index file and the volumes match
        // the ending.
        std::vector<std::string> paths;
        for (const std::string& name : FileNames(folder.path))
            if (name.ends_with(".par2"))
                paths.push_back(folder / name);
        return paths;
    }
    std::string prefix() const { return folder.path.string() + "/"; }

    // Reads the set, checks the pieces, rebuilds what is lost; the names rebuilt.
    std::vector<std::string> repair()
    {
        // Nothing is kept from an earlier call, so a test can damage the folder again and repair
        // it a second time.
        const RecoveryIndex index = ReadRecoveryFiles(machine, recoveryPaths());
        const SetCheck check = CheckSourceFiles(machine, index, prefix());
        return RebuildSourceFiles(machine, index, check, prefix());
    }
    void expectPiecesIntact() const
    {
        for (std::size_t p = 0; p < pieces.size(); ++p)
            EXPECT_EQ(ReadFile(folder / names[p]), pieces[p]) << names[p];
    }
};

enum class Harm { Delete, Truncate, Flip, Extend };

// Flip keeps the length and changes only the last byte, so the content has to be read to the end
// to notice it. It needs a file that is not empty, since size() - 1 would wrap.
void Harmed(const std::string& path, Harm harm)
{
    std::string bytes = ReadFile(path);
    switch (harm) {
    case Harm::Delete:
        std::filesystem::remove(path);
        // Returning here rather than breaking keeps the write below from creating the file again.
        return;
    case Harm::Truncate:
        bytes.resize(bytes.size() / 2);
        break;
    case Harm::Flip:
        bytes[bytes.size() - 1] ^= 0x40;
        break;
    case Harm::Extend:
        bytes += "more";
        break;
    }
    WriteFile(path, bytes);
}

// Pieces are counted from 0 here, unlike in their file names: index 2 is "set.003". The count
// includes the last piece, whose size is given separately.
struct Damage {
    const char* what;
    std::int64_t count;
    std::size_t size;
    std::size_t last;
    std::int64_t recovery;
    std::vector<std::pair<std::size_t, Harm>> harms;  // piece index, harm
    friend void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.what; }
};

class Rebuilds : public ::testing::TestWithParam<Damage> {};

TEST_P(Rebuilds, TheExactPiecesAndNamesThem)
{
    const Damage& damage = GetParam();
    Scratch set(damage.count, damage.size, damage.last, damage.recovery);
    std::vector<std::string> expected;
    for (const auto& [piece, harm] : damage.harms) {
        Harmed(set.folder / set.names[piece], harm);
        expected.push_back(set.names[piece]);
    }
    // Both lists are sorted because the order in which pieces are rebuilt is not part of what is
    // tested.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> rebuilt = set.repair();
    std::sort(rebuilt.begin(), rebuilt.end());
    EXPECT_EQ(rebuilt, expected);
    set.expectPiecesIntact();
    // A damaged piece is kept aside, not destroyed.
    for (const auto& [piece, harm] : damage.harms) {
        if (harm != Harm::Delete) {
            EXPECT_TRUE(std::filesystem::exists(set.folder / (set.names[piece] + ".1")));
        }
    }
    // An outside check that the rebuilt pieces fit the set and that the repair left the recovery
    // files usable.
    EXPECT_EQ(RunShell("cd " + Quoted(set.folder.path) + " && par2 verify -q -t1 set.par2 >/dev/null"), 0);
}

// Only "truncated and extended" has a slice to spare, with three for two harmed pieces; the others
// need all they have. The size of 1001 matters because a PAR2 slice is a multiple of 4 bytes, so
// slice and piece cannot be equally long.
INSTANTIATE_TEST_SUITE_P(
    Sets, Rebuilds,
    ::testing::Values(Damage{"one piece lost", 5, 4000, 4000, 1, {{2, Harm::Delete}}},
                      Damage{"the only piece lost", 1, 1000, 999, 1, {{0, Harm::Delete}}},
                      Damage{"short last piece lost", 4, 4096, 1001, 2, {{3, Harm::Delete}, {0, Harm::Flip}}},
                      Damage{"truncated and extended", 6, 3000, 2999, 3, {{1, Harm::Truncate}, {4, Harm::Extend}}},
                      Damage{"as many lost as recovery slices", 9, 2048, 100, 4,
                             {{0, Harm::Delete}, {3, Harm::Flip}, {5, Harm::Delete}, {8, Harm::Truncate}}},
                      Damage{"odd piece size", 3, 1001, 1001, 1, {{1, Harm::Flip}}}),
    CaseName);

TEST(Repair, TooMuchDamageSaysHowManyAreMissingAndWritesNothing)
{
    Scratch set(5, 3000, 3000, 2);
    for (const std::size_t p : {0, 2, 4})
        std::filesystem::remove(set.folder / set.names[p]);
    const auto before = FileNames(set.folder.path);
    try {
        set.repair();
        FAIL() << "repaired with too few recovery slices";
    } catch (const RepairShort& shortOf) {
        // With one slice to a piece, three deleted pieces are three missing slices against two
        // available.
        EXPECT_EQ(shortOf.missing, 3);
        EXPECT_EQ(shortOf.available, 2);
    }
    EXPECT_EQ(FileNames(set.folder.path), before);
}

TEST(Repair, ADamagedRecoveryFileIsIgnoredWhileEnoughRemain)
{
    Scratch set(4, 2000, 2000, 3);
    // One volume's data damaged: its slice no longer counts.
    const std::string volume = set.folder / "set.vol1+1.par2";
    std::string bytes = ReadFile(volume);
    // One changed bit is enough: a PAR2 packet carries an MD5 of its content, and a packet that
    // fails it is dropped whole.
    bytes[100] ^= 1;
    WriteFile(volume, bytes);
    std::filesystem::remove(set.folder / set.names[0]);
    std::filesystem::remove(set.folder / set.names[3]);
    const RecoveryIndex index = ReadRecoveryFiles(set.machine, set.recoveryPaths());
    EXPECT_EQ(index.recovery.size(), 2u);
    EXPECT_GE(index.damagedPackets, 1);
    // Two pieces lost and two slices left is the exact limit at which repair still works.
    EXPECT_EQ(set.repair().size(), 2u);
    set.expectPiecesIntact();

    // A third piece lost is one more than the two intact slices mend.
    std::filesystem::remove(set.folder / set.names[1]);
    std::filesystem::remove(set.folder / set.names[2]);
    // This piece was deleted once already and exists again only because the repair above rebuilt
    // it.
    std::filesystem::remove(set.folder / set.names[3]);
    EXPECT_THROW(set.repair(), RepairShort);
}

TEST(Repair, SetsTheReferenceToolMadeWithSeveralSlicesPerPiece)
{
    Scratch set(7, 10000, 5555, 0, "tool made");
    // With slices of 2048 bytes, a 10000-byte piece has five and the last, of 5555, has three. The
    // deleted piece costs five, the flipped byte one, and the piece cut to 5000 bytes three, since
    // its first two slices survive. That makes nine of twelve; giving up whole pieces would cost
    // thirteen and fail.
    ASSERT_EQ(RunShell("cd " + Quoted(set.folder.path) +
                       " && par2 create -q -q -t1 -s2048 -c12 'tool made.par2' 'tool made.0'* >/dev/null"),
              0);
    Harmed(set.folder / set.names[1], Harm::Delete);
    Harmed(set.folder / set.names[6], Harm::Flip);
    Harmed(set.folder / set.names[4], Harm::Truncate);
    const auto rebuilt = set.repair();
    EXPECT_EQ(rebuilt.size(), 3u);
    set.expectPiecesIntact();
}

TEST(Repair, AnIntactSetRebuildsNothing)
{
    Scratch set(3, 500, 20, 1);
    const RecoveryIndex index = ReadRecoveryFiles(set.machine, set.recoveryPaths());
    ASSERT_TRUE(index.complete);
    EXPECT_TRUE(CheckSourceFiles(set.machine, index, set.prefix()).intact());
    EXPECT_TRUE(set.repair().empty());
    // Three pieces, the index and one volume: no piece was set aside and no extra file was left.
    EXPECT_EQ(FileNames(set.folder.path).size(), 3u + 2u);
}

}  // namespace
