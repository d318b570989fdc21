#pragma once
// Step 5: what Finish will do, to check before it starts.

#include "Page.h"

class QLabel;
class QLineEdit;

namespace divaro {
struct SplitJob;
}

class SummaryPage : public Page {
    Q_OBJECT
public:
    explicit SummaryPage(QWidget* parent);

    void fill(const divaro::SplitJob& job);

private:
    QLabel *lblDisplay_5 = nullptr, *lblDisplay_6 = nullptr, *lblDisplay_24 = nullptr,
           *lblDisplay_23 = nullptr, *lblDisplay_22 = nullptr, *lblDisplay_21 = nullptr,
           *lblDisplay_0 = nullptr, *lblDisplay_2 = nullptr;
    QLineEdit *lblFinishFTS = nullptr, *lblFinishName = nullptr;
    QLabel *lblFinishNumbFiles = nullptr, *lblFinishNum_1 = nullptr, *lblFinishAllsize = nullptr,
           *lblFinishLastSize = nullptr;
};
