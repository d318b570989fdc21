#pragma once
// Step 6: the split under way, with a status line and two bars, then Done.

#include <chrono>
#include <cstdint>

#include "Page.h"
#include "core/SplitView.h"

class QLabel;
class QProgressBar;

class ProgressPage : public Page {
    Q_OBJECT
public:
    explicit ProgressPage(QWidget* parent);

    void begin();   // "Please wait...", the closing advice hidden
    void finish();  // "Done!" and the advice

    // The writer's reports. They reach the widgets at most once a frame unless
    // flushed; what is held back goes with the next frame.
    void setStatus(const QString& text);
    void setBar(divaro::Bar bar, std::int64_t value, std::int64_t maximum);
    void flush();

private:
    struct BarState {
        std::int64_t value = 0;
        std::int64_t maximum = 0;
        std::int64_t drawn = -1;
    };
    void showProgress(bool now);
    void drawBar(BarState& state, QProgressBar* widget);

    BarState currentBar_, overallBar_;
    QString status_;
    bool statusDue_ = false;
    std::chrono::steady_clock::time_point progressShownAt_;

    QLabel *lblDone = nullptr, *lblStatus = nullptr, *lblDisplay_3 = nullptr, *lblDisplay_4 = nullptr,
           *lblDisplay_13 = nullptr;
    QProgressBar *prgCurrent = nullptr, *prgOverall = nullptr;
};
