#include "ProgressPage.h"

#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <climits>

#include "PieceSizePage.h"
#include "RecombinePage.h"
#include "core/DiskChecks.h"
#include "core/PieceWriter.h"
#include "core/SplitJob.h"
#include "platform/Platform.h"
#include "widgets/FormTable.h"
#include "wizard/Frame.h"
#include "wizard/SplitWorker.h"

ProgressPage::ProgressPage(divaro::Platform& platform, divaro::SplitJob& job, const PieceSizePage& sizes,
                           const RecombinePage& forms, QWidget* parent)
    : Page("picDONE", parent), platform_(platform), job_(job), sizes_(sizes), forms_(forms)
{
    using namespace divaro::form;
    Build(
        this,
        {
            {Kind::Label, "lblDone", 0, 0, 975, 255, QT_TR_NOOP("Please wait..."), lblDone},
            {Kind::Label, "lblStatus", 1080, 0, 2535, 255, QT_TR_NOOP("file x of x"), lblStatus},
            {Kind::Label, "lblDisplay_3", 0, 360, 1575, 215, QT_TR_NOOP("Current file progress:"),
             lblDisplay_3},
            {Kind::Progress, "prgCurrent", 0, 600, 4335, 285, "", prgCurrent},
            {Kind::Label, "lblDisplay_4", 0, 1080, 1455, 210, QT_TR_NOOP("Overall progress:"), lblDisplay_4},
            {Kind::Progress, "prgOverall", 0, 1320, 4335, 285, "", prgOverall},
            {Kind::Label, "lblDisplay_13", 0, 1800, 4335, 735,
             QT_TR_NOOP(
                 "Copy all the files that were made to a single folder on the destination computer and run "
                 "the .BAT file.  Once you have run the .BAT file, you can delete the source files."),
             lblDisplay_13},
        });
    lblDisplay_13->hide();
}

Turn ProgressPage::enter(divaro::SplitJob& job)
{
    const std::int64_t size = platform_.paths().fileLength(job.sourcePath);
    if (size != job.sourceSize) {
        const QString text = tr("The file \"%1\" has changed since it was measured: it was %2 bytes long and "
                                "is now %3 bytes.\rPlease check the new plan.")
                                 .arg(QString::fromStdString(job.sourcePath), QString::number(job.sourceSize),
                                      QString::number(size));
        platform_.dialogs().messageBox(text.toStdString(), divaro::Buttons::Ok, divaro::Icon::Exclamation);
        job.sourceSize = size;
        emit sourceChanged();
        platform_.handles().close(1);
        platform_.handles().openForReading(1, job.sourcePath);
        return Turn::Away;
    }
    emit splitStarted();
    lblDone->setText(tr("Please wait..."));
    lblDisplay_13->hide();
    return Turn::Stay;
}

Turn ProgressPage::entered(divaro::SplitJob& job)
{
    divaro::SplitRequest request = divaro::SplitRequest::From(job);
    request.copyCalls = divaro::CopyCalls::Adaptive;
    request.dosForm = forms_.dosForm();
    request.recovery = forms_.recoveryVolumes(job.pieceCount);
    if (sizes_.directMode()) {
        request.direct = true;
        request.drive = sizes_.driveText().toStdString();
        request.diskRoot = job.diskRoot;
    }
    running_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{running_};
    divaro::RunSplit(platform_, *this, request, &worker_);
    running_ = false;
    lblDisplay_13->show();
    lblDone->setText(tr("Done!"));
    emit splitEnded();
    return Turn::Stay;
}

bool ProgressPage::leave(divaro::SplitJob&)
{
    emit restarting();
    return true;
}

bool ProgressPage::running() const { return running_; }

void ProgressPage::hold(bool held)
{
    if (worker_)
        worker_->hold(held);
}

void ProgressPage::setStatus(const std::string& text)
{
    status_ = QString::fromStdString(text);
    statusDue_ = true;
    showProgress(text.empty());  // in the frame of the bars; the last, empty text at once
}

void ProgressPage::setBusy(bool busy)
{
    if (busy) {
        window()->setCursor(Qt::BusyCursor);
    } else {
        showProgress(true);
        window()->unsetCursor();
    }
}

void ProgressPage::waitForNextDisk(std::int64_t freeBytes, bool atLeast)
{
    showProgress(true);
    divaro::WaitForNextDisk(platform_, sizes_.driveText().toStdString(), freeBytes, atLeast);
}

void ProgressPage::showNow() { showProgress(true); }

void ProgressPage::setBar(divaro::Bar bar, std::int64_t value, std::int64_t maximum)
{
    BarState& state = bar == divaro::Bar::Current ? currentBar_ : overallBar_;
    state.value = value;
    state.maximum = maximum;
    showProgress(false);
}

// A split on a worker thread comes in frames already (the worker's), and each
// ends with showNow; on the window's thread the page keeps the frame itself.
void ProgressPage::showProgress(bool now)
{
    if (!now && worker_)
        return;
    const auto at = std::chrono::steady_clock::now();
    if (!now && at - progressShownAt_ < divaro::ProgressFrame)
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
