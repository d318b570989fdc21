#include "Startup.h"

#include "about/SplashSetting.h"
#include "about/frmWelcome.h"
#include "launch/LaunchBranch.h"
#include "platform/Platform.h"
#include "wizard/frmMain.h"

void WireUp(frmMain& window, divaro::Platform& platform)
{
    window.aboutBox = [&window, &platform] {
        ShowAboutBox(
            platform, &window, [&window] { window.aboutOpened(); }, [&window] { window.aboutClosed(); });
    };
    window.splashDue = [&platform] { return SplashDue(platform); };
    window.launchBranch = [&window] { RunLaunchBranch(window); };
}
