#pragma once
// The launch-mode dialog: how to split the file named on the command line.

#include <QDialog>
#include <QString>

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace divaro {
class DriveList;
class Platform;
struct SplitJob;
}  // namespace divaro

class frmDnDST : public QDialog {
    Q_OBJECT
public:
    // Loading the dialog sets the split mode to 1 (the floppy size, here).
    frmDnDST(divaro::Platform& platform, divaro::SplitJob& job, QWidget* parent = nullptr);

    // Centres the dialog over owner and shows it modally. Okay hides it and returns;
    // Cancel, Escape and the close box end the program.
    void showModal(QWidget* owner);

    // The drive chosen for splitting directly to disks.
    QString driveText() const;

private:
    divaro::Platform& platform_;
    QGroupBox* frame_ = nullptr;
    QRadioButton *three_ = nullptr, *direct_ = nullptr, *custom_ = nullptr;
    divaro::DriveList* drive_ = nullptr;
    QPushButton *okay_ = nullptr, *cancel_ = nullptr;
};
