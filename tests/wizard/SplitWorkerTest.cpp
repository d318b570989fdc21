// The split on a worker thread: the file work runs there, every question, the
// busy pointer and every change the view sees run on the window's thread.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <mutex>
#include <thread>

#include "core/BatchWriter.h"
#include "core/OutputNaming.h"
#include "core/PiecePlan.h"
#include "core/PieceWriter.h"
#include "core/Refused.h"
#include "tests/support/MainWindow.h"
#include "tests/support/Scratch.h"
#include "tests/support/ScriptedPlatform.h"
#include "tests/support/TestApp.h"
#include "widgets/QtPlatform.h"
#include "wizard/SplitWorker.h"

using namespace divaro;

namespace {

// A view that notes on which thread each call came.
struct ThreadView : SplitView {
    // Read when the view is built, which the fixture does on the thread that runs the test, so
    // that thread counts as the window's.
    std::thread::id window = std::this_thread::get_id();
    std::vector<std::string> offThread;  // calls that came from another thread
    std::vector<std::string> statuses;
    std::pair<std::int64_t, std::int64_t> overall{0, 0};
    std::vector<bool> busy;
    int waits = 0;
    int draws = 0;
    // Runs inside waitForNextDisk after the wait is counted, so a hook reading waits sees 1 during
    // the first wait.
    std::function<void()> onWait;

    void note(const char* call)
    {
        if (std::this_thread::get_id() != window)
            offThread.push_back(call);
    }
    void setStatus(const std::string& text) override
    {
        note("setStatus");
        statuses.push_back(text);
    }
    void setBar(Bar bar, std::int64_t value, std::int64_t maximum) override
    {
        note("setBar");
        // Keeps the last pair alone, which is what a test needs to check where the overall bar
        // ended.
        if (bar == Bar::Overall)
            overall = {value, maximum};
    }
    void setBusy(bool on) override
    {
        note("setBusy");
        busy.push_back(on);
    }
    void waitForNextDisk(std::int64_t, bool) override
    {
        note("waitForNextDisk");
        ++waits;
        if (onWait)
            onWait();
    }
    void showNow() override
    {
        note("showNow");
        ++draws;
    }
};

// A source of 250000 bytes with pieces of 100000 gives three pieces, the last of 50000 bytes. That
// is the smallest set with a middle piece to fail on and two changes of disk.
struct WorkerSplit : ::testing::Test {
    TempFolder folder;
    ScriptedPlatform platform;
    ThreadView view;
    SplitRequest request;
    std::string source = EveryByte(250000);
    // Guards fileThreads: the hook adds to it from whichever thread does the file work, while the
    // test reads it from its own.
    std::mutex lock;
    std::vector<std::thread::id> fileThreads;

