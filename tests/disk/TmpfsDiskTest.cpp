// A split straight to disks on real volumes: each disk is a fresh tmpfs on the
// drive's mount point, measured by the real free-space query, written for real.

#include "DirectRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "tests/support/TmpfsMount.h"
#include "widgets/QtPlatform.h"

namespace {

// 356 pages: a fresh tmpfs of this size reports all of it free and none used.
constexpr std::int64_t DiskBytes = 356 * 4096;

// Replaces the drive of the direct-split fixture with real mounts: every disk is a new volume on
// the same folder `drive`, so paths stay the same while the contents change underneath. Nothing
// may rely on files in `drive` surviving a swap.
class TmpfsDisk : public DirectRun {
protected:
    divaro::QtPlatform real{""};
    // Empty before the first insert and after a successful eject. When an unmount fails the object
    // is kept, so mounted() can still report the old disk.
    std::optional<TmpfsMount> volume;  // the one in the drive

    bool mounted() const { return volume && volume->mounted(); }
    // The mount option is built from DiskBytes, "size=1458176", so the volume and the sizes the
    // tests expect cannot drift apart.
    bool insertFresh()
    {
        volume.emplace(drive, "size=" + std::to_string(DiskBytes));
        return volume->mounted();
    }
    // Does nothing with no volume held, so TearDown may call it after a skipped SetUp or a failed
    // swap.
    void eject()
    {
        if (volume && volume->unmount())
            volume.reset();
    }

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting needs root";
        if (!insertFresh())
            GTEST_SKIP() << "cannot mount a tmpfs here";
        // Only the free-space query is passed to the real platform here, so the piece size comes
        // from the mounted volume and not from scripted numbers.
        platform.diskResponder = [this](const std::string& root) { return real.folders().queryDisk(root); };
        // The files are copied before the eject because a tmpfs loses its contents once unmounted.
        // The assertions return from this lambda alone; the test stops later, at its own
        // ASSERT_NO_FATAL_FAILURE.
        swapDisk = [this](const fs::path& aside) {
            for (const std::string& name : FileNames(drive))
                fs::copy_file(drive / name, aside / name);
            eject();
            ASSERT_FALSE(mounted());
            ASSERT_TRUE(insertFresh());
        };
    }
    void TearDown() override { eject(); }
};

}  // namespace

TEST_F(TmpfsDisk, FreshVolumeReadsAsBlankWithAllItsSpaceFree)
{
    const divaro::DiskCounts counts = real.folders().queryDisk(drive.string());
    EXPECT_EQ(counts.freeClusters, counts.totalClusters);
    EXPECT_EQ(counts.freeClusters * counts.bytesPerSector * counts.sectorsPerCluster, DiskBytes);
}

TEST_F(TmpfsDisk, EachPieceFillsAFreshVolumeAndTheLastOneHoldsTheBatchFile)
{
    // 2 * 1458176 + 83648 = 3000000 bytes: two full disks and a short third piece, which leaves
    // 1374528 bytes on its disk for the join files.
    const std::int64_t size = 2 * DiskBytes + 83648;
    const fs::path source = makeSource(size);

    ASSERT_NO_FATAL_FAILURE(run(source));

    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[1], "You will need to have 3 disks.");
    // `taken` lists the disks already swapped out; the third is still mounted and is checked
    // through `drive`.
    EXPECT_EQ(taken, (std::vector<std::vector<std::string>>{{"big.001"}, {"big.002"}}));
    EXPECT_EQ(FileNames(drive), (std::vector<std::string>{"big.003", "big.BAT", "big.sh", "big.sha256"}));
    EXPECT_EQ(fs::file_size(disk(0) / "big.001"), DiskBytes);
    EXPECT_TRUE(ReadFile(disk(0) / "big.001") + ReadFile(disk(1) / "big.002") + ReadFile(drive / "big.003") ==
                ReadFile(source));
}

