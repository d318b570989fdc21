#pragma once
// What Finish will do, to check before it starts.

#include <exception>

#include "Page.h"

class QLabel;
class QLineEdit;
class RecombinePage;

namespace divaro {
class Platform;
}

class SummaryPage : public Page {
    Q_OBJECT
public:
    // forms: the batch file's form chosen before.
    SummaryPage(divaro::Platform& platform, const RecombinePage& forms, QWidget* parent);

    // Existing pieces or join files are replaced only after a Yes; No goes Away
    // (to the output name), or ends a launch that did not ask for the wizard.
    // Then the files close and the page fills.
    Turn enter(divaro::SplitJob& job) override;
    // The safety check's failure, then the probe of the output folder.
    Turn entered(divaro::SplitJob& job) override;

private:
    void fill(const divaro::SplitJob& job);

    divaro::Platform& platform_;
    const RecombinePage& forms_;
    std::exception_ptr outputFault_;  // the one safety check failed: reported once the page shows
    QLabel *lblDisplay_5 = nullptr, *lblDisplay_6 = nullptr, *lblDisplay_24 = nullptr,
           *lblDisplay_23 = nullptr, *lblDisplay_22 = nullptr, *lblDisplay_21 = nullptr,
           *lblDisplay_0 = nullptr, *lblDisplay_2 = nullptr;
    QLineEdit *lblFinishFTS = nullptr, *lblFinishName = nullptr;
    QLabel *lblFinishNumbFiles = nullptr, *lblFinishNum_1 = nullptr, *lblFinishAllsize = nullptr,
           *lblFinishLastSize = nullptr;
};
