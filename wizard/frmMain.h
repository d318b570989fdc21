#pragma once
// The main window: the picture, four buttons and seven wizard pages.
// (Skeleton of the public face; the wizard fills in the rest.)

#include <QWidget>
#include <functional>

#include "core/DiskChecks.h"
#include "core/SplitJob.h"
#include "core/SplitView.h"

namespace divaro {
class Platform;
}

class frmMain : public QWidget, public divaro::SplitView, public divaro::DirectDiskHost {
    Q_OBJECT
public:
    frmMain(divaro::Platform& platform, divaro::SplitJob& job, QWidget* parent = nullptr);
    ~frmMain() override;

    // Start-up: box heights, centring, welcome text, the splash, then the launch branch.
    void load();
    // Seams filled by the program.
    std::function<void()> aboutBox;      // shows the About box modally (cmdAbout, the splash)
    std::function<bool()> splashDue;     // start-up shows the About box when this says so
    std::function<void()> launchBranch;  // runs last in load() when the command line is not empty

    // The step machine and the direct-to-disk display, callable from other code.
    void cmdNext_Click();
    void cmdBack_Click();
    void optDirect_Click();

    // The About box disables the four buttons while it is open; closing it enables
    // them again, except Back and Next while a split runs.
    void aboutOpened();
    void aboutClosed();
    bool splitRunning() const;

    divaro::Platform& platform();
    divaro::SplitJob& job();
};

// Centres form over owner (a window), or over the screen when owner is null.
void CenterForm(QWidget* form, QWidget* owner = nullptr);
