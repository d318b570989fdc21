#pragma once
// The step machine: Next and Back over the table of the seven steps. It runs the
// hooks of the pages and is the only thing that moves the wizard from step to step.

#include <array>
#include <functional>
#include <optional>

#include "Step.h"

class Page;
class QPushButton;

namespace divaro {
class Platform;
struct SplitJob;
}  // namespace divaro

// One row of the step table. Next from a step leaves its page (which may refuse),
// goes to `next`, enters that page, shows it and runs what it starts. Back leaves
// the page backwards and shows the page of `back`. A hook of a page may instead
// ask for Next at once, for `away` (shown as if reached by Back), or the end.
struct StepRow {
    Step step;
    Page* page;
    Step next;
    std::optional<Step> back;
    std::optional<Step> away;
    const char* nextCaption;    // the Next button's caption on the page; nullptr keeps it
    bool failureReported;       // a failure is reported: leaving, the page stays; entering, Back
    bool passedByBackInDirect;  // Back goes on past it when splitting to disks
};

using StepTable = std::array<StepRow, StepCount>;

class StepMachine {
public:
    // back and next: the window's buttons, shown and captioned per step. busy: a
    // split runs, so Next and Back do nothing. direct: splitting to disks.
    StepMachine(divaro::Platform& platform, divaro::SplitJob& job, QPushButton& back, QPushButton& next,
                std::function<bool()> busy, std::function<bool()> direct);

    void setTable(const StepTable& table);
    Step step() const { return step_; }
    // Back at the welcome step, as at start-up.
    void restart() { step_ = Step::Welcome; }

    void next();
    void back();
    // Next until that step is reached, or a step fails and goes back.
    void runTo(Step target);

private:
    const StepRow& row(Step step) const { return table_[static_cast<std::size_t>(step)]; }
    // Shows the page of `to` as reached by Back.
    void arrive(Step to);
    // Runs a hook of the row's page. Where failures are reported, a failure is
    // (the message, then the end after a launch) and gives nullopt.
    std::optional<Turn> attempt(const StepRow& row, const std::function<Turn()>& hook);

    divaro::Platform& platform_;
    divaro::SplitJob& job_;
    QPushButton& back_;
    QPushButton& next_;
    std::function<bool()> busy_, direct_;
    Step step_ = Step::Welcome;
    StepTable table_{};
};
