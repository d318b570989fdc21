/*
 * Steers a scripted platform from tests and checks what it records. Queued answers and callbacks
 * are set as public fields, calls go through accessors such as dialogs() and handles(), and
 * results are read from return values, exceptions or recorded fields. Each test builds its own
 * ScriptedPlatform, so no queue, callback or count carries over to the next.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/Scratch.h"
#include "tests/support/ScriptedPlatform.h"

namespace divaro {
namespace {

TEST(ScriptedMessages, AnswersFromTheQueueThenTheResponderElseFails)
{
    ScriptedPlatform p;
    // The single queued answer serves the first call; the second finds the queue empty and goes to
    // the responder, which picks Cancel for OkCancel.
    p.answers = {Answer::Retry};
    p.responder = [](const MessageRecord& m) {
        return m.buttons == Buttons::OkCancel ? Answer::Cancel : Answer::Ok;
    };
    EXPECT_EQ(p.dialogs().messageBox("first\rline", Buttons::RetryCancel, Icon::Exclamation), Answer::Retry);
    EXPECT_EQ(p.dialogs().messageBox("second", Buttons::OkCancel, Icon::None), Answer::Cancel);
    ASSERT_EQ(p.messages.size(), 2u);
    EXPECT_EQ(p.messages[0].text, "first\rline");
    EXPECT_EQ(p.messages[0].icon, Icon::Exclamation);
    EXPECT_EQ(p.messages[1].answer, Answer::Cancel);

    // With the queue used up and no responder, the exception must carry the box's text, so that
    // the failure shows which message came unexpectedly.
    p.responder = nullptr;
    try {
        p.dialogs().messageBox("Nobody answers this", Buttons::Ok, Icon::Information);
        ADD_FAILURE() << "an unanswered message box must fail";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("Nobody answers this"), std::string::npos);
    }
}

TEST(ScriptedProcess, EndingClosesFilesAndIsObservable)
{
    TempFolder dir;
    WriteFile(dir / "src.bin", "abc");
    ScriptedPlatform p;
    p.handles().openForReading(1, dir / "src.bin");
    p.handles().createForWriting(2, dir / "out.001");
    // endProgram leaves by exception, so the test process lives on to check that both the reading
    // and the writing handle were closed.
    EXPECT_THROW(p.process().endProgram(), ProgramEnded);
    EXPECT_TRUE(p.ended);
    EXPECT_EQ(p.endCount, 1);
    EXPECT_FALSE(p.handles().isOpen(1));
    EXPECT_FALSE(p.handles().isOpen(2));
}

TEST(ScriptedEvents, HookRunsOncePerCallAndNeverInsideItself)
{
    ScriptedPlatform p;
    int runs = 0;
    p.onEvents = [&] {
        ++runs;
        // The nested call is counted but must not run the hook, or it would recurse without end:
        // two outer and two nested calls give eventCount 4 and runs 2.
        p.events().doEvents();  // a handler that lets events run again
    };
    p.events().doEvents();
    p.events().doEvents();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(p.eventCount, 4);
}

TEST(ScriptedFiles, HookCanFailAnOperationBeforeItHappens)
{
    TempFolder dir;
    ScriptedPlatform p;
    p.beforeFileOp = [](const std::string& op, int handle, std::int64_t position) {
        if (op == "write" && handle == 2 && position == 4)
            throw RunError(err::DiskFull);
    };
    p.handles().createForWriting(2, dir / "out.001");
    p.files().writeAt(2, 1, "abc", 3);
    // Positions start at 1, so abc fills 1 to 3 and this write begins at 4, where the hook throws
    // before the file changes.
    EXPECT_THROW(p.files().writeAt(2, 4, "def", 3), RunError);
    p.handles().close(2);
    EXPECT_EQ(ReadFile(dir / "out.001"), "abc");

    p.handles().openForReading(1, dir / "out.001");
    p.handles().createForWriting(2, dir / "out.002");
    p.allowKernelCopy = false;
    EXPECT_FALSE(p.files().copyAt(1, 1, 2, 1, 3));
}

TEST(ScriptedDisks, CountsGiveExactBytesAndAnswersComeInOrder)
{
    struct {
        DiskCounts counts;
        std::int64_t freeBytes;
        std::int64_t usedBytes;
    } cases[] = {
        {ScriptedPlatform::blankDisk(1457664), 1457664, 0},
        {ScriptedPlatform::blankDisk(1000001), 1000001, 0},
        {ScriptedPlatform::usedDisk(1457152, 512), 1457152, 512},
        {ScriptedPlatform::usedDisk(700, 3), 700, 3},
        {ScriptedPlatform::blankDisk(5000000000), 5000000000, 0},
    };
    // usedDisk(700, 3) comes out exact only with one-byte clusters, as 700 and 3 share no larger
    // divisor; 5000000000 does not fit in 32 bits.
    for (const auto& c : cases) {
        std::int64_t cluster = c.counts.sectorsPerCluster * c.counts.bytesPerSector;
        EXPECT_EQ(c.counts.freeClusters * cluster, c.freeBytes);
        EXPECT_EQ((c.counts.totalClusters - c.counts.freeClusters) * cluster, c.usedBytes);
    }

    ScriptedPlatform p;
    p.diskCounts["/media/a"] = ScriptedPlatform::blankDisk(1024);
    p.diskAnswers["/media/a"] = {ScriptedPlatform::usedDisk(512, 512)};
    EXPECT_EQ(p.folders().queryDisk("/media/a").totalClusters, 2);   // queued answer first
    EXPECT_EQ(p.folders().queryDisk("/media/a").freeClusters, 2);    // then the standing disk
    EXPECT_EQ(p.folders().queryDisk("/media/b").bytesPerSector, 0);  // unknown root: zeros
    // The responder goes ahead of the standing disk, whose 1024 bytes would give 2 clusters here.
    p.diskResponder = [](const std::string&) { return ScriptedPlatform::blankDisk(512); };
    EXPECT_EQ(p.folders().queryDisk("/media/a").freeClusters, 1);
}

}  // namespace
}  // namespace divaro
