/*
 * Keeps the latest status text and bar values of a running job and passes them to the widgets at a
 * limited rate. setStatus and setBar store their values and then call show, which decides whether
 * to draw. attach must come before any drawing or clearBars, as both use the widgets it stores.
 */
#include "ProgressDisplay.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <climits>

#include "Frame.h"

ProgressDisplay::ProgressDisplay(std::function<bool()> onWorker) : onWorker_(std::move(onWorker)) {}

void ProgressDisplay::attach(QLabel* status, QProgressBar* current, QProgressBar* overall)
{
    status_ = status;
    current_ = current;
    overall_ = overall;
}

void ProgressDisplay::setStatus(const std::string& text)
{
    text_ = QString::fromStdString(text);
    textDue_ = true;
    show(text.empty());
}

void ProgressDisplay::setBar(divaro::Bar bar, std::int64_t value, std::int64_t maximum)
{
    BarState& state = bar == divaro::Bar::Current ? currentBar_ : overallBar_;
    state.value = value;
    state.maximum = maximum;
    show(false);
}

void ProgressDisplay::show(bool now)
{
    if (!now && onWorker_())
        return;
    const auto at = std::chrono::steady_clock::now();
    if (!now && at - shownAt_ < divaro::ProgressFrame)
        return;
    shownAt_ = at;
    if (textDue_) {
        status_->setText(text_);
        textDue_ = false;
    }
    draw(currentBar_, current_);
    draw(overallBar_, overall_);
}

void ProgressDisplay::clearBars()
{
    // The fresh state has drawn at -1, which no computed width equals, so the next draw updates
    // the widget even at zero.
    currentBar_ = overallBar_ = BarState{};
    current_->setValue(0);
    overall_->setValue(0);
}

void ProgressDisplay::draw(BarState& state, QProgressBar* widget)
{
    const std::int64_t maximum = state.maximum;
    const std::int64_t shown = std::clamp<std::int64_t>(state.value, 0, std::max<std::int64_t>(maximum, 0));
    // On a bar 300 pixels wide, 50 of 1000 gives 15 and 51 gives 15 again, so the second leaves
    // the widget alone.
    const std::int64_t drawn = maximum > 0 ? shown * widget->width() / maximum : 0;
    if (drawn == state.drawn)
        return;
    state.drawn = drawn;
    // A maximum of 5000000000 gives scale 3 and a range up to 1666666666. The range is at least 1,
    // since a QProgressBar from 0 to 0 shows a busy indicator.
    const std::int64_t scale = maximum / INT_MAX + 1;  // QProgressBar counts in int
    widget->setMaximum(int(std::max<std::int64_t>(maximum / scale, 1)));
    widget->setValue(int(shown / scale));
}
