// divaro: the wizard.

#include <QApplication>
#include <cstdio>

#include "Arguments.h"
#include "Startup.h"
#include "core/SplitJob.h"
#include "widgets/QtPlatform.h"
#include "wizard/frmMain.h"

int main(int argc, char** argv)
{
    // Answered before QApplication, so no display is needed.
    Arguments arguments = ReadArguments(argc, argv);
    if (arguments.asked != Asked::Run) {
        const std::string text = arguments.asked == Asked::Help ? HelpText() : VersionText();
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    int qtArgc = int(arguments.forQt.size()) - 1;
    QApplication app(qtArgc, arguments.forQt.data());
    UseFormFace();
    // After QApplication has taken its own options out of its part.
    divaro::QtPlatform platform(FileArgument(qtArgc, arguments.forQt.data(), arguments.file));
    divaro::SplitJob job;

    frmMain window(platform, job);
    WireUp(window, platform);
    window.load();
    return app.exec();
}
