#pragma once
// Step 4: the form of the batch file that joins the pieces.

#include "Page.h"

class QLabel;
class QRadioButton;

class RecombinePage : public Page {
    Q_OBJECT
public:
    explicit RecombinePage(QWidget* parent);

    // Offers the MS-DOS form again, or takes it away and chooses the other.
    void offerDosForm(bool offered);
    bool dosForm() const;

private:
    QLabel *Label1 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr, *Label2 = nullptr;
    QRadioButton *optWin95 = nullptr, *optDOS = nullptr, *Option3 = nullptr, *Option4 = nullptr,
                 *Option5 = nullptr;
};