    void SetUp() override
    {
        TestApp();
        request.sourcePath = folder / "big.iso";
        WriteFile(request.sourcePath, source);
        request.outputBase = MakeOutputBase(folder / "big.iso");
        SplitJob job;
        job.sourceSize = static_cast<std::int64_t>(source.size());
        ComputePiecePlan(job, 100000);
        request.pieceSize = job.pieceSize;
        request.pieceCount = job.pieceCount;
        request.lastPieceSize = job.lastPieceSize;
        request.copyCalls = CopyCalls::Adaptive;
        // A test that sets its own beforeFileOp replaces this hook, and must note the threads
        // itself if it calls fileWorkOffThisThread.
        platform.beforeFileOp = [this](const std::string&, int, std::int64_t) {
            std::lock_guard guard(lock);
            fileThreads.push_back(std::this_thread::get_id());
        };
    }
    // Reads the pieces in number order, so equality with source shows that no byte was lost,
    // doubled or misplaced, even after a retry.
    std::string joined() const
    {
        std::string all;
        for (std::int64_t n = 1; n <= request.pieceCount; ++n)
            all += ReadFile(PieceFileName(request.outputBase, n));
        return all;
    }
    bool fileWorkOffThisThread()
    {
        std::lock_guard guard(lock);
        // none_of holds for an empty list, so without the first condition a run whose file work
        // was never noted would pass.
        return !fileThreads.empty() && std::none_of(fileThreads.begin(), fileThreads.end(),
                                                    [&](auto id) { return id == view.window; });
    }
};

TEST_F(WorkerSplit, FilesOnTheWorkerQuestionsAndViewOnTheWindowsThread)
{
    request.direct = true;
    int failures = 0;
    platform.beforeFileOp = [&](const std::string& op, int handle, std::int64_t) {
        {
            std::lock_guard guard(lock);
            fileThreads.push_back(std::this_thread::get_id());
        }
        // The counter moves only on creates of handle 2, since the tests before it cut the
        // condition short. Piece 1 sees 0 and passes, piece 2 sees 1 and throws, and the retry
        // sees 2 and passes.
        if (op == "create" && handle == 2 && failures++ == 1)
            throw RunError(err::DiskNotReady);  // piece 2 cannot be created the first time
    };
    std::vector<std::thread::id> askedOn;
    // Runs on the thread that asks, so the id noted here is the one the question came up on.
    platform.responder = [&](const MessageRecord&) {
        askedOn.push_back(std::this_thread::get_id());
        return Answer::Retry;
    };

    SplitWorker worker(platform, view);
    worker.run(request);

    EXPECT_EQ(joined(), source);
    EXPECT_EQ(ReadFile(BatchFileName(request.outputBase)),
              RecombineBatchText(request.outputBase, request.sourcePath, 3, false));
    EXPECT_TRUE(fileWorkOffThisThread());
    // Comparing with a list of one checks two things at once: the question came on the window's
    // thread, and the retry did not lead to a second one.
    EXPECT_EQ(askedOn, std::vector<std::thread::id>{view.window});
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(view.offThread.empty()) << view.offThread.front();
    EXPECT_EQ(view.waits, 2) << "the next disk after pieces 1 and 2";
    EXPECT_EQ(view.busy, (std::vector<bool>{true, false}));
    ASSERT_FALSE(view.statuses.empty());
    EXPECT_EQ(view.statuses.back(), "") << "the end empties the status line";
    EXPECT_EQ(view.overall.first, view.overall.second) << "the bars end full";
    EXPECT_GT(view.draws, 0);
}

TEST_F(WorkerSplit, CancelInAQuestionEndsTheRunWithoutABatchFile)
{
    platform.beforeFileOp = [&](const std::string& op, int handle, std::int64_t position) {
        // Position 1 is where the writing of a piece starts, for piece 1 as well, so the file's
        // existence is what tells piece 2 apart in the first run. Both names are accepted because
        // either operation may carry the bytes.
        if ((op == "copy" || op == "write") && handle == 2 && position == 1 &&
            std::filesystem::exists(PieceFileName(request.outputBase, 2)))
            throw RunError(err::DiskNotReady);
    };
    platform.answers = {Answer::Cancel};
    EXPECT_THROW(SplitWorker(platform, view).run(request), Cancelled);
    EXPECT_FALSE(platform.ended) << "the worker's split stops; the program goes on";
    platform.answers = {Answer::Cancel};
    // The same answer ends differently here: RunSplit lets ProgramEnded out. endCount covers both
    // runs, so a value of 1 also shows that the worker's own run ended nothing.
    EXPECT_THROW(RunSplit(platform, view, request), ProgramEnded);  // the window's end
    EXPECT_EQ(platform.endCount, 1);
    EXPECT_EQ(ReadFile(PieceFileName(request.outputBase, 1)), source.substr(0, 100000));
    // The hook throws before the first byte of piece 2 is written, so nothing can be read back
    // from it.
    EXPECT_EQ(ReadFile(PieceFileName(request.outputBase, 2)), "");
    EXPECT_FALSE(std::filesystem::exists(BatchFileName(request.outputBase)));
}

TEST_F(WorkerSplit, AFailureBeforeTheFirstPieceReachesTheCaller)
{
    request.sourcePath = folder / "gone.iso";
    SplitWorker worker(platform, view);
    // Caught by hand because the error's number has to survive the way from the worker to the
    // caller, and EXPECT_THROW would check the type alone.
    try {
        worker.run(request);
        FAIL() << "no error";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), err::FileNotFound);
    }
    // Busy must be switched off on the failing path too, or the window would keep its busy
    // pointer.
    EXPECT_EQ(view.busy, (std::vector<bool>{true, false}));
}

