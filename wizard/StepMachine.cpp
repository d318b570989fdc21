// The step machine: the table of the seven steps, Next and Back over it, and
// the work of each step.

#include <QPushButton>

#include <utility>

#include "SplitWorker.h"
#include "core/OutputNaming.h"
#include "core/PiecePlan.h"
#include "core/PieceWriter.h"
#include "core/SafetyChecks.h"
#include "core/SplitPreparation.h"
#include "frmMain.h"
#include "pages/FileNamePage.h"
#include "pages/OutputNamePage.h"
#include "pages/PieceSizePage.h"
#include "pages/ProgressPage.h"
#include "pages/RecombinePage.h"
#include "pages/SummaryPage.h"
#include "pages/WelcomePage.h"
#include "widgets/ScreenPlatform.h"

void frmMain::buildSteps()
{
    using S = Step;
    using F = frmMain;
    // clang-format off
    steps_ = {{
        // step          page            next           back           entering            entered                  enteredBack          leavingBack       fails back  passed by Back
        {S::Welcome,    picWelcome,     S::FileName,   std::nullopt,  nullptr,            &F::restart,             &F::backToWelcome,   nullptr,          false, false},
        {S::FileName,   picFTSName,     S::PieceSize,  S::Welcome,    &F::askForName,     nullptr,                 &F::backToFileName,  nullptr,          false, false},
        {S::PieceSize,  picFTSOptions,  S::OutputName, S::FileName,   &F::openSource,     nullptr,                 nullptr,             nullptr,          true,  false},
        {S::OutputName, picFTSScript,   S::Recombine,  S::PieceSize,  nullptr,            &F::proposeOutputName,   &F::backToOutputName, nullptr,         false, false},
        {S::Recombine,  picRecombining, S::Summary,    S::OutputName, nullptr,            &F::offerRecombineForms, nullptr,             nullptr,          false, true},
        {S::Summary,    picFinish,      S::Progress,   S::Recombine,  &F::closeAndSummarise, &F::checkSplit,       nullptr,             &F::leaveSummary, true,  false},
        {S::Progress,   picDONE,        S::Welcome,    std::nullopt,  &F::startSplit,     &F::runSplit,            nullptr,             nullptr,          false, false},
    }};
    // clang-format on
}

const frmMain::StepRow& frmMain::row(Step step) const { return steps_[static_cast<size_t>(step)]; }

// Runs one action of a row. A failure of a step that goes back is reported
// (stepFailed) and gives false; any other failure passes on to the caller.
bool frmMain::attempt(const StepRow& r, Action action)
{
    if (!action)
        return true;
    if (!r.failureGoesBack) {
        (this->*action)();
        return true;
    }
    try {
        (this->*action)();
        return true;
    } catch (const divaro::RunError& error) {
        stepFailed(divaro::errorText(error));
    } catch (const divaro::SourceRefused& refusal) {
        stepFailed(refusal.what());
    } catch (const divaro::SplitRefused& refusal) {
        stepFailed(refusal.what(), false);
    }
    return false;
}

void frmMain::cmdNext_Click()
{
    if (splitRunning_)
        return;  // the piece writer owns handle 1 and the job until it returns
    const StepRow& from = row(step_);
    step_ = from.next;
    const StepRow& to = row(step_);
    cmdBack->show();
    from.page->hide();
    if (!attempt(to, to.entering) || step_ != to.step)
        return;
    to.page->show();
    attempt(to, to.entered);
}

void frmMain::cmdBack_Click()
{
    if (splitRunning_)
        return;
    const StepRow& from = row(step_);
    if (!from.back)
        return;
    if (from.leavingBack)
        (this->*from.leavingBack)();
    from.page->hide();
    step_ = *from.back;
    const StepRow& to = row(step_);
    to.page->show();
    if (to.enteredBack)
        (this->*to.enteredBack)();
    if (to.passedByBackInDirect && directMode())
        cmdBack_Click();
}

bool frmMain::directMode() const
{
    return picFTSOptions->directChosen() || job_.splitMode == divaro::SplitMode::DirectToDisks;
}

// The failure handler of the file and summary steps: the message, then one step
// back, or the end when the program was started with a file. A run-time error
// gets the sentence of the place; a refusal says in its own words what to change.
void frmMain::stepFailed(const std::string& message, bool withSentence)
{
    const bool launched = !platform_.process().commandLine().empty();
    const std::string sentence = launched ? "This file cannot be split." : "Please choose a different file.";
    platform_.dialogs().messageBox(withSentence ? message + "\r" + sentence : message, divaro::Buttons::Ok,
                         divaro::Icon::Exclamation);
    if (launched)
        platform_.process().endProgram();
    cmdBack_Click();
}

void frmMain::askForName()
{
    if (picFTSName->empty())
        cmdNext->setEnabled(false);
}

