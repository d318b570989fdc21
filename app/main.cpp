// divaro: the wizard.

#include <QApplication>

#include "Startup.h"
#include "core/SplitJob.h"
#include "platform/CommandLine.h"
#include "widgets/QtPlatform.h"
#include "wizard/frmMain.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    UseFormFace();
    // After QApplication has taken its own options out of argv.
    divaro::QtPlatform platform(divaro::JoinCommandLine(argc, argv));
    divaro::SplitJob job;

    frmMain window(platform, job);
    WireUp(window, platform);
    window.load();
    return app.exec();
}