TEST_F(TmpfsDisk, ALastPieceThatFillsItsDiskPutsTheJoinFilesOnOneMore)
{
    // 4374528 bytes fill three disks to the last byte. The message counts 3 disks for the pieces,
    // yet a third swap follows, as the join files find no room beside big.003.
    const fs::path source = makeSource(3 * DiskBytes);

    ASSERT_NO_FATAL_FAILURE(run(source));

    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[1], "You will need to have 3 disks.");
    EXPECT_EQ(taken, (std::vector<std::vector<std::string>>{{"big.001"}, {"big.002"}, {"big.003"}}));
    EXPECT_EQ(FileNames(drive), (std::vector<std::string>{"big.BAT", "big.sh", "big.sha256"}));
    // The full third disk has to lead to a plain disk change, not to an error shown to the user.
    for (const std::string& text : texts)
        EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    EXPECT_TRUE(ReadFile(disk(0) / "big.001") + ReadFile(disk(1) / "big.002") + ReadFile(disk(2) / "big.003") ==
                ReadFile(source));
}

namespace {

// Returns the raw status of std::system, not an exit code: 0 is success, anything else needs
// WIFEXITED and WEXITSTATUS. The braces let one redirection silence a command of several parts.
// The folder stands in single quotes, so its path must not contain one.
int Shell(const fs::path& folder, const std::string& command)
{
    return std::system(("cd '" + folder.string() + "' && { " + command + " ; } >/dev/null 2>&1").c_str());
}

}  // namespace

TEST_F(TmpfsDisk, WithRecoveryDataAnyOneLostDiskOfPiecesIsRebuiltByTheJoinAndTheReferenceTool)
{
    platform.settings["Current Version/RecoveryDisks"] = "1";
    const std::int64_t size = 2 * DiskBytes + 83648;
    const fs::path source = makeSource(size);

    ASSERT_NO_FATAL_FAILURE(run(source));

    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[1], "You will need to have 4 disks.");
    EXPECT_EQ(taken, (std::vector<std::vector<std::string>>{
                         {"big.001"}, {"big.002"}, {"big.003", "big.BAT", "big.par2", "big.sh", "big.sha256"}}));
    ASSERT_EQ(FileNames(drive), std::vector<std::string>{"big.vol0+1.par2"});
    for (const std::string& text : texts)
        EXPECT_EQ(text.find("Error"), std::string::npos) << text;

    // Indexes 0 to 2 are the disks with pieces. Index 3, the recovery volume, is copied in every
    // round, since a rebuild depends on it.
    for (std::size_t lost = 0; lost < 3; ++lost) {
        const std::string what = "disk " + std::to_string(lost + 1) + " lost";
        // The other disks gathered in a folder, once for each joiner.
        const fs::path byTool = top / ("tool" + std::to_string(lost));
        const fs::path byJoin = top / ("join" + std::to_string(lost));
        // Each joiner needs its own copy: the repair by par2 puts the lost piece back into its
        // folder, which would leave the second joiner nothing to rebuild.
        for (const fs::path& folder : {byTool, byJoin}) {
            fs::create_directories(folder);
            for (std::size_t n = 0; n < 4; ++n)
                if (n != lost)
                    for (const std::string& name : FileNames(disk(n)))
                        fs::copy_file(disk(n) / name, folder / name);
        }
        // The repair starts from the volume file because big.par2 is on disk 3 and is missing when
        // that one is lost.
        ASSERT_EQ(Shell(byTool, "par2 repair -q big.vol0+1.par2 && cat big.001 big.002 big.003 > big.iso"), 0)
            << what;
        EXPECT_TRUE(ReadFile(byTool / "big.iso") == ReadFile(source)) << what;
        // Without disk 3 the join files are gone too: the joined file is named, and checked by size.
        const bool joinFiles = lost != 2;
        // With PATH pointing nowhere the join program cannot find par2 or another tool by name, so
        // the rebuild has to be its own work.
        const int joined = Shell(byJoin, "PATH=/nonexistent '" DIVARO_JOIN_BIN "' " +
                                             std::string(joinFiles ? "big.sha256" : "--out big.iso big.001"));
        ASSERT_TRUE(WIFEXITED(joined)) << what;
        EXPECT_EQ(WEXITSTATUS(joined), joinFiles ? 0 : 3) << what;
        EXPECT_TRUE(ReadFile(byJoin / "big.iso") == ReadFile(source)) << what;
    }
}
