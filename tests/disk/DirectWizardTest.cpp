// A split straight to disks through the main window, the disk being a folder
// that answers the free-space query as a floppy with its files on it would.

#include "DirectRun.h"

#include "core/PiecePlan.h"

using divaro::FloppySize;

namespace {

// The drive is one folder that stays in place for the whole test. Changing the disk moves its
// files away, so the window sees the same path with a blank disk in it.
class FolderDisk : public DirectRun {
protected:
    FolderDisk()
    {
        // Space is worked out from the folder's files at each query, so a file counts as used once
        // it is there. Free and used add up to FloppySize: a 1000-byte file leaves 1456664 bytes
        // free. A root other than the drive gets zero counts, as an empty drive would.
        platform.diskResponder = [this](const std::string& root) {
            if (root != drive.string())
                return divaro::DiskCounts{};
            std::int64_t used = 0;
            for (const auto& entry : fs::directory_iterator(drive))
                used += std::int64_t(entry.file_size());
            return divaro::ScriptedPlatform::usedDisk(FloppySize - used, used);
        };
        swapDisk = [this](const fs::path& aside) {
            // The names are read into a list before the first rename, so the folder is not changed
            // while it is walked. Both folders lie below the test's own folder, which a rename
            // needs because it cannot cross file systems.
            for (const std::string& name : FileNames(drive))
                fs::rename(drive / name, aside / name);
        };
    }
};

}  // namespace

TEST_F(FolderDisk, EachPieceGoesToADiskOfItsOwnAndTheLastDiskJoinsThem)
{
    // 3000000 bytes fill two disks of 1457664 and leave a last piece of 84672, so the third disk
    // has room for the join files too.
    const fs::path source = makeSource(3000000);

    ASSERT_NO_FATAL_FAILURE(run(source));

    const std::string prompt = "Please insert the next disk.";
    EXPECT_EQ(texts, (std::vector<std::string>{"Please insert a blank disk in drive DISK",
                                               "You will need to have 3 disks.", prompt, prompt}));
    // The prompts came after the first and the second piece only.
    EXPECT_EQ(taken, (std::vector<std::vector<std::string>>{{"big.001"}, {"big.002"}}));
    EXPECT_EQ(FileNames(drive), (std::vector<std::string>{"big.003", "big.BAT", "big.sh", "big.sha256"}));
    // disk(n) counts from 0. With two disks taken out, disk(0) and disk(1) are the folders put
    // aside, and the third disk is still in the drive.
    EXPECT_EQ(fs::file_size(disk(0) / "big.001"), FloppySize);
    EXPECT_EQ(fs::file_size(disk(1) / "big.002"), FloppySize);
    EXPECT_EQ(fs::file_size(drive / "big.003"), 3000000 - 2 * FloppySize);
    EXPECT_NE(ReadFile(drive / "big.BAT").find("big.003"), std::string::npos);
    // Comparing inside EXPECT_TRUE keeps megabytes of file content out of the failure message.
    EXPECT_TRUE(ReadFile(disk(0) / "big.001") + ReadFile(disk(1) / "big.002") + ReadFile(drive / "big.003") ==
                ReadFile(source));
}

TEST_F(FolderDisk, CancelAtANextDiskEndsWithThePiecesWrittenAndNoBatchFile)
{
    const fs::path source = makeSource(3000000);
    // The second prompt comes once big.002 is written, and Cancel is returned before swapDisk is
    // called.
    cancelAtPrompt = 2;

    EXPECT_THROW(run(source), divaro::ProgramEnded);

    EXPECT_EQ(taken, (std::vector<std::vector<std::string>>{{"big.001"}, {"big.002"}}));
    EXPECT_EQ(FileNames(drive), std::vector<std::string>{"big.002"});
    // The disk is noted in `taken` before Cancel is returned, so big.002 is listed there although
    // it never left the drive. disk(1) would name a folder that was not made, hence the read from
    // the drive.
    EXPECT_TRUE(ReadFile(disk(0) / "big.001") + ReadFile(drive / "big.002") ==
                ReadFile(source).substr(0, 2 * FloppySize));
    EXPECT_TRUE(fs::exists(source));
}

