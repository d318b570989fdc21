// The free-space query, the first-disk preparation and the next-disk check,
// against scripted disks and a host that records what the wizard is asked to do.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Refused.h"
#include "core/DiskChecks.h"
#include "core/PiecePlan.h"
#include "core/SplitJob.h"
#include "tests/support/ScriptedPlatform.h"

using namespace divaro;

namespace {

constexpr const char* FloppyDrive = "/media/floppy";
// The drive's name here is the last part of the path in FloppyDrive. A drive that is in the
// platform's drive list is called by its label there instead, as the test with USB-FDU shows.
const std::string Insert = std::string("Please insert a blank disk in drive floppy");
const std::string NextDisk = "Please insert the next disk.";
const std::string WontWork = "This disk won't work.  Try another... (add a more descriptive error message!)";

// Stands in for the wizard: records each call; the size box runs the plan as the plan refresh does.
struct RecordingHost : DirectDiskHost {
    // A reference to the job of the test, so what the preparation changes through the host can be
    // checked in the job afterwards.
    SplitJob& job;
    std::string drive = FloppyDrive;
    std::vector<std::string> calls;

    explicit RecordingHost(SplitJob& j) : job(j) {}
    std::string driveText() override { return drive; }
    // The name goes into the job as well as into the record, so the job holds the proposed name as
    // soon as this returns.
    void setOutputNameText(const std::string& text) override
    {
        job.outputName = text;
        calls.push_back("name " + text);
    }
    void setSizeText(const std::string& text) override
    {
        // The plan is worked out before this returns, so the job then has the piece size and count
        // of the new disk. The text must start with a number of bytes, since std::stoll throws
        // otherwise.
        ComputePiecePlan(job, std::stoll(text));
        calls.push_back("size " + text);
    }
    // Runs the preparation; its outcome is the last call.
    void prepare(Platform& platform)
    {
        // The outcomes are written as words at the end of `calls`, so one comparison covers both
        // the steps taken and how they ended. There is no default, so a compiler that checks
        // switches can point out an outcome added later.
        switch (PrepareDirectDisk(platform, job, *this)) {
        case FirstDiskOutcome::GoOn:
            calls.push_back("go on");
            break;
        case FirstDiskOutcome::GoBack:
            calls.push_back("go back");
            break;
        case FirstDiskOutcome::End:
            calls.push_back("end");
            break;
        }
    }
};

// The parts of a message that the tests compare. A whole dialogue is checked as one list of these,
// which fixes the order and the number of the messages too.
struct Shown {
    std::string text;
    Buttons buttons;
    Icon icon;
};

std::vector<Shown> Messages(const ScriptedPlatform& platform)
{
    std::vector<Shown> shown;
    for (const MessageRecord& m : platform.messages)
        shown.push_back({m.text, m.buttons, m.icon});
    return shown;
}

// Comparing two vectors of Shown needs this operator. A field added to Shown has to be added here
// as well, or a difference in it would go unnoticed.
bool operator==(const Shown& a, const Shown& b)
{
    return a.text == b.text && a.buttons == b.buttons && a.icon == b.icon;
}

// GoogleTest finds this by its name and prints a Shown with it. It prints the text alone, so a
// mismatch in just the buttons or the icon shows two equal texts.
void PrintTo(const Shown& s, std::ostream* os) { *os << '"' << s.text << '"'; }

class FirstDisk : public ::testing::Test {
protected:
    ScriptedPlatform platform;
    SplitJob job;
    RecordingHost host{job};

    // The starting plan is for floppies of 1457664 bytes: three pieces, the last of 84672. Tests
    // with a refused disk can therefore tell whether the plan was left alone.
    void SetUp() override
    {
        job.sourcePath = "/home/ana/big.iso";
        job.sourceSize = 3000000;
        ComputePiecePlan(job, FloppySize);
    }
};

}  // namespace

