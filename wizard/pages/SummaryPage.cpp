/*
 * Shows what the split will produce, and takes the lock on the output base before anything is
 * written. The work is divided between two calls: enter() locks, checks for existing output, asks
 * about replacing it and fills the page, while entered() runs once the page shows, reports a
 * failure held over from enter() and probes the output folder. locked_ records whether this page
 * holds a lock, and the ways out to an earlier page release it through unlock(). The batch form
 * and recovery volumes come from the recombine page, direct mode and its drive from the size page.
 */
#include "SummaryPage.h"

#include <QLabel>
#include <QLineEdit>

#include <filesystem>
#include <utility>
#include "RecombinePage.h"
#include "PieceSizePage.h"
#include "core/DiskChecks.h"
#include "core/OutputLock.h"
#include "core/OutputNaming.h"

#include "core/PieceWriter.h"
#include "core/SafetyChecks.h"
#include "core/SplitJob.h"
#include "core/SplitPreparation.h"
#include "core/recovery/Par2Format.h"
#include "platform/Platform.h"
#include "widgets/ChangeRules.h"
#include "widgets/FormTable.h"

SummaryPage::SummaryPage(divaro::Platform& platform, const RecombinePage& forms, const PieceSizePage& sizes,
                         QWidget* parent)
    : Page("picFinish", parent), platform_(platform), forms_(forms), sizes_(sizes)
{
    using namespace divaro::form;
    Build(
        this,
        {
            {Kind::Label, "lblDisplay_5", 0, 0, 4335, 615,
             QT_TR_NOOP(
                 "Make sure everything is right.  If it isn't click on Back to make any changes, you cannot "
                 "make any changes here.  If everything is okay, click on Finish."),
             lblDisplay_5},
            {Kind::Label, "lblDisplay_6", 0, 720, 1335, 255, QT_TR_NOOP("File to split:"), lblDisplay_6},
            {Kind::ReadOnly, "lblFinishFTS", 0, 960, 4335, 285, "", lblFinishFTS},
            {Kind::Number, "lblFinishNumbFiles", 0, 1320, 900, 255, "", lblFinishNumbFiles},
            {Kind::Label, "lblDisplay_24", 960, 1350, 1335, 255, QT_TR_NOOP("files will be made."),
             lblDisplay_24},
            {Kind::Number, "lblFinishNum_1", 0, 1680, 900, 255, "", lblFinishNum_1},
            {Kind::Label, "lblDisplay_23", 960, 1710, 855, 255, QT_TR_NOOP("file(s) will be"), lblDisplay_23},
            {Kind::Number, "lblFinishAllsize", 1845, 1680, 1335, 255, "", lblFinishAllsize},
            {Kind::Label, "lblDisplay_22", 3240, 1710, 495, 255, QT_TR_NOOP("bytes."), lblDisplay_22},
            {Kind::Label, "lblDisplay_21", 240, 2070, 1620, 255, QT_TR_NOOP("And the last file will be"),
             lblDisplay_21},
            {Kind::Number, "lblFinishLastSize", 1845, 2040, 1335, 255, "", lblFinishLastSize},
            {Kind::Label, "lblDisplay_0", 3240, 2070, 615, 255, QT_TR_NOOP("bytes."), lblDisplay_0},
            {Kind::Label, "lblDisplay_2", 0, 2400, 2055, 255, QT_TR_NOOP("The files will be named:"),
             lblDisplay_2},
            {Kind::ReadOnly, "lblFinishName", 0, 2640, 4335, 285, "", lblFinishName},
            {Kind::Label, "lblFinishRecovery", 0, 3000, 4335, 495, "", lblFinishRecovery},
        });
    for (QLineEdit* box : {lblFinishName, lblFinishFTS})
        box->resize(box->width(), Px(255));  // loading the form makes the boxes lower
    lblDisplay_6->setBuddy(lblFinishFTS);
    lblDisplay_2->setBuddy(lblFinishName);
}

void SummaryPage::fill(const divaro::SplitJob& job)
{
    divaro::setText(lblFinishFTS, QString::fromStdString(job.sourcePath));
    lblFinishNumbFiles->setText(QString::number(job.pieceCount));
    lblFinishAllsize->setText(QString::number(job.pieceSize));
    lblFinishLastSize->setText(QString::number(job.lastPieceSize));
    // When the last piece is as large as the others, its row is hidden and it is counted with
    // them. With 1000-byte pieces, 2500 bytes read as 2 files of 1000 and a last one of 500; 2000
    // bytes read as just 2 files of 1000.
    const bool lastIsFull = job.lastPieceSize == job.pieceSize;
    for (QWidget* w : std::initializer_list<QWidget*>{lblDisplay_21, lblFinishLastSize, lblDisplay_0})
        w->setVisible(!lastIsFull);
    lblFinishNum_1->setText(QString::number(lastIsFull ? job.pieceCount : job.pieceCount - 1));
    divaro::setText(lblFinishName, QString::fromStdString(divaro::PatternName(job.outputBase)));
    const std::int64_t volumes = forms_.recoveryVolumes(job.pieceCount);
    lblFinishRecovery->setVisible(volumes > 0);
    // Returning here keeps the name building below from being asked for volume -1.
    if (volumes == 0)
        return;
    const auto shown = [](const std::string& path) {
        return QString::fromStdString(std::filesystem::path(path).filename().string());
    };
    const QString index = shown(divaro::recovery::IndexFileName(job.outputBase));
    const QString first = shown(divaro::recovery::VolumeFileName(job.outputBase, 0, 1, volumes, 1));
    // Volumes are numbered from 0, so with three of them the first is 0 and the last is 2. With a
    // single volume both names are the same, and the shorter text names it once.
    const QString last = shown(divaro::recovery::VolumeFileName(job.outputBase, volumes - 1, 1, volumes, 1));
    lblFinishRecovery->setText(
        volumes == 1 ? tr("Recovery data: %1 and %2, on 1 more disk.").arg(index, first)
                     : tr("Recovery data: %1 and %2 to %3, on %4 more disks.")
                           .arg(index, first, last, QString::number(volumes)));
}

