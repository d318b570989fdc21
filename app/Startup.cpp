#include "Startup.h"

#include <QApplication>
#include "about/SplashSetting.h"
#include "about/frmWelcome.h"
#include "launch/LaunchBranch.h"

#include "core/SetMembers.h"
#include "platform/Platform.h"
#include "widgets/Fonts.h"
#include "widgets/ScreenPlatform.h"
#include "wizard/frmMain.h"
#include "wizard/join/frmJoin.h"

namespace {

// The join window for the file on the command line when it is a member of a
// set (or for any file, when asked; none named: one picked). False: the
// wizard starts as it would.
bool RunJoinBranch(frmMain& window, bool asked)
{
    divaro::ScreenPlatform& platform = window.platform();
    std::string file = platform.process().commandLine();
    if (!asked && (file.empty() || !divaro::IsSetMember(platform, file)))
        return false;
    if (file.empty()) {
        const auto picked = platform.pickers().openPicker(nullptr);
        if (!picked)
            platform.process().endProgram();
        file = *picked;
    }
    auto* join = new frmJoin(platform, &window);  // a window of its own, gone with the wizard's
    join->splitInstead = [&window, join](const std::string& path) {
        join->deleteLater();
        if (path == window.platform().process().commandLine()) {
            RunLaunchBranch(window);
            return;
        }
        window.setSourceFile(QString::fromStdString(path));
        window.show();
    };
    join->open(file);
    return true;
}

}  // namespace

void UseFormFace() { QApplication::setFont(divaro::FormFont("MS Sans Serif", 8.25)); }

bool TellOfSeveralFiles(divaro::Platform& platform, const std::vector<std::string>& files)
{
    return !files.empty() && !divaro::OneSet(platform, files);
}

void WireUp(frmMain& window, divaro::Platform& platform, bool joinAsked)
{
    window.joinBranch = [&window, joinAsked] { return RunJoinBranch(window, joinAsked); };
    window.aboutBox = [&window, &platform] {
        ShowAboutBox(
            platform, &window, [&window] { window.aboutOpened(); }, [&window] { window.aboutClosed(); });
    };
    window.splashDue = [&platform] { return SplashDue(platform); };
    window.launchBranch = [&window] { RunLaunchBranch(window); };
}
