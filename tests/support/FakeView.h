#pragma once
// The SplitView of tests. Recording (given a log): every status, bar value, busy
// change and progress step is kept, and the statuses and next-disk waits also go
// into the log, which a test shares with the scripted platform's file operations.
// Quiet (no log): nothing is kept. In both, onWait runs at each next-disk step.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/SplitView.h"

struct FakeView : divaro::SplitView {
    std::vector<std::string>* log = nullptr;
    std::vector<std::string> statuses;
    std::vector<std::pair<std::int64_t, std::int64_t>> current;  // value, maximum
    std::vector<std::pair<std::int64_t, std::int64_t>> overall;
    std::vector<bool> busy;
    std::vector<divaro::SplitProgress> progress;
    int waits = 0;
    std::vector<std::pair<std::int64_t, bool>> rooms;  // what each next disk was to offer: bytes, at least
    std::function<void()> onWait;

    FakeView() = default;
    explicit FakeView(std::vector<std::string>& shared) : log(&shared) {}

    void setStatus(const std::string& text) override
    {
        if (!log)
            return;
        statuses.push_back(text);
        log->push_back("status " + text);
    }
    void setBar(divaro::Bar bar, std::int64_t value, std::int64_t maximum) override
    {
        if (log)
            (bar == divaro::Bar::Current ? current : overall).emplace_back(value, maximum);
    }
    void setBusy(bool on) override
    {
        if (log)
            busy.push_back(on);
    }
    void setProgress(const divaro::SplitProgress& step) override
    {
        if (log)
            progress.push_back(step);
    }
    void waitForNextDisk(std::int64_t freeBytes, bool atLeast) override
    {
        ++waits;
        rooms.push_back({freeBytes, atLeast});
        if (log)
            log->push_back("wait");
        if (onWait)
            onWait();
    }
};
