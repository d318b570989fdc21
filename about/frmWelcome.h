#pragma once
// The About box, also shown at start-up as a splash over the main window.

#include <QDialog>

class frmMain;

class frmWelcome : public QDialog {
    Q_OBJECT
public:
    // Loads the box: centres it over the main window, shows that window, fills
    // the texts from the version information and disables the main buttons.
    explicit frmWelcome(frmMain& main);

    // Escape counts as Okay.
    void reject() override;
    // Closing by any road gives the main window its buttons back.
    void done(int result) override;

private:
    frmMain& main_;
    bool closed_ = false;
};

// Shows the About box modally; it is unloaded when it closes.
void ShowAboutBox(frmMain& main);
