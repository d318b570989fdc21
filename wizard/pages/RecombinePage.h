#pragma once
// The form of the batch file that joins the pieces.

#include <cstdint>

#include "Page.h"

class PieceSizePage;
class QCheckBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace divaro {
class Platform;
}

class RecombinePage : public Page {
    Q_OBJECT
public:
    // sizes: directly to disks, the size box that leaves room for the recovery data.
    RecombinePage(divaro::Platform& platform, PieceSizePage& sizes, QWidget* parent);

    // Settles the output base and offers the MS-DOS form where its names fit.
    Turn entered(divaro::SplitJob& job) override;
    // Directly to disks, a recovery choice changed here plans the disks again and
    // says how many they are now; a disk too small for it keeps the page.
    bool leave(divaro::SplitJob& job) override;
    bool dosForm() const;
    // The lost disks the recovery data is to rebuild; 0: none.
    int recoveryDisks() const;
    // The recovery volumes that choice gives for this many pieces.
    std::int64_t recoveryVolumes(std::int64_t pieces) const;

private:
    // Offers the MS-DOS form again, or takes it away and chooses the other.
    void offerDosForm(bool offered);

    // The recovery choice as the settings hold it, and back.
    void loadRecoveryChoice();
    void storeRecoveryChoice();

    divaro::Platform& platform_;
    PieceSizePage& sizes_;
    QLabel *Label1 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr, *Label2 = nullptr;
    QRadioButton *optWin95 = nullptr, *optDOS = nullptr, *Option3 = nullptr, *Option4 = nullptr,
                 *Option5 = nullptr;
    QCheckBox* chkRecovery = nullptr;
    QSpinBox* spnRecovery = nullptr;
    QLabel* lblRecovery = nullptr;
};