TEST(QueryDiskSpace, WorksOutBytesFromTheCountsOfTheMountPoint)
{
    // The counts are sectors per cluster, bytes per sector, free clusters and total clusters. In
    // the first row a cluster has 4 * 512 = 2048 bytes, so 100 free ones give 204800, and the
    // other 200 of the 300 give 409600 used.
    struct Case {
        DiskCounts counts;
        std::int64_t freeBytes, usedBytes;
    } cases[] = {
        {{4, 512, 100, 300}, 204800, 409600},
        {{1, 4096, 356, 356}, 1458176, 0},                        // a fresh tmpfs
        {{1, 4096, 1LL << 30, 1LL << 31}, 1LL << 42, 1LL << 42},  // past 32 bits
        {{0, 0, 0, 0}, 0, 0},                                     // a failed query
    };
    for (const Case& c : cases) {
        ScriptedPlatform platform;
        std::vector<std::string> roots;
        platform.diskResponder = [&](const std::string& root) {
            roots.push_back(root);
            return c.counts;
        };
        const DiskSpace space = QueryDiskSpace(platform, "/media/ana/DISK");
        EXPECT_EQ(space.freeBytes, c.freeBytes);
        EXPECT_EQ(space.usedBytes, c.usedBytes);
        EXPECT_EQ(space.totalClusters, c.counts.totalClusters);
        // The mount point has to reach the platform unchanged and in a single query.
        EXPECT_EQ(roots, std::vector<std::string>{"/media/ana/DISK"});
    }
}

TEST_F(FirstDisk, BlankFloppyIsAcceptedAndTheCountOfDisksShown)
{
    platform.diskCounts[FloppyDrive] = ScriptedPlatform::blankDisk(FloppySize);
    // One answer is for the request to insert a disk, the other for the count of disks.
    platform.answers = {Answer::Ok, Answer::Ok};

    host.prepare(platform);

    EXPECT_EQ(Messages(platform), (std::vector<Shown>{
                                      {Insert, Buttons::Ok, Icon::None},
                                      {"You will need to have 3 disks.", Buttons::Ok, Icon::None},
                                  }));
    // The name is proposed before the size is set, and the size is the free space of the disk just
    // accepted.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"name /media/floppy/big.iso", "size 1457664", "go on"}));
    EXPECT_EQ(job.pieceSize, FloppySize);
    EXPECT_EQ(job.lastPieceSize, 3000000 - 2 * FloppySize);
}

TEST_F(FirstDisk, OutputNameIsProposedOnTheDrive)
{
    // The proposal is the drive joined with the file name of the source. The name in the prompt is
    // the last part of the drive's path, whether or not it ends in a slash; the root has no such
    // part and stays "/".
    struct Case {
        std::string drive, source, proposal, name;
    } cases[] = {
        {"/media/floppy", "/home/ana/big.iso", "/media/floppy/big.iso", "floppy"},
        {"/media/floppy", "big.iso", "/media/floppy/big.iso", "floppy"},  // no folder: still on the disk
        {"/", "/home/ana/big.iso", "/big.iso", "/"},                      // no doubled slash
        {"/mnt/", "/home/ana/big.iso", "/mnt/big.iso", "mnt"},
    };
    for (const Case& c : cases) {
        ScriptedPlatform platform;
        host.drive = c.drive;
        host.calls.clear();
        platform.diskCounts[c.drive] = ScriptedPlatform::blankDisk(FloppySize);
        platform.answers = {Answer::Ok, Answer::Ok};
        job.sourcePath = c.source;

        host.prepare(platform);

        // The job and the host are shared by all rows, so the record is cleared for each one. The
        // first call and the first message are enough here, as both come before the disk is
        // judged.
        ASSERT_FALSE(host.calls.empty());
        EXPECT_EQ(host.calls.front(), "name " + c.proposal);
        EXPECT_EQ(job.outputName, c.proposal);
        EXPECT_EQ(platform.messages.front().text, "Please insert a blank disk in drive " + c.name);
    }
}

