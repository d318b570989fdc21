#pragma once
// The status line and the two bars of a split or a join under way. The writer
// reports several changes a millisecond: they reach the widgets at most once a
// frame unless shown now, and what is held back goes with the next frame.

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "core/SplitView.h"

class QLabel;
class QProgressBar;

class ProgressDisplay {
public:
    // onWorker: the work runs on the worker, whose frames come already (each ends
    // with a show now), so only "now" reaches the widgets.
    explicit ProgressDisplay(std::function<bool()> onWorker);

    void attach(QLabel* status, QProgressBar* current, QProgressBar* overall);
    // In the frame of the bars; the last, empty text at once.
    void setStatus(const std::string& text);
    void setBar(divaro::Bar bar, std::int64_t value, std::int64_t maximum);
    void show(bool now);
    // Both bars back at nothing, for another run.
    void clearBars();

private:
    struct BarState {
        std::int64_t value = 0, maximum = 0, drawn = -1;
    };
    // A bar's widget hears only of a change it would draw.
    static void draw(BarState& state, QProgressBar* widget);

    std::function<bool()> onWorker_;
    QLabel* status_ = nullptr;
    QProgressBar *current_ = nullptr, *overall_ = nullptr;
    BarState currentBar_, overallBar_;
    QString text_;
    bool textDue_ = false;
    std::chrono::steady_clock::time_point shownAt_;
};
