// divaro-join --from-drive: the set on the disk in a drive (a tmpfs of its own
// mount point), each piece that is not there asked for on the terminal. Root only.

#include <gtest/gtest.h>

#include "JoinSet.h"
#include "core/Manifest.h"
#include "tests/support/TmpfsMount.h"

namespace fs = std::filesystem;

namespace {

class JoinFromDrive : public ::testing::Test {
protected:
    JoinSet set{"big.iso", 2500, 1000};
    TempFolder top;
    std::unique_ptr<TmpfsMount> disk;
    std::string out = top / "big.iso";

    void SetUp() override
    {
        fs::create_directories(top / "drive");
        disk = std::make_unique<TmpfsMount>(top / "drive", "size=1m");
        if (!disk->mounted())
            GTEST_SKIP() << "mounting a tmpfs needs root";
        for (const auto& entry : fs::directory_iterator(set.folder.path))
            fs::copy_file(entry.path(), disk->at() / entry.path().filename());
    }
    Ran Join(const std::string& args)
    {
        return RunCommand(std::string(DIVARO_JOIN_BIN) + " --from-drive " + divaro::ShellQuoted(disk->at().string()) +
                          " --out " + divaro::ShellQuoted(out) + " " + args + " </dev/null");
    }
};

}  // namespace

// With the whole set on the disk, no disk is asked for, whichever file is named or none.
TEST_F(JoinFromDrive, TheWholeSetOnTheDiskJoinsWithoutAsking)
{
    for (const std::string file : {"", "big.002", "big.BAT"}) {
        SCOPED_TRACE(file);
        fs::remove(out);
        const Ran ran = Join(file);
        ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
        EXPECT_EQ(ReadFile(out), set.source);
        EXPECT_EQ(ran.err.find("Please insert"), std::string::npos) << ran.err;
    }
}

// A piece on another disk is asked for by name; no one to answer at the
// terminal is Cancel, and nothing is written.
TEST_F(JoinFromDrive, APieceOnAnotherDiskIsAskedForAndCancelWritesNothing)
{
    fs::remove(disk->at() / "big.002");
    const Ran ran = Join("");
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    EXPECT_NE(ran.err.find("Please insert the disk with big.002 in drive drive"), std::string::npos) << ran.err;
    EXPECT_NE(ran.err.find("cancelled"), std::string::npos) << ran.err;
    EXPECT_EQ(FileNames(top.path), std::vector<std::string>{"drive"});
}
