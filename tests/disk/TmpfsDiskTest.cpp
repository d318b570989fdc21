// A split straight to disks on real volumes: each disk is a fresh tmpfs on the
// drive's mount point, measured by the real free-space query, written for real.

#include "DirectRun.h"

#include <sys/mount.h>
#include <unistd.h>

#include "platform/QtPlatform.h"

namespace {

// 356 pages: a fresh tmpfs of this size reports all of it free and none used.
constexpr std::int64_t DiskBytes = 356 * 4096;

class TmpfsDisk : public DirectRun {
protected:
    divaro::QtPlatform real{""};
    bool mounted = false;

    bool insertFresh()
    {
        const std::string options = "size=" + std::to_string(DiskBytes);
        mounted = ::mount("tmpfs", drive.c_str(), "tmpfs", 0, options.c_str()) == 0;
        return mounted;
    }
    void eject()
    {
        if (mounted && ::umount2(drive.c_str(), MNT_DETACH) == 0)
            mounted = false;
    }

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting needs root";
        if (!insertFresh())
            GTEST_SKIP() << "cannot mount a tmpfs here";
        platform.diskResponder = [this](const std::string& root) { return real.queryDisk(root); };
        swapDisk = [this](const fs::path& aside) {
            for (const std::string& name : names(drive))
                fs::copy_file(drive / name, aside / name);
            eject();
            ASSERT_FALSE(mounted);
            ASSERT_TRUE(insertFresh());
        };
    }
    void TearDown() override { eject(); }
};

}  // namespace

TEST_F(TmpfsDisk, FreshVolumeReadsAsBlankWithAllItsSpaceFree)
{
    const divaro::DiskCounts counts = real.queryDisk(drive.string());
    EXPECT_EQ(counts.freeClusters, counts.totalClusters);
    EXPECT_EQ(counts.freeClusters * counts.bytesPerSector * counts.sectorsPerCluster, DiskBytes);
}

TEST_F(TmpfsDisk, EachPieceFillsAFreshVolumeAndTheLastOneHoldsTheBatchFile)
{
    const std::int64_t size = 2 * DiskBytes + 83648;
    const fs::path source = makeSource(size);

    ASSERT_NO_FATAL_FAILURE(run(source));

    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[1], "You will need to have 3 disks.");
    EXPECT_EQ(taken, (std::vector<std::vector<std::string>>{{"big.001"}, {"big.002"}}));
    EXPECT_EQ(names(drive), (std::vector<std::string>{"big.003", "big.BAT"}));
    EXPECT_EQ(fs::file_size(disk(0) / "big.001"), DiskBytes);
    EXPECT_TRUE(readFile(disk(0) / "big.001") + readFile(disk(1) / "big.002") + readFile(drive / "big.003") ==
                readFile(source));
}
