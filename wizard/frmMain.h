#pragma once
// The main window: the picture, four buttons and seven wizard pages.

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "core/DiskChecks.h"
#include "core/SplitJob.h"
#include "core/SplitView.h"

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace divaro {
class Platform;
class ScreenPlatform;
class DriveList;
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

    // The step machine and the direct-to-disk display, callable from other code.
    void cmdNext_Click();
    void cmdBack_Click();
    void optDirect_Click();

    // The About box disables the four buttons while it is open; closing it enables
    // them again, except Back and Next while a split runs.
    void aboutOpened();
    void aboutClosed();
    bool splitRunning() const;

    divaro::Platform& platform();
    divaro::SplitJob& job();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QWidget*> pages() const;
    void focusPage(QWidget* page);
    bool sizeBoxEvent(QObject* watched, QEvent* event);
    // SplitView
    void setStatus(const std::string& text) override;
    void setBar(divaro::Bar bar, std::int64_t value, std::int64_t maximum) override;
    void setBusy(bool busy) override;
    bool directToDisk() override;
    bool dosForm() override;
    void waitForNextDisk() override;
    // DirectDiskHost
    std::string driveText() override;
    void setOutputNameText(const std::string& text) override;
    void setSizeText(const std::string& text) override;
    void next() override;
    void back() override;
    void showDirectDisplay() override;

    // Layout (MainLayout.cpp) and wiring.
    void buildControls();
    void connectHandlers();

    // Main window events.
    void txtFTSName_Change();
    void txtFTSScript_Change();
    void cmdFTSBrowse_Click();
    void cmdFTSScriptbrowse_Click();
    void cmdCancel_Click();
    void cmdAbout_Click();
    void userNext();  // Next by click or Enter: escaping failures are reported, then the end

    // Piece-size page (PieceSizePage.cpp).
    void planRefresh();
    void optDisk_Click();
    void optExact_Click();
    void txtExact_Click();
    void drvDirect_Change();
    bool txtExact_KeyPress(QKeyEvent* event);  // true: the key is discarded
    std::int64_t sizeValue() const;
    void showSizeLine(bool shown);
    void showLastLine(bool shown);

    // Step machine helpers (StepMachine.cpp).
    bool directMode() const;
    void stepFailed(const std::string& message, bool withSentence = true);
    void fillSummary();

    struct BarState {
        std::int64_t value = 0;
        std::int64_t maximum = 0;
        std::int64_t drawn = -1;
    };
    void showProgress(bool now);
    void drawBar(BarState& state, QProgressBar* widget);

    divaro::ScreenPlatform& platform_;
    divaro::SplitJob& job_;
    bool splitRunning_ = false;
    BarState currentBar_, overallBar_;
    QString status_;
    bool statusDue_ = false;
    std::chrono::steady_clock::time_point progressShownAt_;

    // Window frame
    QPushButton *cmdAbout = nullptr, *cmdBack = nullptr, *cmdNext = nullptr, *cmdCancel = nullptr;
    QLabel* picLogo = nullptr;
    // Pages
    QWidget *picWelcome = nullptr, *picFTSName = nullptr, *picFTSOptions = nullptr, *picFTSScript = nullptr,
            *picRecombining = nullptr, *picFinish = nullptr, *picDONE = nullptr;
    // Welcome and names
    QLabel* lblWelcome = nullptr;
    QLineEdit *txtFTSName = nullptr, *txtFTSScript = nullptr;
    QPushButton *cmdFTSBrowse = nullptr, *cmdFTSScriptbrowse = nullptr;
    // Piece size
    QLineEdit *lblFilename = nullptr, *txtExact = nullptr;
    QLabel *lblFilesize = nullptr, *lblExactbytes = nullptr, *lblNumber = nullptr, *lblNumb_1 = nullptr,
           *lblAllsize = nullptr, *lblLastsize = nullptr;
    QRadioButton *optDisk = nullptr, *optExact = nullptr, *optDirect = nullptr;
    divaro::DriveList* drvDirect = nullptr;
    // Recombine
    QRadioButton *optWin95 = nullptr, *optDOS = nullptr;
    // Summary
    QLineEdit *lblFinishFTS = nullptr, *lblFinishName = nullptr;
    QLabel *lblFinishNumbFiles = nullptr, *lblFinishNum_1 = nullptr, *lblFinishAllsize = nullptr,
           *lblFinishLastSize = nullptr;
    // Progress
    QLabel *lblDone = nullptr, *lblStatus = nullptr;
    QProgressBar *prgCurrent = nullptr, *prgOverall = nullptr;

    QLabel* lblDisplay(int index) const;  // the fixed-text labels lblDisplay(n)
};

// Centres form over owner (a window), or over the screen when owner is null.
void CenterForm(QWidget* form, QWidget* owner = nullptr);
