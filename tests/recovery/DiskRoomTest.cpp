// Recovery data straight to disks: the piece size that leaves each disk room for
// one volume, the disks the plan counts, and the volumes written one to a disk.

#include <gtest/gtest.h>

#include <map>

#include "RecoveryFixture.h"
#include "core/DiskPlan.h"
#include "core/Refused.h"
#include "core/recovery/VolumeRoom.h"
#include "tests/support/SplitFixture.h"

using namespace divaro;
using recovery::IndexBytes;
using recovery::PieceSizeLeavingRoom;
using recovery::VolumeBytes;
namespace fs = std::filesystem;

namespace {

// One disk and source length with the piece size and count expected. The length of base matters
// too, because the index stores a padded name for each piece.
struct RoomCase {
    const char* what;
    std::int64_t disk;
    std::int64_t length;
    const char* base;
    std::int64_t pieceSize;  // 0: nothing fits
    std::int64_t pieces;
    friend void PrintTo(const RoomCase& c, std::ostream* out) { *out << c.what; }
};

class LeavingRoom : public ::testing::TestWithParam<RoomCase> {};

// Rounds up, so a short last piece counts as one: 50000 bytes in pieces of 8060 give 58059 / 8060
// = 7. The size must not be zero.
std::int64_t PiecesOf(std::int64_t length, std::int64_t size) { return (length + size - 1) / size; }

TEST_P(LeavingRoom, IsTheLargestMultipleOf4WhoseVolumeFitsTheDisk)
{
    const RoomCase& c = GetParam();
    const std::int64_t size = PieceSizeLeavingRoom(c.disk, c.length, c.base);
    EXPECT_EQ(size, c.pieceSize);
    // The sweep below may try tens of thousands of sizes, yet the index depends only on the piece
    // count, so each count is computed once.
    std::map<std::int64_t, std::int64_t> index;  // by piece count
    const auto volume = [&](std::int64_t p) {
        const std::int64_t n = PiecesOf(c.length, p);
        if (!index.contains(n))
            index[n] = IndexBytes(c.base, n);
        // A volume is 68 bytes, one piece and the whole index. For the one-piece case 68 + 1524 +
        // 408 = 2000, exactly the disk.
        return 68 + p + index[n];
    };
    // A size of 0 skips these checks, and the sweep then runs down to 4 to show that no size fits
    // at all.
    if (size > 0) {
        EXPECT_EQ(size % 4, 0);
        EXPECT_EQ(PiecesOf(c.length, size), c.pieces);
        EXPECT_LE(volume(size), c.disk);
        EXPECT_EQ(VolumeBytes(c.base, size, c.pieces), volume(size));
    }
    // No larger size fits, whatever its count of pieces.
    for (std::int64_t p = c.disk / 4 * 4; p > size && p > 0; p -= 4)
        ASSERT_GT(volume(p), c.disk) << p << " would fit";
}

// In "count grows once", six pieces leave 10000 - 68 - 1628 = 8304 bytes for each, but 6 * 8304 =
// 49824 falls short of 50000; the seventh piece adds 244 index bytes and brings the size to 8060.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeavingRoom,
    ::testing::Values(
        // The first guess of one piece's index gives 737 pieces; their index shrinks the pieces to 861.
        RoomCase{"floppy disks for 1 GiB", 1457664, 1 << 30, "/media/big.", 1247348, 861},
        RoomCase{"floppy disks for 3 MB", 1457664, 3000000, "/media/x.", 1456700, 3},
        RoomCase{"count grows once", 10000, 50000, "data.", 8060, 7},
        // bigs.999 pads to 8 bytes, bigs.1000 to 12: the thousandth piece costs more.
        RoomCase{"names grow a digit", 1000000, 755763999, "bigs.", 755764, 1000},
        RoomCase{"one piece", 2000, 10, "a.", 1524, 1},
        RoomCase{"the index alone fills the disk", 400, 1000, "a.", 0, 0},
        RoomCase{"too many pieces for any size", 10000, 1000000, "data.", 0, 0}),
    CaseName);

TEST(LeavingRoom, TheIndexCountsEachPiecesNameRoundedUpTo4)
{
    // 164 bytes for the set, 236 and the padded name for each piece.
    EXPECT_EQ(IndexBytes("a.", 1), 164 + 236 + 8);
    // Only the name after the last slash counts: bigs.999 takes 8 bytes, where the whole path
    // would take 16.
    EXPECT_EQ(IndexBytes("/folder/bigs.", 999), 164 + 999 * (236 + 8));
    EXPECT_EQ(IndexBytes("/folder/bigs.", 1000), 164 + 999 * (236 + 8) + 236 + 12);
}

