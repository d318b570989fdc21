// divaro: the wizard.

#include <QApplication>

#include "about/SplashSetting.h"
#include "about/frmWelcome.h"
#include "core/SplitJob.h"
#include "launch/LaunchBranch.h"
#include "platform/CommandLine.h"
#include "widgets/QtPlatform.h"
#include "wizard/frmMain.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // After QApplication has taken its own options out of argv.
    divaro::QtPlatform platform(divaro::JoinCommandLine(argc, argv));
    divaro::SplitJob job;

    frmMain window(platform, job);
    window.aboutBox = [&window] { ShowAboutBox(window); };
    window.splashDue = [&platform] { return SplashDue(platform); };
    window.launchBranch = [&window] { RunLaunchBranch(window); };
    window.load();
    return app.exec();
}
