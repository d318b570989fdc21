#pragma once
// Step 0: the welcome text.

#include "Page.h"

class QLabel;

class WelcomePage : public Page {
    Q_OBJECT
public:
    explicit WelcomePage(QWidget* parent);
    // Fills the welcome text (at start-up).
    void showText();

private:
    QLabel *lblDisplay_15 = nullptr, *lblWelcome = nullptr;
};
