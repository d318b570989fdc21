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
#include "platform/ChangeRules.h"
#include "platform/DriveList.h"

void frmMain::setStatus(const std::string& text) { lblStatus->setText(QString::fromStdString(text)); }

// The writer moves the bars four times a chunk. The widgets hear only of changes
// they would draw, and of those no more than one a frame, except reaching empty
// or full, which always shows at once.
void frmMain::setBar(divaro::Bar bar, std::int64_t value, std::int64_t maximum)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto frame = std::chrono::milliseconds(20);
    BarState& state = bar == divaro::Bar::Current ? currentBar_ : overallBar_;
    QProgressBar* widget = bar == divaro::Bar::Current ? prgCurrent : prgOverall;
    state.value = value;
    state.maximum = maximum;
    const std::int64_t shown = std::clamp<std::int64_t>(value, 0, std::max<std::int64_t>(maximum, 0));
    const std::int64_t drawn = maximum > 0 ? shown * widget->width() / maximum : 0;
    if (drawn == state.drawn)
        return;
    const auto now = Clock::now();
    const bool edge = shown == 0 || shown == maximum;
    if (!edge && now - state.handed < frame)
        return;
    state.drawn = drawn;
    state.handed = now;
    const std::int64_t scale = maximum / INT_MAX + 1;  // QProgressBar counts in int
    widget->setMaximum(int(std::max<std::int64_t>(maximum / scale, 1)));
    widget->setValue(int(shown / scale));
}

void frmMain::setBusy(bool busy)
{
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

bool frmMain::directToDisk() { return optDirect->isChecked(); }

bool frmMain::dosForm() { return optDOS->isChecked(); }

void frmMain::waitForNextDisk() { divaro::WaitForNextDisk(platform_, driveText(), job_.pieceSize); }

std::string frmMain::driveText() { return drvDirect->driveText().toStdString(); }

void frmMain::setOutputNameText(const std::string& text)
{
    divaro::setText(txtFTSScript, QString::fromStdString(text));
}

void frmMain::setSizeText(const std::string& text) { divaro::setText(txtExact, QString::fromStdString(text)); }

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
