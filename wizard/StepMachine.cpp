// The step machine: the table of the seven steps, and Next and Back over it. What
// each step does lives in its page's hooks.

#include <QPushButton>

#include "core/SafetyChecks.h"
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
    const auto none = std::nullopt;
    const char* const next = QT_TR_NOOP("&Next >");
    const char* const finish = QT_TR_NOOP("&Finish");
    // clang-format off
    steps_ = {{
        // step          page            next           back           away: a hook's turn              Next caption  reported  passed by Back
        {S::Welcome,    picWelcome,     S::FileName,   none,          none,                            next,    false, false},
        {S::FileName,   picFTSName,     S::PieceSize,  S::Welcome,    none,                            next,    true,  false},
        {S::PieceSize,  picFTSOptions,  S::OutputName, S::FileName,   none,                            next,    false, false},
        {S::OutputName, picFTSScript,   S::Recombine,  S::PieceSize,  S::PieceSize,  /* disk refused */ next,    false, false},
        {S::Recombine,  picRecombining, S::Summary,    S::OutputName, none,                            next,    false, true},
        {S::Summary,    picFinish,      S::Progress,   S::Recombine,  S::OutputName, /* no to replace */ finish, true,  false},
        {S::Progress,   picDONE,        S::Welcome,    none,          S::PieceSize,  /* source changed */ nullptr, false, false},
    }};
    // clang-format on
}

namespace {

const StepRow& Row(const std::array<StepRow, StepCount>& steps, Step step)
{
    return steps[static_cast<size_t>(step)];
}

}  // namespace

std::optional<Turn> frmMain::attempt(const StepRow& row, const std::function<Turn()>& hook)
{
    if (!row.failureReported)
        return hook();
    std::string message;
    bool withSentence = true;  // a refusal says in its own words what to change
    try {
        return hook();
    } catch (const divaro::RunError& error) {
        message = divaro::errorText(error);
    } catch (const divaro::SourceRefused& refusal) {
        message = refusal.what();
    } catch (const divaro::Refused& refusal) {
        message = refusal.what();
        withSentence = false;
    }
    const bool launched = !platform_.process().commandLine().empty();
    const std::string sentence =
        (launched ? tr("This file cannot be split.") : tr("Please choose a different file.")).toStdString();
    platform_.dialogs().messageBox(withSentence ? message + "\r" + sentence : message, divaro::Buttons::Ok,
                                   divaro::Icon::Exclamation);
    if (launched)
        platform_.process().endProgram();
    return std::nullopt;
}

void frmMain::cmdNext_Click()
{
    if (splitRunning())
        return;  // the piece writer owns handle 1 and the job until it returns
    const StepRow& from = Row(steps_, step_);
    if (attempt(from, [&] { return from.page->leave(job_) ? Turn::Next : Turn::Stay; }) != Turn::Next)
        return;  // refused: the page stays
    step_ = from.next;
    const StepRow& to = Row(steps_, step_);
    cmdBack->setVisible(step_ != Step::Welcome);
    from.page->hide();

    // What a hook of `to` asks for; false when the page is not to show.
    const auto follow = [&](std::optional<Turn> turn) {
        if (!turn) {
            cmdBack_Click();  // the failure was reported
            return false;
        }
        switch (*turn) {
        case Turn::Stay:
            return true;
        case Turn::Next:
            cmdNext_Click();
            return false;
        case Turn::Away:
            arrive(*to.away);
            return false;
        case Turn::End:
            platform_.process().endProgram();
        }
        return false;
    };
    if (!follow(attempt(to, [&] { return to.page->enter(job_); })))
        return;
    if (to.nextCaption)
        cmdNext->setText(tr(to.nextCaption));
    to.page->show();
    follow(attempt(to, [&] { return to.page->entered(job_); }));
}

void frmMain::cmdBack_Click()
{
    if (splitRunning())
        return;
    const StepRow& from = Row(steps_, step_);
    if (!from.back)
        return;
    from.page->leaveBack(job_);
    arrive(*from.back);
    if (Row(steps_, step_).passedByBackInDirect && picFTSOptions->directMode())
        cmdBack_Click();
}

void frmMain::arrive(Step to)
{
    Row(steps_, step_).page->hide();
    step_ = to;
    const StepRow& row = Row(steps_, to);
    cmdBack->setVisible(to != Step::Welcome);
    if (row.nextCaption)
        cmdNext->setText(tr(row.nextCaption));
    row.page->show();
    row.page->enterBack(job_);
}
