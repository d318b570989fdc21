#pragma once
// Step 3: the name of the pieces and the batch file, typed or picked.

#include "Page.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace divaro {
class Platform;
class ScreenPlatform;
struct SplitJob;
}  // namespace divaro

class OutputNamePage : public Page {
    Q_OBJECT
public:
    OutputNamePage(divaro::ScreenPlatform& platform, divaro::SplitJob& job, QWidget* parent);

    bool empty() const;
    // Sets the name from code: the box's Change runs when it differs.
    void setOutputName(const QString& name);

private:
    void txtFTSScript_Change();
    void cmdFTSScriptbrowse_Click();

    divaro::ScreenPlatform& platform_;
    divaro::SplitJob& job_;
    QLabel *lblDisplay_7 = nullptr, *lblDisplay_30 = nullptr;
    QLineEdit* txtFTSScript = nullptr;
    QPushButton* cmdFTSScriptbrowse = nullptr;
};