TEST_F(FirstDisk, UnfitDiskIsRefusedAndCancelGoesBackToTheDirectDisplay)
{
    // The rows also fix which refusal wins. No free space counts as not accessible even with data
    // on the disk. More free space than the source needs is reported before data is: 3000001 free
    // with 1000 used has enough space. With exactly 3000000 free, a used disk is refused for its
    // data and a blank one for its space.
    struct Case {
        const char* what;
        bool listed;  // false: an empty drive, which answers zeros
        DiskCounts disk;
        std::string refusal;
    } cases[] = {
        {"data on it", true, ScriptedPlatform::usedDisk(1000000, 457664),
         "This disk already has data on it."},
        {"data, free = source", true, ScriptedPlatform::usedDisk(3000000, 1000),
         "This disk already has data on it."},
        {"empty drive", false, {}, "This disk is not accessable, or is full."},
        {"full disk", true, ScriptedPlatform::usedDisk(0, FloppySize),
         "This disk is not accessable, or is full."},
        {"blank, free = source", true, ScriptedPlatform::blankDisk(3000000),
         "This disk has enough space for the file."},
        {"blank, larger", true, ScriptedPlatform::blankDisk(4000000),
         "This disk has enough space for the file."},
        {"data, larger", true, ScriptedPlatform::usedDisk(3000001, 1000),
         "This disk has enough space for the file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPlatform platform;
        host.calls.clear();
        // Set again for each row, so that a plan changed in one row cannot affect the check of the
        // next.
        job.pieceSize = FloppySize;
        if (c.listed)
            platform.diskCounts[FloppyDrive] = c.disk;
        platform.answers = {Answer::Ok, Answer::Cancel};

        host.prepare(platform);

        EXPECT_EQ(Messages(platform), (std::vector<Shown>{
                                          {Insert, Buttons::Ok, Icon::None},
                                          {c.refusal, Buttons::RetryCancel, Icon::None},
                                      }));
        // The name has been proposed by the time the disk is refused and stays in place. No size
        // is set, which is why the plan keeps its pieces.
        EXPECT_EQ(host.calls, (std::vector<std::string>{"name /media/floppy/big.iso", "go back"}));
        EXPECT_EQ(job.pieceSize, FloppySize);  // the plan is untouched
        EXPECT_FALSE(platform.ended);
    }
}

TEST_F(FirstDisk, RetryStartsOverAndAcceptsTheNextDisk)
{
    // The answers are used up in order, one for each query: an empty drive, a disk with a single
    // byte on it, then a blank one. A second query in the same round would put the rounds out of
    // step.
    platform.diskAnswers[FloppyDrive] = {DiskCounts{}, ScriptedPlatform::usedDisk(1000000, 1),
                                         ScriptedPlatform::blankDisk(600000)};
    platform.answers = {Answer::Ok, Answer::Retry, Answer::Ok, Answer::Retry, Answer::Ok, Answer::Ok};

    host.prepare(platform);

    EXPECT_EQ(Messages(platform),
              (std::vector<Shown>{
                  {Insert, Buttons::Ok, Icon::None},
                  {"This disk is not accessable, or is full.", Buttons::RetryCancel, Icon::None},
                  {Insert, Buttons::Ok, Icon::None},
                  {"This disk already has data on it.", Buttons::RetryCancel, Icon::None},
                  {Insert, Buttons::Ok, Icon::None},
                  {"You will need to have 5 disks.", Buttons::Ok, Icon::None},
              }));
    // Each round proposes the name again, while the size is set once, for the accepted disk.
    // 3000000 / 600000 is exactly 5, so no sixth disk is asked for.
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"name /media/floppy/big.iso", "name /media/floppy/big.iso",
                                        "name /media/floppy/big.iso", "size 600000", "go on"}));
    EXPECT_EQ(job.pieceSize, 600000);
}

TEST_F(FirstDisk, CancelInAnAutomaticRunEnds)
{
    // The mode decides what Cancel means. With the direct split set beforehand the outcome is End,
    // while the refusals tested above, which leave the mode alone, give GoBack. No counts are
    // scripted, so the drive reads as empty and is refused.
    job.splitMode = divaro::SplitMode::DirectToDisks;
    platform.answers = {Answer::Ok, Answer::Cancel};

    host.prepare(platform);

    EXPECT_FALSE(platform.ended);  // the window ends it
    EXPECT_EQ(host.calls, (std::vector<std::string>{"name /media/floppy/big.iso", "end"}));
}

