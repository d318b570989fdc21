// What the piece writer and the first-disk preparation need of the window, and
// the buttons while the About box is open.

#include <QPushButton>

#include "SplitWorker.h"
#include "core/DiskChecks.h"
#include "frmMain.h"
#include "pages/OutputNamePage.h"
#include "pages/PieceSizePage.h"
#include "pages/ProgressPage.h"
#include "pages/RecombinePage.h"
#include "widgets/ScreenPlatform.h"

void frmMain::setStatus(const std::string& text) { picDONE->setStatus(QString::fromStdString(text)); }

void frmMain::setBar(divaro::Bar bar, std::int64_t value, std::int64_t maximum)
{
    picDONE->setBar(bar, value, maximum);
}

void frmMain::showNow() { picDONE->flush(); }

void frmMain::setBusy(bool busy)
{
    if (busy) {
        setCursor(Qt::BusyCursor);
    } else {
        // The page is flushed first, so the pointer goes back to normal only after what the page
        // still holds has been handled.
        picDONE->flush();
        unsetCursor();
    }
}

void frmMain::waitForNextDisk()
{
    picDONE->flush();
    divaro::WaitForNextDisk(platform_, driveText(), job_.pieceSize);
}

std::string frmMain::driveText() { return picFTSOptions->driveText().toStdString(); }

void frmMain::setOutputNameText(const std::string& text)
{
    picFTSScript->setOutputName(QString::fromStdString(text));
}

void frmMain::setSizeText(const std::string& text)
{
    picFTSOptions->setSizeText(QString::fromStdString(text));
}

void frmMain::next() { cmdNext_Click(); }

void frmMain::back() { cmdBack_Click(); }

void frmMain::showDirectDisplay() { picFTSOptions->optDirect_Click(); }

void frmMain::aboutOpened()
{
    for (QPushButton* b : {cmdBack, cmdNext, cmdCancel, cmdAbout})
        b->setEnabled(false);
    // Null when no split runs on a worker. Holding does not stop the writer at once; it pauses
    // when it next calls doEvents.
    if (splitWorker_)
        splitWorker_->hold(true);
}

void frmMain::aboutClosed()
{
    // The writer is released before the buttons are looked at, as its pause must end whether or
    // not Back and Next come back.
    if (splitWorker_)
        splitWorker_->hold(false);
    cmdCancel->setEnabled(true);
    cmdAbout->setEnabled(true);
    // Cancel and About return in either case, while Back and Next stay disabled during a split
    // because the job is still in use.
    if (!splitRunning_) {
        cmdBack->setEnabled(true);
        cmdNext->setEnabled(true);
    }
}
