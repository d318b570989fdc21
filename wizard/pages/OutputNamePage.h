#pragma once
// The name of the pieces and the batch file, typed or picked; proposed from the
// source, or on the first disk when splitting directly to disks.

#include "Page.h"

class QLabel;
class QLineEdit;
class QPushButton;
class PieceSizePage;
class RecombinePage;

namespace divaro {
class Platform;
class ScreenPlatform;
struct SplitJob;
}  // namespace divaro

class OutputNamePage : public Page {
    Q_OBJECT
public:
    // sizes: the drive and the size box the first disk fills in.
    OutputNamePage(divaro::ScreenPlatform& platform, divaro::SplitJob& job, PieceSizePage& sizes,
                   QWidget* parent);

    bool empty() const;
    // Sets the name from code: the box's Change runs when it differs.
    void setOutputName(const QString& name);

    // Proposes the source's name (kept once after keepName); directly to disks,
    // prepares the first disk: Next when it is taken, Away (the drive's choice) or
    // End when refused.
    Turn entered(divaro::SplitJob& job) override;
    void enterBack(divaro::SplitJob& job) override;
    // The name typed stays when the page comes next (the source changed before
    // the split, and the user checks the new plan).
    void keepName();
    // The recovery choice the first disk's plan counts the disks with.
    void planWith(const RecombinePage& forms);

private:
    void txtFTSScript_Change();
    void cmdFTSScriptbrowse_Click();

    divaro::ScreenPlatform& platform_;
    divaro::SplitJob& job_;
    PieceSizePage& sizes_;
    const RecombinePage* forms_ = nullptr;
    bool keepName_ = false;
    QLabel *lblDisplay_7 = nullptr, *lblDisplay_30 = nullptr;
    QLineEdit* txtFTSScript = nullptr;
    QPushButton* cmdFTSScriptbrowse = nullptr;
};
