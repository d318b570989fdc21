#pragma once
// The About box, also shown at start-up as a splash over the main window.

#include <QDialog>
#include <functional>

namespace divaro {
class Platform;
}

class frmWelcome : public QDialog {
    Q_OBJECT
public:
    // Loads the box over owner and fills the texts from the version information.
    frmWelcome(divaro::Platform& platform, QWidget* owner);

    // Centres the box over its owner, shows the owner, says opened() and runs
    // the box modally until it closes.
    void showModal();

    // Escape counts as Okay.
    void reject() override;
    // Closing by any road says closed(), once.
    void done(int result) override;

signals:
    void opened();
    void closed();

private:
    bool closed_ = false;
};

// Shows the About box modally over owner; it is unloaded when it closes. The
// owner hears of it opening and closing through the two calls.
void ShowAboutBox(divaro::Platform& platform, QWidget* owner, const std::function<void()>& opened,
                  const std::function<void()>& closed);
