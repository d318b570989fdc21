// The step machine: Next and Back over the table. What each step does lives in
// its page's hooks; the table itself is the window's (frmMain::buildSteps).

#include "StepMachine.h"

#include <QCoreApplication>
#include <QPushButton>
#include <string>

#include "core/SafetyChecks.h"
#include "pages/Page.h"
#include "platform/Platform.h"

StepMachine::StepMachine(divaro::Platform& platform, divaro::SplitJob& job, QPushButton& back, QPushButton& next,
                         std::function<bool()> busy, std::function<bool()> direct)
    : platform_(platform), job_(job), back_(back), next_(next), busy_(std::move(busy)), direct_(std::move(direct))
{
}

void StepMachine::setTable(const StepTable& table) { table_ = table; }

std::optional<Turn> StepMachine::attempt(const StepRow& row, const std::function<Turn()>& hook)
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
    const std::string sentence = (launched ? QCoreApplication::translate("frmMain", "This file cannot be split.")
                                           : QCoreApplication::translate("frmMain", "Please choose a different file."))
                                     .toStdString();
    platform_.dialogs().messageBox(withSentence ? message + "\r" + sentence : message, divaro::Buttons::Ok,
                                   divaro::Icon::Exclamation);
    if (launched)
        platform_.process().endProgram();
    return std::nullopt;
}

void StepMachine::next()
{
    if (busy_())
        return;  // the piece writer owns handle 1 and the job until it returns
    const StepRow& from = row(step_);
    if (attempt(from, [&] { return from.page->leave(job_) ? Turn::Next : Turn::Stay; }) != Turn::Next)
        return;  // refused: the page stays
    step_ = from.next;
    const StepRow& to = row(step_);
    back_.setVisible(step_ != Step::Welcome);
    from.page->hide();

    // What a hook of `to` asks for; false when the page is not to show.
    const auto follow = [&](std::optional<Turn> turn) {
        if (!turn) {
            back();  // the failure was reported
            return false;
        }
        switch (*turn) {
        case Turn::Stay:
            return true;
        case Turn::Next:
            next();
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
        next_.setText(QCoreApplication::translate("frmMain", to.nextCaption));
    to.page->show();
    follow(attempt(to, [&] { return to.page->entered(job_); }));
}

void StepMachine::back()
{
    if (busy_())
        return;
    const StepRow& from = row(step_);
    if (!from.back)
        return;
    from.page->leaveBack(job_);
    arrive(*from.back);
    if (row(step_).passedByBackInDirect && direct_())
        back();
}

void StepMachine::runTo(Step target)
{
    while (step_ != target) {
        const Step before = step_;
        next();
        if (step_ <= before)
            return;  // the step failed and went back
    }
}

void StepMachine::arrive(Step to)
{
    row(step_).page->hide();
    step_ = to;
    const StepRow& shown = row(to);
    back_.setVisible(to != Step::Welcome);
    if (shown.nextCaption)
        next_.setText(QCoreApplication::translate("frmMain", shown.nextCaption));
    shown.page->show();
    shown.page->enterBack(job_);
}
