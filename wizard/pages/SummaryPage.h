#pragma once
// What Finish will do, to check before it starts.

#include <exception>
#include <string>

#include "Page.h"

class QLabel;
class QLineEdit;
class PieceSizePage;
class RecombinePage;

namespace divaro {
class Platform;
}

class SummaryPage : public Page {
    Q_OBJECT
public:
    // forms: the batch file's form chosen before; sizes: direct mode and its drive.
    SummaryPage(divaro::Platform& platform, const RecombinePage& forms, const PieceSizePage& sizes,
                QWidget* parent);

    // The output base is locked for this run (another run's base: its message,
    // then Away to the output name). Existing pieces or join files are replaced
    // only after a Yes; No goes Away (to the output name), or ends a launch that
    // did not ask for the wizard. Then the files close and the page fills.
    Turn enter(divaro::SplitJob& job) override;
    // The safety check's failure; directly to disks, the disk still in the drive;
    // then the probe of the output folder.
    Turn entered(divaro::SplitJob& job) override;
    // The output base is free again.
    void leaveBack(divaro::SplitJob& job) override;

private:
    void fill(const divaro::SplitJob& job);
    void unlock();

    divaro::Platform& platform_;
    const RecombinePage& forms_;
    const PieceSizePage& sizes_;
    std::string locked_;  // the output base this page holds the lock of
    std::exception_ptr outputFault_;  // the one safety check failed: reported once the page shows
    QLabel *lblDisplay_5 = nullptr, *lblDisplay_6 = nullptr, *lblDisplay_24 = nullptr,
           *lblDisplay_23 = nullptr, *lblDisplay_22 = nullptr, *lblDisplay_21 = nullptr,
           *lblDisplay_0 = nullptr, *lblDisplay_2 = nullptr;
    QLineEdit *lblFinishFTS = nullptr, *lblFinishName = nullptr;
    QLabel *lblFinishNumbFiles = nullptr, *lblFinishNum_1 = nullptr, *lblFinishAllsize = nullptr,
           *lblFinishLastSize = nullptr, *lblFinishRecovery = nullptr;
};