TEST(NextDisk, OnlyABlankDiskOfThePieceSizeIsAccepted)
{
    ScriptedPlatform platform;
    // Free space must equal the piece size, neither less nor more, and nothing may be used. The
    // third disk has exactly the right free space and is refused for its 512 used bytes alone.
    platform.diskAnswers[FloppyDrive] = {
        ScriptedPlatform::blankDisk(737280),          // another capacity, smaller
        ScriptedPlatform::blankDisk(2 * FloppySize),  // larger
        ScriptedPlatform::usedDisk(FloppySize, 512),  // a file on it
        DiskCounts{},                                 // empty drive
        ScriptedPlatform::blankDisk(FloppySize),
    };
    // Five prompts and four refusals make nine messages to answer.
    platform.answers.assign(9, Answer::Ok);

    WaitForNextDisk(platform, FloppyDrive, FloppySize);

    std::vector<Shown> expected;
    for (int refused = 0; refused < 4; ++refused) {
        expected.push_back({NextDisk, Buttons::OkCancel, Icon::Exclamation});
        expected.push_back({WontWork, Buttons::Ok, Icon::None});
    }
    expected.push_back({NextDisk, Buttons::OkCancel, Icon::Exclamation});
    EXPECT_EQ(Messages(platform), expected);
    // An empty queue shows that each of the five disks was looked at, with none skipped or read
    // twice.
    EXPECT_TRUE(platform.diskAnswers[FloppyDrive].empty());
}

TEST(NextDisk, CancelEndsTheProgram)
{
    ScriptedPlatform platform;
    // The disk has 1457664 bytes free where 737280 are wanted, so it is refused once. The answers
    // are Ok to the prompt, Ok to the refusal and Cancel at the second prompt.
    platform.diskCounts[FloppyDrive] = ScriptedPlatform::blankDisk(FloppySize);
    platform.answers = {Answer::Ok, Answer::Ok, Answer::Cancel};

    EXPECT_THROW(WaitForNextDisk(platform, FloppyDrive, 737280), Cancelled);

    // Cancel leaves the wait as an exception, and the platform is not asked to end the program
    // here.
    EXPECT_EQ(platform.endCount, 0);
    EXPECT_EQ(platform.messages.size(), 3u);
}

// A block drive whose disks an automounter mounts at a folder named after each disk.
TEST_F(FirstDisk, ADiskMountedOnlyAfterThePromptIsTakenWhereItIsMounted)
{
    // This hides the platform of the fixture; the host and the job are still the fixture's.
    ScriptedPlatform platform;
    host.drive = "/dev/sdb";
    platform.driveList = {{"/dev/sdb", "USB-FDU", "", true}};  // no disk in yet
    platform.diskCounts["/media/ana/DISK1"] = ScriptedPlatform::blankDisk(FloppySize);
    // The disk appears while the first message is being answered. The prompt therefore still has
    // the drive's old label, and the mount point must be looked up after it: one read earlier
    // would be empty.
    platform.responder = [&](const MessageRecord&) {
        platform.driveList = {{"/dev/sdb", "DISK1", "/media/ana/DISK1", true}};
        return Answer::Ok;
    };

    host.prepare(platform);

    EXPECT_EQ(platform.messages.front().text, "Please insert a blank disk in drive USB-FDU");
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"name /media/ana/DISK1/big.iso", "size 1457664", "go on"}));
    // The job keeps the folder where the disk was found, not the device name chosen as the drive.
    EXPECT_EQ(job.diskRoot, "/media/ana/DISK1");
}

