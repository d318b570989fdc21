#pragma once
// The file to split, typed or picked. Leaving it opens the source.

#include "Page.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace divaro {
class Platform;
class ScreenPlatform;
struct SplitJob;
}  // namespace divaro

class FileNamePage : public Page {
    Q_OBJECT
public:
    FileNamePage(divaro::ScreenPlatform& platform, divaro::SplitJob& job, QWidget* parent);

    bool empty() const;
    // Sets the name from code: the box's Change runs when it differs.
    void setFileName(const QString& path);

    Turn enter(divaro::SplitJob& job) override;
    void enterBack(divaro::SplitJob& job) override;
    // Opens the source as handle 1 and measures it; nothing but a regular file.
    bool leave(divaro::SplitJob& job) override;

private:
    void txtFTSName_Change();
    void cmdFTSBrowse_Click();

    divaro::ScreenPlatform& platform_;
    divaro::SplitJob& job_;
    QLabel *lblDisplay_26 = nullptr, *lblDisplay_9 = nullptr;
    QLineEdit* txtFTSName = nullptr;
    QPushButton* cmdFTSBrowse = nullptr;
};
