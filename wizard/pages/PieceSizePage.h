#pragma once
// The size of the pieces. Three choices (the floppy size, no more than a
// typed number of bytes, directly to disks in a drive), the size box with its
// key filter, and the plan display that follows every change.

#include <QString>
#include <cstdint>

#include "Page.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QRadioButton;
class QFrame;

namespace divaro {
class DriveList;
class Platform;
struct SplitJob;
}  // namespace divaro

class PieceSizePage : public Page {
    Q_OBJECT
public:
    PieceSizePage(divaro::Platform& platform, divaro::SplitJob& job, QWidget* parent);

    // The file and its length at the top, the floppy size proposed.
    Turn enter(divaro::SplitJob& job) override;
    // A source whose length changed since it was shown is shown again with its plan.
    void enterBack(divaro::SplitJob& job) override;

    bool directChosen() const;
    // Directly to disks, chosen here or by the launch dialog.
    bool directMode() const;
    QString driveText() const;
    // Sets the size box from code, never cut.
    void setSizeText(const QString& text);
    // Selects directly to disks in that drive, as a user does.
    void chooseDirect(const QString& driveText);
    // Chooses "No more than" with that many bytes, as typed.
    void chooseSize(std::int64_t bytes);

    // The plan of the size box, into the job and on the page.
    void showPlan();
    // The display of directly to disks: no plan until a disk is in.
    void showDirectChoice();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFile(const QString& path, std::int64_t size);
    void optDisk_Click();
    void optExact_Click();
    void optDirect_Click();
    void txtExact_Click();
    void drvDirect_Change();
    bool txtExact_KeyPress(QKeyEvent* event);  // true: the key is discarded
    std::int64_t sizeValue() const;
    void showSizeLine(bool shown);
    void showLastLine(bool shown);

    divaro::SplitJob& job_;
    QLineEdit *lblFilename = nullptr, *txtExact = nullptr;
    QLabel *lblDisplay_1 = nullptr, *lblFilesize = nullptr, *lblDisplay_20 = nullptr,
           *lblDisplay_17 = nullptr, *lblExactbytes = nullptr, *lblDisplay_18 = nullptr, *lblNumber = nullptr,
           *lblDisplay_8 = nullptr, *lblNumb_1 = nullptr, *lblDisplay_10 = nullptr, *lblAllsize = nullptr,
           *lblDisplay_11 = nullptr, *lblDisplay_12 = nullptr, *lblLastsize = nullptr,
           *lblDisplay_31 = nullptr;
    QFrame *fraLines_2 = nullptr, *fraLines_1 = nullptr;
    QRadioButton *optDisk = nullptr, *optExact = nullptr, *optDirect = nullptr;
    divaro::DriveList* drvDirect = nullptr;
};
