#pragma once
// The main window: the picture, four buttons and the seven pages of the wizard,
// walked by a table of steps.

#include <QWidget>
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "Step.h"
#include "core/DiskChecks.h"
#include "core/SplitJob.h"
#include "core/SplitView.h"

class QLabel;
class QFrame;
class QPushButton;
class Page;
class WelcomePage;
class FileNamePage;
class PieceSizePage;
class OutputNamePage;
class RecombinePage;
class SummaryPage;
class ProgressPage;

namespace divaro {
class Platform;
class ScreenPlatform;
class SplitWorker;
}  // namespace divaro

class frmMain : public QWidget, public divaro::SplitView, public divaro::DirectDiskHost {
    Q_OBJECT
public:
    frmMain(divaro::ScreenPlatform& platform, divaro::SplitJob& job, QWidget* parent = nullptr);
    ~frmMain() override;

    // Start-up: box heights, centring, welcome text, the splash, then the launch branch.
    void load();
    // Seams filled by the program.
    std::function<void()> aboutBox;      // shows the About box modally (cmdAbout, the splash)
    std::function<bool()> splashDue;     // start-up shows the About box when this says so
    std::function<void()> launchBranch;  // runs last in load() when the command line is not empty

    // Next and Back, as the buttons run them.
    void cmdNext_Click();
    void cmdBack_Click();

    // What other code may ask of the wizard.
    Step step() const;
    // Puts a file name in the file-name box, as if typed.
    void setSourceFile(const QString& path);
    // Puts a name in the output-name box, as if typed.
    void setOutputName(const QString& name);
    // Chooses splitting directly to disks in that drive, as on the piece-size page.
    void chooseDirect(const QString& driveText);
    // Chooses a piece size of that many bytes, as typed on the piece-size page.
    void chooseSize(std::int64_t bytes);
    // Next until that step is reached, or a step fails and goes back.
    void runTo(Step target);

    bool splitRunning() const;
    divaro::ScreenPlatform& platform();
    divaro::SplitJob& job();

public slots:
    // The About box disables the four buttons while it is open; closing it enables
    // them again, except Back and Next while a split runs.
    void aboutOpened();
    void aboutClosed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // One row of the step table. Next from a step goes to `next`: the old page
    // hides, `entering` runs, the page shows, `entered` runs. Back goes to `back`:
    // `leavingBack` runs, the page hides, the page of `back` shows, its
    // `enteredBack` runs. Actions may be null.
    using Action = void (frmMain::*)();
    struct StepRow {
        Step step;
        Page* page;
        Step next;
        std::optional<Step> back;
        Action entering, entered, enteredBack, leavingBack;
        bool failureGoesBack;       // a failure is reported, then Back (or the end after a launch)
        bool passedByBackInDirect;  // Back goes on past it when splitting to disks
    };
    const StepRow& row(Step step) const;
    bool attempt(const StepRow& row, Action action);
    void buildSteps();

    // The actions of the steps (StepMachine.cpp).
    void askForName();
    void openSource();
    void proposeOutputName();
    void offerRecombineForms();
    void closeAndSummarise();
    void checkSplit();
    void startSplit();
    bool replaceAgreed();
    bool sourceUnchanged();
    void runSplit();
    void restart();
    void backToWelcome();
    void backToFileName();
    void backToOutputName();
    void leaveSummary();

    bool directMode() const;
    void stepFailed(const std::string& message, bool withSentence = true);
    void userNext();  // Next by click or Enter: escaping failures are reported, then the end
    void cmdCancel_Click();
    void cmdAbout_Click();

    // SplitView
    void setStatus(const std::string& text) override;
    void setBar(divaro::Bar bar, std::int64_t value, std::int64_t maximum) override;
    void setBusy(bool busy) override;
    void waitForNextDisk() override;
    void showNow() override;
    // DirectDiskHost
    std::string driveText() override;
    void setOutputNameText(const std::string& text) override;
    void setSizeText(const std::string& text) override;
    void next() override;
    void back() override;
    void showDirectDisplay() override;

    divaro::ScreenPlatform& platform_;
    divaro::SplitJob& job_;
    Step step_ = Step::Welcome;
    bool splitRunning_ = false;
    std::exception_ptr outputFault_;  // the summary's one safety check failed: reported once shown
    divaro::SplitWorker* splitWorker_ = nullptr;  // the writer's thread while it runs there
    std::array<StepRow, 7> steps_{};

    // Window frame
    QPushButton *cmdAbout = nullptr, *cmdBack = nullptr, *cmdNext = nullptr, *cmdCancel = nullptr;
    QFrame* fraLines_0 = nullptr;
    QLabel* picLogo = nullptr;
    // Pages
    WelcomePage* picWelcome = nullptr;
    FileNamePage* picFTSName = nullptr;
    PieceSizePage* picFTSOptions = nullptr;
    OutputNamePage* picFTSScript = nullptr;
    RecombinePage* picRecombining = nullptr;
    SummaryPage* picFinish = nullptr;
    ProgressPage* picDONE = nullptr;
};
