#include "ProgressPage.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <climits>

#include "widgets/FormTable.h"

namespace {
// The writer reports several changes a millisecond; the page shows them at most
// this often.
constexpr auto frame = std::chrono::milliseconds(20);
}  // namespace

ProgressPage::ProgressPage(QWidget* parent) : Page("picDONE", parent)
{
    using namespace divaro::form;
    Build(this,
          {
              {Kind::Label, "lblDone", 0, 0, 975, 255, "Please wait...", lblDone},
              {Kind::Label, "lblStatus", 1080, 0, 2535, 255, "file x of x", lblStatus},
              {Kind::Label, "lblDisplay_3", 0, 360, 1575, 215, "Current file progress:", lblDisplay_3},
              {Kind::Progress, "prgCurrent", 0, 600, 4335, 285, "", prgCurrent},
              {Kind::Label, "lblDisplay_4", 0, 1080, 1455, 210, "Overall progress:", lblDisplay_4},
              {Kind::Progress, "prgOverall", 0, 1320, 4335, 285, "", prgOverall},
              {Kind::Label, "lblDisplay_13", 0, 1800, 4335, 735,
               "Copy all the files that were made to a single folder on the destination computer and run "
               "the .BAT file.  Once you have run the .BAT file, you can delete the source files.",
               lblDisplay_13},
          });
    lblDisplay_13->hide();
}

void ProgressPage::begin()
{
    lblDone->setText("Please wait...");
    lblDisplay_13->hide();
}

void ProgressPage::finish()
{
    lblDisplay_13->show();
    lblDone->setText("Done!");
}

void ProgressPage::setStatus(const QString& text)
{
    status_ = text;
    statusDue_ = true;
    showProgress(text.isEmpty());  // in the frame of the bars; the last, empty text at once
}

void ProgressPage::setBar(divaro::Bar bar, std::int64_t value, std::int64_t maximum)
{
    BarState& state = bar == divaro::Bar::Current ? currentBar_ : overallBar_;
    state.value = value;
    state.maximum = maximum;
    showProgress(false);
}

void ProgressPage::flush() { showProgress(true); }

void ProgressPage::showProgress(bool now)
{
    const auto at = std::chrono::steady_clock::now();
    if (!now && at - progressShownAt_ < frame)
        return;
    progressShownAt_ = at;
    if (statusDue_) {
        lblStatus->setText(status_);
        statusDue_ = false;
    }
    drawBar(currentBar_, prgCurrent);
    drawBar(overallBar_, prgOverall);
}

// A bar's widget hears only of a change it would draw.
void ProgressPage::drawBar(BarState& state, QProgressBar* widget)
{
    const std::int64_t maximum = state.maximum;
    const std::int64_t shown = std::clamp<std::int64_t>(state.value, 0, std::max<std::int64_t>(maximum, 0));
    const std::int64_t drawn = maximum > 0 ? shown * widget->width() / maximum : 0;
    if (drawn == state.drawn)
        return;
    state.drawn = drawn;
    const std::int64_t scale = maximum / INT_MAX + 1;  // QProgressBar counts in int
    widget->setMaximum(int(std::max<std::int64_t>(maximum / scale, 1)));
    widget->setValue(int(shown / scale));
}