TEST_F(WorkerSplit, AHeldWriterWaitsAtItsNextEventPoint)
{
    request.direct = true;
    SplitWorker worker(platform, view);
    // Starts as true so that the test fails if the timer never fires and the file is never looked
    // for.
    bool secondWhileHeld = true;
    view.onWait = [&] {
        // Only the wait after piece 1 holds the writer; the one after piece 2 passes straight
        // through.
        if (view.waits != 1)
            return;
        worker.hold(true);  // the About box opens while the first disk is changed
        // The timer can fire only if run keeps handling events on this thread while the writer is
        // held. It looks for piece 2 before letting go, and without the release the run could not
        // finish.
        QTimer::singleShot(100, [&] {
            secondWhileHeld = std::filesystem::exists(PieceFileName(request.outputBase, 2));
            worker.hold(false);
        });
    };
    worker.run(request);
    EXPECT_FALSE(secondWhileHeld) << "piece 2 was begun while the writer was held";
    EXPECT_EQ(joined(), source);
}

class WizardOnItsWorker : public ::testing::Test, public MainWindow {};

TEST_F(WizardOnItsWorker, FinishSplitsOffTheWindowsThreadAndAsksOnIt)
{
    platform.onWorker = true;
    const std::string source = makeSource("x.zip", 3000000);
    const std::thread::id windowThread = std::this_thread::get_id();
    std::mutex lock;
    bool copiedHere = false;
    int creates = 0;
    platform.beforeFileOp = [&](const std::string& op, int handle, std::int64_t) {
        std::lock_guard guard(lock);
        if (op == "copy" || op == "read" || op == "write")
            copiedHere = copiedHere || std::this_thread::get_id() == windowThread;
        // Here piece 2 is the third create on handle 2, so the third throws and the retry, the
        // fourth, goes through.
        if (op == "create" && handle == 2 && ++creates == 3)
            throw RunError(err::DiskNotReady);  // piece 2, the first time
    };
    std::vector<std::thread::id> askedOn;
    start();
    toSummary(source);
    // Set after the walk to the summary, so that only questions asked by the split itself reach
    // these checks.
    platform.responder = [&](const MessageRecord& message) {
        askedOn.push_back(std::this_thread::get_id());
        EXPECT_EQ(message.buttons, Buttons::RetryCancel);
        EXPECT_FALSE(button("cmdNext")->isEnabled()) << "Next stays disabled while the writer asks";
        return Answer::Retry;
    };
    // The click returns once the split is over, questions included, so the checks below see the
    // finished state.
    click("cmdNext");  // Finish

    EXPECT_FALSE(copiedHere) << "the copy ran on the window's thread";
    EXPECT_EQ(askedOn, std::vector<std::thread::id>{windowThread});
    EXPECT_EQ(label("lblDone")->text(), "Done!");
    EXPECT_EQ(label("lblStatus")->text(), "");
    const auto* overall = get<QProgressBar>("prgOverall");
    EXPECT_EQ(overall->value(), overall->maximum());
    EXPECT_EQ(ReadFile(path("x.001")) + ReadFile(path("x.002")) + ReadFile(path("x.003")), ReadFile(source));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(path("x.BAT"))));
    EXPECT_FALSE(window->splitRunning());
}

// The real platform: its message box comes up over the window while the worker waits.
class FailingOnce : public QtPlatform {
public:
    explicit FailingOnce(std::string commandLine) : QtPlatform(std::move(commandLine))
    {
        // Done in the body because files_ does not exist yet while the base class is being
        // constructed.
        use(files_, files_);
    }

private:
    struct : PosixFiles {
        int creates = 0;
        void createForWriting(int handle, const std::string& path) override
        {
            // Counts creates on handle 2 alone: piece 1 is the first, piece 2 the second and
            // fails, and the retry is the third.
            if (handle == 2 && ++creates == 2)
                throw RunError(err::DiskNotReady);
            PosixFiles::createForWriting(handle, path);
        }
    } files_;
};

TEST_F(WorkerSplit, TheRealMessageBoxAsksOnTheWindowsThreadAndRetryGoesOn)
{
    FailingOnce real("");
    ASSERT_TRUE(real.events().fileWorkOnWorker());
    int boxes = 0;
    std::thread::id shownOn;
    QTimer retry;
    retry.setInterval(5);
    // The box runs an event loop of its own, in which this timer goes on ticking. Nobody else
    // would press Retry, so without it the test would hang.
    QObject::connect(&retry, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // A box that was answered but not yet deleted is hidden, and must not be counted
            // twice.
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                ++boxes;
                shownOn = std::this_thread::get_id();
                box->button(QMessageBox::Retry)->click();
            }
        }
    });
    retry.start();
    RunSplit(real, view, request);
    retry.stop();

    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(shownOn, view.window);
    EXPECT_EQ(joined(), source);
    EXPECT_TRUE(view.offThread.empty());
    EXPECT_EQ(view.statuses.back(), "");
}

}  // namespace
