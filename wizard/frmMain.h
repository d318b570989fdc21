#pragma once
// The main window: the picture, four buttons and the seven pages of the wizard,
// walked by a table of steps.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "StepMachine.h"

class QLabel;
class QFrame;
class QPushButton;
class WelcomePage;
class FileNamePage;
class PieceSizePage;
class OutputNamePage;
class RecombinePage;
class SummaryPage;
class ProgressPage;

namespace divaro {
class ScreenPlatform;
struct SplitJob;
}  // namespace divaro

class frmMain : public QWidget {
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
    std::function<bool()> joinBranch;    // runs before it: true when the join window took the start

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
    // The step table: every transition of the wizard.
    StepTable buildSteps();

    divaro::ScreenPlatform& platform_;
    divaro::SplitJob& job_;
    std::unique_ptr<StepMachine> steps_;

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