// With this base big.001 pads to 8 bytes, so three pieces need an index of 164 + 3 * 244 = 896 and
// leave 1457664 - 68 - 896 = 1456700 for a piece.
DiskPlanChoices Floppies(std::int64_t length, std::int64_t lost)
{
    DiskPlanChoices choices;
    choices.diskBytes = 1457664;
    choices.clusterBytes = 512;
    choices.sourceLength = length;
    choices.outputBase = "/media/floppy/big.";
    choices.sourcePath = "/home/me/big.iso";
    choices.recoveryDisks = lost;
    return choices;
}

// The total is the pieces, one more disk if the join files need their own, and one per volume,
// with volumes capped at the piece count. In the last case the final piece of 1456600 bytes leaves
// 1064 on its disk, too little for the join files, so 3 + 1 + 2 = 6.
TEST(DiskPlan, CountsThePiecesTheJoinFileDiskAndOneDiskPerVolume)
{
    const struct {
        const char* what;
        std::int64_t length;
        std::int64_t lost;
        std::int64_t pieceSize;
        std::int64_t pieces;
        bool joinDisk;
        std::int64_t disks;
    } cases[] = {
        {"no recovery data: the pieces fill the disks", 3000000, 0, 1457664, 3, false, 3},
        {"a short last piece keeps the join files", 3000000, 1, 1456700, 3, false, 4},
        {"three lost disks", 3000000, 3, 1456700, 3, false, 6},
        {"never more volumes than pieces", 3000000, 5, 1456700, 3, false, 6},
        {"a last piece that leaves no room for them", 3 * 1456700 - 100, 2, 1456700, 3, true, 6},
    };
    for (const auto& c : cases) {
        const DiskPlan plan = PlanDisks(Floppies(c.length, c.lost));
        EXPECT_EQ(plan.pieceSize, c.pieceSize) << c.what;
        EXPECT_EQ(plan.pieceCount, c.pieces) << c.what;
        EXPECT_EQ(plan.joinDisk, c.joinDisk) << c.what;
        EXPECT_EQ(plan.disks(), c.disks) << c.what;
        if (c.lost > 0) {
            EXPECT_EQ(plan.volumeBytes, VolumeBytes("/media/floppy/big.", plan.pieceSize, plan.pieceCount)) << c.what;
        }
    }
}

TEST(DiskPlan, ADiskTooSmallOrTooLargeForTheVolumesIsRefusedWithItsReason)
{
    DiskPlanChoices tiny = Floppies(3000000, 1);
    tiny.diskBytes = 400;
    try {
        PlanDisks(tiny);
        ADD_FAILURE() << "a disk of 400 bytes was planned";
    } catch (const Refused& refused) {
        EXPECT_STREQ(refused.what(), "A disk of 400 bytes has no room for a piece and its recovery data.");
    }
    DiskPlanChoices large = Floppies(30000000, 3);
    large.memory = 2 * 1457664;  // two volumes at a time, and the disks leave one by one
    try {
        PlanDisks(large);
        ADD_FAILURE() << "volumes planned beyond the memory";
    } catch (const Refused& refused) {
        EXPECT_NE(std::string(refused.what()).find("Choose fewer lost disks."), std::string::npos);
    }
    // The same choices with two volumes pass, so it was their number that was refused, not the
    // disk or the length.
    large.recoveryDisks = 2;
    EXPECT_EQ(PlanDisks(large).volumes, 2);
}

// A split straight to disks with recovery data; at each next-disk step the disk's
// files go aside, as the user takes it out.
struct DiskSplit : Split {
    fs::path drive;
    std::vector<fs::path> disks;  // the files of each disk taken out
    DiskPlan plan;

    // Split's constructor must run first, since the plan needs outputBase and sourcePath; the
    // plan's sizes then go into the request before run() uses it.
    DiskSplit(std::int64_t length, std::int64_t diskBytes, std::int64_t lost)
        : Split(length, diskBytes, true, "msie301.zip", "out/msie301.zip")
    {
        drive = fs::path(request.outputBase).parent_path();
        DiskPlanChoices choices;
        choices.diskBytes = diskBytes;
        choices.sourceLength = length;
        choices.outputBase = request.outputBase;
        choices.sourcePath = request.sourcePath;
        choices.recoveryDisks = lost;
        plan = PlanDisks(choices);
        request.direct = true;
        request.diskSize = diskBytes;
        request.pieceSize = plan.pieceSize;
        request.pieceCount = plan.pieceCount;
        request.lastPieceSize = plan.lastPieceSize;
        request.recovery = plan.volumes;
        // The callback keeps this, so a DiskSplit must stay where it was built. Each wait empties
        // drive for the next disk; no wait follows the last disk, so its files stay in drive.
        view.onWait = [this] {
            disks.push_back(folder / ("disk" + std::to_string(disks.size() + 1)));
            fs::create_directories(disks.back());
            for (const std::string& name : FileNames(drive))
                fs::rename(drive / name, disks.back() / name);
        };
    }
};

