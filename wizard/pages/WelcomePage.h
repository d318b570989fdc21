#pragma once
// The welcome text.

#include "Page.h"

class QLabel;

class WelcomePage : public Page {
    Q_OBJECT
public:
    explicit WelcomePage(QWidget* parent);
    // Fills the welcome text (at start-up).
    void showText();

    Turn enter(divaro::SplitJob& job) override;
    void enterBack(divaro::SplitJob& job) override;

private:
    QLabel *lblDisplay_15 = nullptr, *lblWelcome = nullptr;
};
