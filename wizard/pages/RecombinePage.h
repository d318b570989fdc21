#pragma once
// The form of the batch file that joins the pieces.

#include "Page.h"

class QLabel;
class QRadioButton;

namespace divaro {
class Platform;
}

class RecombinePage : public Page {
    Q_OBJECT
public:
    RecombinePage(divaro::Platform& platform, QWidget* parent);

    // Settles the output base and offers the MS-DOS form where its names fit.
    Turn entered(divaro::SplitJob& job) override;
    bool dosForm() const;

private:
    // Offers the MS-DOS form again, or takes it away and chooses the other.
    void offerDosForm(bool offered);

    divaro::Platform& platform_;
    QLabel *Label1 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr, *Label2 = nullptr;
    QRadioButton *optWin95 = nullptr, *optDOS = nullptr, *Option3 = nullptr, *Option4 = nullptr,
                 *Option5 = nullptr;
};