TEST_F(FolderDisk, ADiskTakenOutBeforeTheSummaryIsAskedForBeforeItsProbe)
{
    const fs::path source = makeSource(3000000);
    bool asked = false;
    beforeSummary = [&] {
        platform.driveList[1].mountPoint.clear();  // taken out: the folder is an empty mount point now
        // The former responder is kept by value, because this function has returned by the time
        // the new one is called. It goes on answering and recording the other messages.
        const auto answer = platform.responder;
        platform.responder = [&, answer](const divaro::MessageRecord& m) {
            if (m.text != "This disk is not accessable, or is full.")
                return answer(m);
            EXPECT_EQ(m.buttons, divaro::Buttons::RetryCancel);
            asked = true;
            // The mount point must be back before Retry is returned, or the next look at the drive
            // would find no disk either.
            platform.driveList[1].mountPoint = drive.string();  // back in, then Retry
            return divaro::Answer::Retry;
        };
    };

    ASSERT_NO_FATAL_FAILURE(run(source));

    EXPECT_TRUE(asked) << "the probe would have gone into the empty mount folder";
    EXPECT_EQ(window->step(), Step::Progress);
    EXPECT_EQ(FileNames(drive), (std::vector<std::string>{"big.003", "big.BAT", "big.sh", "big.sha256"}));
}

TEST_F(FolderDisk, RecoveryVolumesFollowTheJoinFilesEachOnADiskOfItsOwn)
{
    platform.settings["Current Version/RecoveryDisks"] = "2";
    const fs::path source = makeSource(3000000);

    ASSERT_NO_FATAL_FAILURE(run(source));

    const std::string prompt = "Please insert the next disk.";
    // Three disks for the pieces and two for the volumes make five. The first disk is already in,
    // which leaves four prompts.
    EXPECT_EQ(texts, (std::vector<std::string>{"Please insert a blank disk in drive DISK",
                                               "You will need to have 5 disks.", prompt, prompt, prompt, prompt}));
    EXPECT_EQ(taken, (std::vector<std::vector<std::string>>{
                         {"big.001"},
                         {"big.002"},
                         {"big.003", "big.BAT", "big.par2", "big.sh", "big.sha256"},
                         {"big.vol0+1.par2"}}));
    EXPECT_EQ(FileNames(drive), std::vector<std::string>{"big.vol1+1.par2"});
    // Each piece leaves its disk room for a volume, which fills no more than a disk.
    const std::int64_t piece = std::int64_t(fs::file_size(disk(0) / "big.001"));
    const std::int64_t volume = std::int64_t(fs::file_size(disk(3) / "big.vol0+1.par2"));
    // Together these checks bound the piece size: a volume is at least 68 bytes longer than a
    // piece and at most 1457664 bytes, so a piece has at most 1457596.
    EXPECT_LT(piece, FloppySize);
    EXPECT_EQ(piece % 4, 0);
    EXPECT_GE(volume, piece + 68);
    EXPECT_LE(volume, FloppySize);
    EXPECT_EQ(std::int64_t(fs::file_size(drive / "big.vol1+1.par2")), volume);
    EXPECT_TRUE(ReadFile(disk(0) / "big.001") + ReadFile(disk(1) / "big.002") + ReadFile(disk(2) / "big.003") ==
                ReadFile(source));
}

TEST_F(FolderDisk, AVolumeDiskWithoutRoomForAVolumeIsRefusedAndAnotherAskedFor)
{
    platform.settings["Current Version/RecoveryDisks"] = "1";
    const fs::path source = makeSource(3000000);
    // The fourth disk in is one with a file on it already.
    const auto fresh = swapDisk;
    // `fresh` has to be a copy made before this assignment, or the new function would call itself.
    // The disk taken out is noted before swapDisk runs, so a count of 3 means that the fourth disk
    // is going in.
    swapDisk = [this, fresh](const fs::path& aside) {
        fresh(aside);
        if (taken.size() == 3)
            WriteFile(drive / "old.txt", std::string(1000, 'x'));
    };

    ASSERT_NO_FATAL_FAILURE(run(source));

    const std::string prompt = "Please insert the next disk.";
    EXPECT_EQ(texts, (std::vector<std::string>{"Please insert a blank disk in drive DISK",
                                               "You will need to have 4 disks.", prompt, prompt, prompt,
                                               "This disk won't work.  Try another... (add a more descriptive error "
                                               "message!)",
                                               prompt}));
    // The refused disk leaves the drive at the prompt after the refusal, holding its old file and
    // no part of a volume.
    EXPECT_EQ(taken.back(), std::vector<std::string>{"old.txt"});
    EXPECT_EQ(FileNames(drive), std::vector<std::string>{"big.vol0+1.par2"});
}
