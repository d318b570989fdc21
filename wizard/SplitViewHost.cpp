// What the piece writer and the first-disk preparation need of the window, and
// the buttons while the About box is open.

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <chrono>
#include <climits>

#include "core/DiskChecks.h"
#include "frmMain.h"
#include "widgets/ChangeRules.h"
#include "widgets/DriveList.h"
#include "widgets/ScreenPlatform.h"

namespace {
// The writer reports several changes a millisecond; the page shows them at most
// this often.
constexpr auto frame = std::chrono::milliseconds(20);
}  // namespace

void frmMain::setStatus(const std::string& text)
{
    status_ = QString::fromStdString(text);
    statusDue_ = true;
    showProgress(true);
}

void frmMain::setBar(divaro::Bar bar, std::int64_t value, std::int64_t maximum)
{
    BarState& state = bar == divaro::Bar::Current ? currentBar_ : overallBar_;
    state.value = value;
    state.maximum = maximum;
    showProgress(false);
}

// Hands the status line and the bars to their widgets, at most once a frame
// unless now. What is held back goes with the next frame, before the next-disk
// question and at the end of the run.
void frmMain::showProgress(bool now)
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
void frmMain::drawBar(BarState& state, QProgressBar* widget)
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

void frmMain::setBusy(bool busy)
{
    if (busy) {
        setCursor(Qt::BusyCursor);
    } else {
        showProgress(true);
        unsetCursor();
    }
}

bool frmMain::directToDisk() { return optDirect->isChecked(); }

bool frmMain::dosForm() { return optDOS->isChecked(); }

void frmMain::waitForNextDisk()
{
    showProgress(true);
    divaro::WaitForNextDisk(platform_, driveText(), job_.pieceSize);
}

std::string frmMain::driveText() { return drvDirect->driveText().toStdString(); }

void frmMain::setOutputNameText(const std::string& text)
{
    divaro::setText(txtFTSScript, QString::fromStdString(text));
}

void frmMain::setSizeText(const std::string& text)
{
    divaro::setText(txtExact, QString::fromStdString(text));
}

void frmMain::next() { cmdNext_Click(); }

void frmMain::back() { cmdBack_Click(); }

void frmMain::showDirectDisplay() { optDirect_Click(); }

void frmMain::aboutOpened()
{
    for (QPushButton* b : {cmdBack, cmdNext, cmdCancel, cmdAbout})
        b->setEnabled(false);
}

void frmMain::aboutClosed()
{
    cmdCancel->setEnabled(true);
    cmdAbout->setEnabled(true);
    if (!splitRunning_) {
        cmdBack->setEnabled(true);
        cmdNext->setEnabled(true);
    }
}
