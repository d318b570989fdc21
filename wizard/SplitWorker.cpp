/*
 * Runs a split, or another job, on a thread of its own while the calling thread keeps an event
 * loop going, and returns when the job has ended. The job gets a Host in place of the platform,
 * and a split also a Progress in place of the view. Status and bar values are stored under
 * progressLock_ and fetched by a timer; questions, drive calls and the other view calls go through
 * onWindow, which blocks the worker until the window's thread has run them. hold pauses the worker
 * at its next doEvents.
 */
#include "SplitWorker.h"

#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <exception>
#include <thread>

#include "Frame.h"
#include "core/Refused.h"
#include "platform/Platform.h"

namespace divaro {

// The platform as the writer sees it on the worker: the file services, settings
// and the process straight through; the questions and the drives on the window's
// thread; and no event pump of its own (the window's thread runs events all along).
class SplitWorker::Host : public Platform, Dialogs, Disks, Events {
public:
    // Passes itself as the dialogs, disks and events, so the writer's calls to those reach the
    // overrides below, while the other services are the real platform's own.
    Host(SplitWorker& worker, Platform& platform)
        : Platform(platform.handles(), platform.files(), platform.paths(), platform.folders(), *this, *this,
                   platform.settings(), platform.process(), *this),
          worker_(worker),
          platform_(platform)
    {
    }

    Answer messageBox(const std::string& text, Buttons buttons, Icon icon) override
    {
        Answer answer = Answer::Cancel;
        // Capturing the local by reference works because onWindow returns only after the call has
        // run; the same holds for the drive calls below.
        worker_.onWindow([&] { answer = platform_.dialogs().messageBox(text, buttons, icon); });
        return answer;
    }
    void doEvents() override { worker_.waitWhileHeld(); }
    bool fileWorkOnWorker() const override { return false; }  // already on it
    std::vector<Drive> drives() override
    {
        std::vector<Drive> list;
        worker_.onWindow([&] { list = platform_.disks().drives(); });
        return list;
    }
    Drive drive(const std::string& id) override
    {
        Drive found;
        worker_.onWindow([&] { found = platform_.disks().drive(id); });
        return found;
    }
    std::string mountDisk(const std::string& id) override
    {
        std::string mountPoint;
        worker_.onWindow([&] { mountPoint = platform_.disks().mountDisk(id); });
        return mountPoint;
    }
    bool unmountDisk(const std::string& id) override
    {
        bool unmounted = false;
        worker_.onWindow([&] { unmounted = platform_.disks().unmountDisk(id); });
        return unmounted;
    }

private:
    SplitWorker& worker_;
    Platform& platform_;
};

// The view as the writer sees it on the worker: the status line and bars are kept
// for the next frame, the rest runs on the window's thread.
class SplitWorker::Progress : public SplitView {
public:
    Progress(SplitWorker& worker, SplitView& view) : worker_(worker), view_(view) {}