TEST(DiskVolumes, FollowTheJoinFilesOneToADiskOfTheRoomTheyNeed)
{
    // Three names padded to 12 bytes make an index of 164 + 3 * 248 = 908, leaving at most 4000 -
    // 68 - 908 = 3024 for a piece. So 8000 bytes need three pieces, and with two volumes five
    // disks.
    DiskSplit split(8000, 4000, 2);
    ASSERT_EQ(split.plan.pieceCount, 3);
    split.run();

    const std::int64_t volume = split.plan.volumeBytes;
    // The first disk is not asked for, so five disks give four entries. The third piece asks for a
    // full disk although it is short, while a volume asks for its own size.
    EXPECT_EQ(split.view.rooms, (std::vector<std::pair<std::int64_t, bool>>{
                                    {4000, false}, {4000, false}, {volume, true}, {volume, true}}));
    ASSERT_EQ(split.disks.size(), 4u);
    EXPECT_EQ(FileNames(split.disks[0]), std::vector<std::string>{"msie301.001"});
    EXPECT_EQ(FileNames(split.disks[1]), std::vector<std::string>{"msie301.002"});
    EXPECT_EQ(FileNames(split.disks[2]), (std::vector<std::string>{"msie301.003", "msie301.BAT", "msie301.par2",
                                                                    "msie301.sh", "msie301.sha256"}));
    EXPECT_EQ(FileNames(split.disks[3]), std::vector<std::string>{"msie301.vol0+1.par2"});
    EXPECT_EQ(FileNames(split.drive), std::vector<std::string>{"msie301.vol1+1.par2"});
    // The bytes written are the bytes planned, and each volume fits its disk.
    EXPECT_EQ(std::int64_t(fs::file_size(split.disks[2] / "msie301.par2")), IndexBytes(split.request.outputBase, 3));
    EXPECT_EQ(std::int64_t(fs::file_size(split.disks[3] / "msie301.vol0+1.par2")), volume);
    EXPECT_EQ(std::int64_t(fs::file_size(split.drive / "msie301.vol1+1.par2")), volume);
    EXPECT_LE(volume, 4000);
    EXPECT_LE(std::int64_t(fs::file_size(split.disks[0] / "msie301.001")) + 68 + IndexBytes(split.request.outputBase, 3),
              4000);

    // Every disk on its medium before it leaves the drive.
    std::vector<std::string> seen;
    for (const std::string& entry : split.log)
        if (entry == "syncfs 0" || entry == "wait")
            seen.push_back(entry);
    // Only these two kinds of entry are kept, so two waits in a row mean that a disk left without
    // its own syncfs.
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (seen[i] == "wait") {
            EXPECT_TRUE(i > 0 && seen[i - 1] == "syncfs 0") << "wait " << i << " without a syncfs before it";
        }
    }
    EXPECT_EQ(seen.back(), "syncfs 0");

    // Any two disks lost, gathered, the reference tool rebuilds them.
    const fs::path gathered = split.folder / "gathered";
    fs::create_directories(gathered);
    // Pieces 2 and 3 are left out, as many as there are volumes; msie301.par2 still comes from the
    // third disk, because the repair command names it.
    for (const fs::path& disk : {split.disks[1], split.disks[2], split.disks[3]})
        for (const std::string& name : FileNames(disk))
            if (name != "msie301.002" && name != "msie301.003")
                fs::copy_file(disk / name, gathered / name);
    fs::copy_file(split.drive / "msie301.vol1+1.par2", gathered / "msie301.vol1+1.par2");
    fs::copy_file(split.disks[0] / "msie301.001", gathered / "msie301.001");
    ASSERT_EQ(RunShell("cd " + Quoted(gathered.string()) + " && par2 repair -q -t1 msie301.par2 >/dev/null"), 0);
    EXPECT_EQ(ReadFile(gathered / "msie301.002"), split.slice(2));
    EXPECT_EQ(ReadFile(gathered / "msie301.003"), split.slice(3));
}

TEST(DiskVolumes, CancelAtAVolumeDiskKeepsTheVolumesWrittenAndLeavesNoHalfOne)
{
    DiskSplit split(8000, 4000, 2);
    const auto take = split.view.onWait;
    split.view.onWait = [&] {
        // The earlier callback runs first, so disk4 already holds vol0+1 when the cancel comes,
        // and the drive must then stay empty, with no part of vol1+1.
        take();
        if (split.disks.size() == 4)
            throw Cancelled{};
    };
    EXPECT_THROW(split.run(), Cancelled);
    EXPECT_EQ(FileNames(split.disks[3]), std::vector<std::string>{"msie301.vol0+1.par2"});
    EXPECT_TRUE(FileNames(split.drive).empty());
}

}  // namespace
