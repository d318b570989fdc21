/*
 * Runs the split and shows how far it is. enter first makes sure the source still has the length
 * the plan was made for; entered then builds a request from the job and the two choice pages and
 * hands it to RunSplit with this page as its view. Status, bars and disk waits come back through
 * the view methods, which pass them to progress_ or the platform. worker_ is given to RunSplit by
 * address, and hold and progress_ go by whether it is set.
 */
#include "ProgressPage.h"

#include <QLabel>
#include <QProgressBar>

#include "PieceSizePage.h"
#include "RecombinePage.h"
#include "core/DiskChecks.h"
#include "core/PieceWriter.h"
#include "core/SplitJob.h"
#include "platform/Platform.h"
#include "widgets/FormTable.h"
#include "wizard/SplitWorker.h"

ProgressPage::ProgressPage(divaro::Platform& platform, divaro::SplitJob& job, const PieceSizePage& sizes,
                           const RecombinePage& forms, QWidget* parent)
    : Page("picDONE", parent),
      platform_(platform),
      job_(job),
      sizes_(sizes),
      forms_(forms),
      progress_([this] { return worker_ != nullptr; })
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
    progress_.attach(lblStatus, prgCurrent, prgOverall);
}

Turn ProgressPage::enter(divaro::SplitJob& job)
{
    // The length is read again because the plan in the job rests on sourceSize. If 3000 bytes were
    // measured and 2500 are found, the user is told, 2500 goes into the job and the wizard turns
    // away from this page instead of splitting.
    const std::int64_t size = platform_.paths().fileLength(job.sourcePath);
    if (size != job.sourceSize) {
        const QString text = tr("The file \"%1\" has changed since it was measured: it was %2 bytes long and "
                                "is now %3 bytes.\rPlease check the new plan.")
                                 .arg(QString::fromStdString(job.sourcePath), QString::number(job.sourceSize),
                                      QString::number(size));
        platform_.dialogs().messageBox(text.toStdString(), divaro::Buttons::Ok, divaro::Icon::Exclamation);
        // Stored before sourceChanged, so that its receivers plan with the new length, and the
        // next entry does not report the same change again.
        job.sourceSize = size;
        emit sourceChanged();
        // The path may now name a different file from the one handle 1 was opened on, so it is
        // opened afresh.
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
    // Depends on the piece count, so the plan must be in the job by now.
    request.recovery = forms_.recoveryVolumes(job.pieceCount);
    if (sizes_.directMode()) {
        request.direct = true;
        request.drive = sizes_.driveText().toStdString();
        request.diskRoot = job.diskRoot;
    }
    running_ = true;
    // Clears running_ when RunSplit throws as well; otherwise running() would stay true after a
    // failed split. An exception also skips "Done!" and splitEnded.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{running_};
    divaro::RunSplit(platform_, *this, request, &worker_);
    // Cleared here already, since the guard acts only on return and receivers of splitEnded would
    // still find running() true.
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
    // Without a worker there is nothing to hold, and the call does nothing.
    if (worker_)
        worker_->hold(held);
}

void ProgressPage::setStatus(const std::string& text) { progress_.setStatus(text); }

void ProgressPage::setBusy(bool busy)
{
    if (busy) {
        // Set on the whole window, so the cursor shows outside this page too.
        window()->setCursor(Qt::BusyCursor);
    } else {
        progress_.show(true);
        window()->unsetCursor();
    }
}

void ProgressPage::waitForNextDisk(std::int64_t freeBytes, bool atLeast)
{
    progress_.show(true);
    divaro::WaitForNextDisk(platform_, sizes_.driveText().toStdString(), freeBytes, atLeast);
}

void ProgressPage::showNow() { progress_.show(true); }

void ProgressPage::setBar(divaro::Bar bar, std::int64_t value, std::int64_t maximum)
{
    progress_.setBar(bar, value, maximum);
}
