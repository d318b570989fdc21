#pragma once
// The join window: the set found from one of its files, where the joined file
// goes, then the check and the join with the wizard's two bars and status line,
// and "Done!" with a button that opens the folder. Pieces on several disks are
// read from the disk in the drive, the user asked for each one that is not there.

#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DiskPieces.h"
#include "core/JoinView.h"
#include "core/PieceSet.h"
#include "core/SplitView.h"
#include "wizard/ProgressDisplay.h"

class QLabel;
class QFrame;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace divaro {
class ScreenPlatform;
class DriveList;
class SplitWorker;
}  // namespace divaro

class frmJoin : public QWidget, public divaro::SplitView, public divaro::JoinView {
    Q_OBJECT
public:
    frmJoin(divaro::ScreenPlatform& platform, QWidget* owner = nullptr);
    ~frmJoin() override;

    // Finds the set of the file and shows it. A set that cannot be joined is
    // told in a message, and the window shows why.
    void open(const std::string& path);

    // "Split this file instead": the window closes and this runs with the file.
    std::function<void(const std::string& file)> splitInstead;

    // The joined file's path as chosen now, and a choice as the Save picker makes it.
    std::string targetPath() const;
    void setTarget(const std::string& path);
    // Join, as the button runs it.
    void join() { cmdJoin_Click(); }
    bool running() const { return running_; }

    // SplitView (the worker's frames) and JoinView (the engine on this thread).
    void setStatus(const std::string& text) override;
    void setBar(divaro::Bar bar, std::int64_t value, std::int64_t maximum) override;
    void setBusy(bool busy) override;
    void waitForNextDisk(std::int64_t, bool) override {}
    void showNow() override;
    bool asksRetry() override { return true; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class OnWorker;

    void cmdJoin_Click();
    void cmdCancel_Click();
    void cmdChange_Click();
    // The check and the join, on the worker where the platform wants it; throws.
    void runJoin(bool replace);
    void showSet();
    void showState(bool joining);

    divaro::ScreenPlatform& platform_;
    std::string opened_;
    std::optional<divaro::PieceSet> set_;
    std::optional<divaro::DiskPieces> disks_;  // the set is on a disk in a drive
    std::string folder_, name_;                 // where the joined file goes
    bool done_ = false;
    std::vector<std::string> rebuilt_;  // pieces the recovery data rebuilt

    bool running_ = false;
    std::atomic<bool> cancel_{false};
    divaro::SplitWorker* worker_ = nullptr;

    ProgressDisplay progress_;

    // Frame
    QPushButton *cmdSplitInstead = nullptr, *cmdJoin = nullptr, *cmdCancel = nullptr;
    QFrame* fraLines_0 = nullptr;
    QLabel* picLogo = nullptr;
    // The set and the joined file
    QWidget* picJoin = nullptr;
    QLabel *lblJoinIntro = nullptr, *lblDisplay_40 = nullptr, *lblDisplay_41 = nullptr;
    QLineEdit *txtJoinName = nullptr, *txtJoinFolder = nullptr;
    QPushButton* cmdChange = nullptr;
    QWidget* picJoinSet = nullptr;
    QLabel *lblDisplay_42 = nullptr, *lblJoinPieces = nullptr, *lblDisplay_43 = nullptr, *lblJoinSize = nullptr,
           *lblDisplay_44 = nullptr, *lblDisplay_45 = nullptr, *lblJoinManifest = nullptr, *lblDisplay_46 = nullptr,
           *lblJoinRecovery = nullptr, *lblDisplay_47 = nullptr;
    divaro::DriveList* drvJoin = nullptr;
    // The join under way
    QWidget* picJoinDone = nullptr;
    QLabel *lblDone = nullptr, *lblStatus = nullptr, *lblDisplay_48 = nullptr, *lblDisplay_49 = nullptr;
    QProgressBar *prgCurrent = nullptr, *prgOverall = nullptr;
};