TEST(NextDisk, EachDiskIsCheckedWhereverItIsMountedAndAnUnmountedOneMayBeMounted)
{
    ScriptedPlatform platform;
    platform.driveList = {{"/dev/sdb", "DISK2", "/media/ana/DISK2", true}};
    // The first disk's folder still answers, with 1 byte free. A check that went back to it would
    // refuse the disk, so the single message below shows that the folder was looked up anew.
    platform.diskCounts["/media/ana/DISK1"] =
        ScriptedPlatform::usedDisk(1, FloppySize - 1);  // the first disk
    platform.diskCounts["/media/ana/DISK2"] = ScriptedPlatform::blankDisk(FloppySize);
    platform.answers = {Answer::Ok};
    WaitForNextDisk(platform, "/dev/sdb", FloppySize);
    EXPECT_EQ(platform.messages.size(), 1u);

    // In but not mounted: mounted through the desktop where it can be.
    platform.driveList = {{"/dev/sdb", "USB-FDU", "", true}};
    std::vector<std::string> asked;
    // An empty path stands for a mount that failed. The first attempt is refused like an unfit
    // disk, and the second gives the folder of a blank disk.
    platform.mountResponder = [&](const std::string& id) {
        asked.push_back(id);
        return asked.size() == 1 ? std::string() : std::string("/media/ana/DISK2");
    };
    platform.answers = {Answer::Ok, Answer::Ok, Answer::Ok};
    platform.messages.clear();
    WaitForNextDisk(platform, "/dev/sdb", FloppySize);
    // The mount is asked for by the drive's id, once after each prompt. That gives three messages:
    // prompt, refusal, prompt.
    EXPECT_EQ(asked, (std::vector<std::string>{"/dev/sdb", "/dev/sdb"}));
    ASSERT_EQ(platform.messages.size(), 3u);
    EXPECT_EQ(platform.messages[1].text, WontWork);
}

TEST(PathOnCurrentDisk, APathBelowTheFirstDiskMovesBelowTheDiskInNow)
{
    ScriptedPlatform platform;
    platform.driveList = {{"/dev/sdb", "DISK2", "/media/ana/DISK2", true}, {"/dev/vda", "/", "/", false}};
    // The root is where the first disk was mounted, and the part of the path below it is kept. The
    // match has to end at a folder name: DISK10 begins with DISK1 but is a different folder. With
    // no drive, no root or a path outside the root, the path comes back as it was.
    struct Case {
        std::string drive, root, path, expected;
    } cases[] = {
        {"/dev/sdb", "/media/ana/DISK1", "/media/ana/DISK1/big.", "/media/ana/DISK2/big."},
        {"/dev/sdb", "/media/ana/DISK1", "/media/ana/DISK1/sub/big.", "/media/ana/DISK2/sub/big."},
        {"/dev/sdb", "/media/ana/DISK1/", "/media/ana/DISK1/big.", "/media/ana/DISK2/big."},
        {"/dev/sdb", "/media/ana/DISK1", "/media/ana/DISK10/big.",
         "/media/ana/DISK10/big."},                                            // another folder
        {"/dev/sdb", "/media/ana/DISK1", "/home/ana/big.", "/home/ana/big."},  // named off the disk
        {"/dev/sdb", "/media/ana/DISK2", "/media/ana/DISK2/big.", "/media/ana/DISK2/big."},
        {"", "/media/ana/DISK1", "/media/ana/DISK1/big.", "/media/ana/DISK1/big."},  // not direct
        {"/dev/sdb", "", "/media/ana/DISK1/big.", "/media/ana/DISK1/big."},
        {"/dev/vda", "/", "/big.", "/big."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathOnCurrentDisk(platform, c.drive, c.root, c.path), c.expected)
            << c.path << " " << c.root;

    platform.driveList = {{"/dev/sdb", "USB-FDU", "", true}};  // the disk taken out
    // With no disk in there is no folder to move the path to, so the call must throw rather than
    // return the old path. The catch is written out because the error's number is checked too.
    try {
        PathOnCurrentDisk(platform, "/dev/sdb", "/media/ana/DISK1", "/media/ana/DISK1/big.");
        ADD_FAILURE() << "no disk in, yet a path";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), 71);
    }
}
