#include "Startup.h"

#include <QApplication>
#include "about/SplashSetting.h"
#include "about/frmWelcome.h"
#include "launch/LaunchBranch.h"

#include "platform/Platform.h"
#include "widgets/Fonts.h"
#include "wizard/frmMain.h"

void UseFormFace() { QApplication::setFont(divaro::FormFont("MS Sans Serif", 8.25)); }

void WireUp(frmMain& window, divaro::Platform& platform)
{
    window.aboutBox = [&window, &platform] {
        ShowAboutBox(
            platform, &window, [&window] { window.aboutOpened(); }, [&window] { window.aboutClosed(); });
    };
    window.splashDue = [&platform] { return SplashDue(platform); };
    window.launchBranch = [&window] { RunLaunchBranch(window); };
}