void frmMain::openSource()
{
    platform_.files().close(1);
    // Nothing but a regular file is opened: a FIFO would hold the window for ever.
    divaro::CheckNameSurvived(platform_, job_.sourcePath);
    divaro::MeasureSource(platform_, job_);
    platform_.files().openForReading(1, job_.sourcePath);
    picFTSOptions->showFile(QString::fromStdString(job_.sourcePath), job_.sourceSize);
    picFTSOptions->optDisk_Click();
    picFTSOptions->planRefresh();
    if (picFTSOptions->directChosen())
        cmdNext->setEnabled(true);
}

void frmMain::proposeOutputName()
{
    picFTSScript->setOutputName(QString::fromStdString(job_.sourcePath));
    if (directMode())
        divaro::PrepareDirectDisk(platform_, job_, *this);
    if (picFTSScript->empty())
        cmdNext->setEnabled(false);
}

void frmMain::offerRecombineForms()
{
    job_.outputBase = divaro::OutputBaseFor(platform_, job_.outputName, job_.sourcePath);
    picRecombining->offerDosForm(divaro::CheckDosName(job_.outputBase, job_.sourcePath));
}

void frmMain::closeAndSummarise()
{
    if (!replaceAgreed())
        return;
    platform_.files().closeAll();
    picFinish->fill(job_);
    cmdNext->setText("&Finish");
}

void frmMain::checkSplit()
{
    if (outputFault_)
        std::rethrow_exception(std::exchange(outputFault_, nullptr));
    divaro::ProbeOutputFolder(platform_, job_.outputBase);
}

// Existing pieces or join files of the plan are replaced only after a Yes; No goes
// back to the output-name page with nothing changed (after a launch, the end).
bool frmMain::replaceAgreed()
{
    divaro::SplitRequest request = divaro::SplitRequest::From(job_);
    request.dosForm = picRecombining->dosForm();
    divaro::ExistingOutput existing;
    outputFault_ = nullptr;
    try {
        existing = divaro::CheckOutput(platform_, request);
    } catch (const std::exception&) {
        outputFault_ = std::current_exception();  // reported once the summary shows
        return true;
    }
    if (existing.count == 0 || platform_.dialogs().messageBox(divaro::ReplaceQuestion(existing), divaro::Buttons::YesNo,
                                                    divaro::Icon::Exclamation) == divaro::Answer::Yes)
        return true;
    if (!platform_.process().commandLine().empty() && job_.splitMode != divaro::SplitMode::Custom)
        platform_.process().endProgram();
    step_ = Step::OutputName;
    picFTSScript->show();
    backToOutputName();
    return false;
}

// A source that changed since the summary is not split: the piece-size page
// shows the plan of its new size.
bool frmMain::sourceUnchanged()
{
    const std::int64_t size = platform_.paths().fileLength(job_.sourcePath);
    if (size == job_.sourceSize)
        return true;
    platform_.dialogs().messageBox("The file \"" + job_.sourcePath + "\" has changed since it was measured: it was " +
                             std::to_string(job_.sourceSize) + " bytes long and is now " +
                             std::to_string(size) + " bytes.\rPlease check the new plan.",
                         divaro::Buttons::Ok, divaro::Icon::Exclamation);
    job_.sourceSize = size;
    platform_.files().close(1);
    platform_.files().openForReading(1, job_.sourcePath);
    picFTSOptions->showFile(QString::fromStdString(job_.sourcePath), job_.sourceSize);
    picFTSOptions->planRefresh();
    cmdNext->setText("&Next >");
    step_ = Step::PieceSize;
    picFTSOptions->show();
    return false;
}

void frmMain::startSplit()
{
    if (!sourceUnchanged())
        return;
    cmdBack->setEnabled(false);
    cmdNext->setEnabled(false);
    picDONE->begin();
}

void frmMain::runSplit()
{
    divaro::SplitRequest request = divaro::SplitRequest::From(job_);
    request.copyCalls = divaro::CopyCalls::Adaptive;
    request.dosForm = picRecombining->dosForm();
    if (directMode()) {
        request.direct = true;
        request.drive = driveText();
        request.diskRoot = job_.diskRoot;
    }
    splitRunning_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{splitRunning_};
    divaro::RunSplit(platform_, *this, request, &splitWorker_);
    splitRunning_ = false;
    picDONE->finish();
    cmdNext->setText("Restart");
    cmdCancel->setText("Close");
    cmdNext->setEnabled(true);
}

// Restart from the Done page: the names go, every other choice stays.
void frmMain::restart()
{
    picFTSName->setFileName(QString());
    picFTSScript->setOutputName(QString());
    cmdBack->hide();
    cmdBack->setEnabled(true);
    cmdNext->setEnabled(true);
    cmdCancel->setText("Cancel");
    cmdNext->setText("&Next >");
}

void frmMain::backToWelcome()
{
    cmdBack->hide();
    cmdNext->setEnabled(true);
}

void frmMain::backToFileName() { cmdNext->setEnabled(!picFTSName->empty()); }

void frmMain::backToOutputName()
{
    if (!directMode())
        picFTSOptions->planRefresh();
}

void frmMain::leaveSummary() { cmdNext->setText("&Next >"); }
