#pragma once
// Runs the piece writer on a worker thread while the window's thread keeps running
// events, so a write or flush that blocks on a slow disk never freezes the window.
// The writer's questions (Retry, the next disk) and the busy pointer are handled on
// the window's thread, in the writer's order; its status line and bars reach the
// view once a frame. Cancel ends the split on the worker, and RunSplit the program.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "core/PieceWriter.h"
#include "core/SplitView.h"

class QObject;

namespace divaro {

class Platform;

class SplitWorker {
public:
    SplitWorker(Platform& platform, SplitView& view);
    SplitWorker(const SplitWorker&) = delete;
    SplitWorker& operator=(const SplitWorker&) = delete;
    ~SplitWorker();

    // SplitFile on the worker; returns (or throws what SplitFile threw) when it ends.
    void run(const SplitRequest& request);
    // Any file job on the worker, handed the platform as the worker sees it; the
    // view draws what it posts once a frame. Returns or rethrows when it ends.
    void runJob(const std::function<void(Platform& host)>& job);
    // From the worker: the status line and a bar for the next frame.
    void postStatus(const std::string& text);
    void postBar(Bar bar, std::int64_t value, std::int64_t maximum);
    // Runs call on the window's thread and waits for it; its exception comes back.
    void onWindow(const std::function<void()>& call);

    // While held, the writer waits at its next point where events run (the About
    // box is open, as the writer waited inside its event pause on one thread).
    void hold(bool held);

private:
    class Host;      // the platform as the worker sees it
    class Progress;  // the view as the worker sees it

    // Hands the latest status and bars to the view and draws them.
    void showProgress();
    void waitWhileHeld();

    Platform& platform_;
    SplitView& view_;
    QObject* window_ = nullptr;  // lives on the window's thread; runs the posted calls

    std::mutex progressLock_;
    std::string status_;
    bool statusDue_ = false;
    std::int64_t values_[2] = {0, 0};
    std::int64_t maxima_[2] = {0, 0};
    bool barsDue_ = false;

    std::atomic<bool> held_{false};
    std::mutex holdLock_;
    std::condition_variable released_;
};

// SplitFile where the platform wants it: on a worker (the real window) or right
// here; a cancelled split ends the program.
void RunSplit(Platform& platform, SplitView& view, const SplitRequest& request,
              SplitWorker** running = nullptr);

}  // namespace divaro
