#pragma once
// The main window as the program assembles it, over the scripted platform, and a
// way to act on a modal window once it is up.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "about/SplashSetting.h"
#include "about/frmWelcome.h"
#include "core/SplitJob.h"
#include "launch/LaunchBranch.h"
#include "tests/support/ScriptedPlatform.h"
#include "tests/support/TestApp.h"
#include "wizard/frmMain.h"

// The program's start-up wiring: About box, splash setting, launch branch.
struct Program {
    divaro::ScriptedPlatform platform;
    divaro::SplitJob job;
    std::unique_ptr<frmMain> main;

    Program()
    {
        TestApp();
        platform.version.productName = "Divaro 2.0";
        platform.version.fileDescription = "Splits a file into numbered pieces";
        platform.version.title = "Divaro";
        platform.version.major = 2;
        platform.version.revision = 1;
    }
    ~Program()
    {
        // Windows left open by an ended run must not outlive the test.
        main.reset();
    }

    void noSplash() { platform.settings["Current Version/ShowSplash"] = "False"; }

    // A fresh main window, started as the program starts it.
    frmMain& start()
    {
        main = std::make_unique<frmMain>(platform, job);
        frmMain& window = *main;
        window.aboutBox = [&window] { ShowAboutBox(window); };
        window.splashDue = [this] { return SplashDue(platform); };
        window.launchBranch = [&window] { RunLaunchBranch(window); };
        window.load();
        return window;
    }

    // A control of the main window itself, not of a dialog over it.
    template <typename Control>
    Control* find(const char* name) const
    {
        for (Control* found : main->findChildren<Control*>(QString::fromLatin1(name))) {
            if (found->window() == main.get())
                return found;
        }
        return nullptr;
    }
    QPushButton* button(const char* name) const { return find<QPushButton>(name); }
};

// Acts once on the modal window of that name when an event loop finds it up.
class WhenModal {
public:
    WhenModal(const QString& name, std::function<void(QWidget*)> action)
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this, name, action] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->objectName() == name && !fired_) {
                fired_ = true;
                timer_.stop();
                action(modal);
            }
        });
        timer_.start();
    }
    bool fired() const { return fired_; }

private:
    QTimer timer_;
    bool fired_ = false;
};

template <typename Control>
Control* child(QWidget* window, const char* name)
{
    return window->findChild<Control*>(QString::fromLatin1(name));
}