    void setStatus(const std::string& text) override { worker_.postStatus(text); }
    void setBar(Bar bar, std::int64_t value, std::int64_t maximum) override { worker_.postBar(bar, value, maximum); }
    void setBusy(bool busy) override
    {
        worker_.onWindow([&] { view_.setBusy(busy); });
    }
    void waitForNextDisk(std::int64_t freeBytes, bool atLeast) override
    {
        worker_.onWindow([&] { view_.waitForNextDisk(freeBytes, atLeast); });
    }

private:
    SplitWorker& worker_;
    SplitView& view_;
};

SplitWorker::SplitWorker(Platform& platform, SplitView& view) : platform_(platform), view_(view) {}

SplitWorker::~SplitWorker() = default;

void SplitWorker::postStatus(const std::string& text)
{
    std::lock_guard lock(progressLock_);
    status_ = text;
    statusDue_ = true;
}

void SplitWorker::postBar(Bar bar, std::int64_t value, std::int64_t maximum)
{
    const int i = bar == Bar::Current ? 0 : 1;
    std::lock_guard lock(progressLock_);
    // Overwrites what was there: of several values within one frame only the newest reaches the
    // view.
    values_[i] = value;
    maxima_[i] = maximum;
    barsDue_ = true;
}

void SplitWorker::run(const SplitRequest& request)
{
    Progress progress(*this, view_);
    runJob([&](Platform& host) { SplitFile(host, progress, request); });
}

void SplitWorker::runJob(const std::function<void(Platform& host)>& job)
{
    // Belongs to the calling thread, so calls queued to it run there. window_ points to it only
    // while a job runs.
    QObject window;
    window_ = &window;
    Host host(*this, platform_);

    QEventLoop loop;
    QTimer frames;
    frames.setInterval(ProgressFrame);
    QObject::connect(&frames, &QTimer::timeout, &window, [this] { showProgress(); });
    frames.start();

    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            job(host);
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is kept here
            // and thrown again on the calling thread after the join.
            failure = std::current_exception();
        }
        // Queued, because a quit called before loop.exec has started would have no effect and the
        // loop would then never end.
        QMetaObject::invokeMethod(
            &window, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    frames.stop();
    // The worker may have posted values after the last timer tick; they are shown before the job
    // counts as finished.
    showProgress();
    window_ = nullptr;
    if (failure)
        std::rethrow_exception(failure);
}

void SplitWorker::hold(bool held)
{
    {
        // Changed under the lock, so the release cannot fall between the waiter's test and its
        // sleep, where the wake-up would be lost.
        std::lock_guard lock(holdLock_);
        held_ = held;
    }
    if (!held)
        released_.notify_all();
}

void SplitWorker::waitWhileHeld()
{
    // The usual case passes without the lock; a change seen late only moves the pause to a later
    // call.
    if (!held_.load(std::memory_order_relaxed))
        return;
    std::unique_lock lock(holdLock_);
    released_.wait(lock, [this] { return !held_.load(); });
}

void SplitWorker::onWindow(const std::function<void()>& call)
{
    // A blocking call queued to one's own thread would wait for itself forever, so on the window's
    // thread, or with no job running, the call is made directly.
    if (!window_ || QThread::currentThread() == window_->thread()) {
        call();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        window_,
        [&] {
            showProgress();  // what the writer showed before it asks
            try {
                call();
            } catch (...) {
                // Carried back to the worker, since an exception must not pass through Qt's event
                // handling.
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void SplitWorker::showProgress()
{
    std::string status;
    bool statusDue, barsDue;
    std::int64_t values[2], maxima[2];
    {
        // Copied out under the lock and shown after it, so the writer does not wait while the
        // widgets are updated.
        std::lock_guard lock(progressLock_);
        statusDue = statusDue_;
        barsDue = barsDue_;
        if (statusDue)
            status = status_;
        for (int i = 0; i < 2; ++i) {
            values[i] = values_[i];
            maxima[i] = maxima_[i];
        }
        statusDue_ = barsDue_ = false;
    }
    if (!statusDue && !barsDue)
        return;
    if (statusDue)
        view_.setStatus(status);
    if (barsDue) {
        view_.setBar(Bar::Current, values[0], maxima[0]);
        view_.setBar(Bar::Overall, values[1], maxima[1]);
    }
    view_.showNow();
}

namespace {

void RunSplitHere(Platform& platform, SplitView& view, const SplitRequest& request, SplitWorker** running)
{
    if (!platform.events().fileWorkOnWorker()) {
        SplitFile(platform, view, request);
        return;
    }
    SplitWorker worker(platform, view);
    // Declared after the worker and so destroyed before it: the caller's pointer is cleared, also
    // on an exception, while the worker still exists.
    struct Running {
        SplitWorker** slot;
        ~Running()
        {
            if (slot)
                *slot = nullptr;
        }
    } clear{running};
    if (running)
        *running = &worker;
    worker.run(request);
}

}  // namespace

void RunSplit(Platform& platform, SplitView& view, const SplitRequest& request, SplitWorker** running)
{
    try {
        RunSplitHere(platform, view, request, running);
    } catch (const Cancelled&) {
        // By now the worker thread has been joined and the caller's pointer cleared. Exceptions
        // other than Cancelled go on to the caller.
        platform.process().endProgram();
    }
}

}  // namespace divaro
