#pragma once
// The split under way, with a status line and two bars, then Done. The page is
// the writer's view; Next from Done restarts.

#include <cstdint>

#include "Page.h"
#include "core/SplitView.h"
#include "wizard/ProgressDisplay.h"

class QLabel;
class QProgressBar;
class PieceSizePage;
class RecombinePage;

namespace divaro {
class Platform;
class SplitWorker;
}  // namespace divaro

class ProgressPage : public Page, public divaro::SplitView {
    Q_OBJECT
public:
    // sizes and forms: the choices of the earlier pages the writer asks for.
    ProgressPage(divaro::Platform& platform, divaro::SplitJob& job, const PieceSizePage& sizes,
                 const RecombinePage& forms, QWidget* parent);

    // A source that changed since it was measured goes Away (to the piece size)
    // with its new length; else "Please wait...", the closing advice hidden.
    Turn enter(divaro::SplitJob& job) override;
    // The split, then "Done!" and the advice.
    Turn entered(divaro::SplitJob& job) override;
    // Restart: the names go, every other choice stays.
    bool leave(divaro::SplitJob& job) override;

    bool running() const;
    // While the About box is open the writer waits.
    void hold(bool held);

    // SplitView, through the progress display.
    void setStatus(const std::string& text) override;
    void setBar(divaro::Bar bar, std::int64_t value, std::int64_t maximum) override;
    void setBusy(bool busy) override;
    void waitForNextDisk(std::int64_t freeBytes, bool atLeast) override;
    void showNow() override;

signals:
    void splitStarted();
    void sourceChanged();  // measured again: the wizard goes back to check the plan
    void splitEnded();
    void restarting();

private:
    divaro::Platform& platform_;
    divaro::SplitJob& job_;
    const PieceSizePage& sizes_;
    const RecombinePage& forms_;
    bool running_ = false;
    divaro::SplitWorker* worker_ = nullptr;  // the writer's thread while it runs there
    ProgressDisplay progress_;

    QLabel *lblDone = nullptr, *lblStatus = nullptr, *lblDisplay_3 = nullptr, *lblDisplay_4 = nullptr,
           *lblDisplay_13 = nullptr;
    QProgressBar *prgCurrent = nullptr, *prgOverall = nullptr;
};
