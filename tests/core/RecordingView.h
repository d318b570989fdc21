#pragma once
// A SplitView that records what the piece writer shows, into a log shared with
// the file operations and events of the scripted platform.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/SplitView.h"

struct RecordingView : divaro::SplitView {
    std::vector<std::string>& log;
    bool direct = false;
    bool dos = false;
    std::vector<std::string> statuses;
    std::vector<std::pair<std::int64_t, std::int64_t>> current;  // value, maximum
    std::vector<std::pair<std::int64_t, std::int64_t>> overall;
    std::vector<bool> busy;
    std::function<void()> onWait;

    explicit RecordingView(std::vector<std::string>& shared) : log(shared) {}

    void setStatus(const std::string& text) override
    {
        statuses.push_back(text);
        log.push_back("status " + text);
    }
    void setBar(divaro::Bar bar, std::int64_t value, std::int64_t maximum) override
    {
        (bar == divaro::Bar::Current ? current : overall).emplace_back(value, maximum);
    }
    void setBusy(bool on) override { busy.push_back(on); }
    bool directToDisk() override { return direct; }
    bool dosForm() override { return dos; }
    void waitForNextDisk() override
    {
        log.push_back("wait");
        if (onWait)
            onWait();
    }
};