void SummaryPage::unlock()
{
    // An empty locked_ means no lock is held, so extra calls do nothing. The exchange clears the
    // member before unlockBase runs, so the same base is not released twice.
    if (!locked_.empty())
        platform_.folders().unlockBase(std::exchange(locked_, std::string()));
}

Turn SummaryPage::enter(divaro::SplitJob& job)
{
    // A lock left from an earlier visit goes first. The output name may have changed since, and
    // overwriting locked_ would lose track of the old base.
    unlock();
    try {
        divaro::LockOutputBase(platform_, job.outputBase);
        // Recorded only after the lock succeeded. When another run holds the base, locked_ stays
        // empty and a later unlock() cannot release that run's lock.
        locked_ = job.outputBase;
    } catch (const divaro::BaseTaken& taken) {
        platform_.dialogs().messageBox(taken.what(), divaro::Buttons::Ok, divaro::Icon::Exclamation);
        return Turn::Away;
    }
    divaro::SplitRequest request = divaro::SplitRequest::From(job);
    request.dosForm = forms_.dosForm();
    // This is the number of recovery volumes, not the number of lost disks the user typed.
    request.recovery = forms_.recoveryVolumes(job.pieceCount);
    divaro::ExistingOutput existing;
    // Drops a failure from an earlier visit, so entered() reports only what this check finds.
    outputFault_ = nullptr;
    try {
        existing = divaro::CheckOutput(platform_, request);
    } catch (const std::exception&) {
        outputFault_ = std::current_exception();  // reported once the summary shows
    }
    // After a failed check existing holds no result, so the question is skipped and the page is
    // shown for entered() to raise the failure.
    if (!outputFault_ && existing.count != 0 &&
        platform_.dialogs().messageBox(divaro::ReplaceQuestion(existing), divaro::Buttons::YesNo,
                                       divaro::Icon::Exclamation) != divaro::Answer::Yes) {
        // The base is released on either way out. The launch ends only if there was a command line
        // and the split mode is not Custom; otherwise the wizard moves away from this page.
        unlock();
        return !platform_.process().commandLine().empty() && job.splitMode != divaro::SplitMode::Custom
                   ? Turn::End
                   : Turn::Away;
    }
    // Reached only once no early return is left, so a taken base or a No leaves the handles as
    // they were.
    platform_.handles().closeAll();
    fill(job);
    return Turn::Stay;
}

Turn SummaryPage::entered(divaro::SplitJob& job)
{
    // The exchange empties outputFault_ before throwing, so the same failure is not raised a
    // second time.
    if (outputFault_)
        std::rethrow_exception(std::exchange(outputFault_, nullptr));
    // A local copy, so that pointing the probe at the current disk leaves job.outputBase
    // unchanged.
    std::string base = job.outputBase;
    if (sizes_.directMode()) {
        // The probe goes to the disk, never into an empty mount folder.
        const std::string drive = sizes_.driveText().toStdString();
        // The loop ends when the path resolves and the drive reports a mount point. A RunError and
        // an empty mount point both lead to the same question, and Retry looks up both again, so a
        // newly inserted disk can be picked up. Any other answer releases the base and leaves the
        // page.
        for (;;) {
            try {
                base = divaro::PathOnCurrentDisk(platform_, drive, job.diskRoot, job.outputBase);
                if (!platform_.disks().drive(drive).mountPoint.empty())
                    break;
            } catch (const divaro::RunError&) {
            }
            if (platform_.dialogs().messageBox(tr("This disk is not accessable, or is full.").toStdString(),
                                               divaro::Buttons::RetryCancel,
                                               divaro::Icon::None) != divaro::Answer::Retry) {
                unlock();
                return Turn::Away;
            }
        }
    }
    // Outside direct mode this probes the job's own base; in direct mode, the path found on the
    // disk.
    divaro::ProbeOutputFolder(platform_, base);
    return Turn::Stay;
}

// Only the way back releases the base; going forward, this page leaves the lock in place.
void SummaryPage::leaveBack(divaro::SplitJob&) { unlock(); }
