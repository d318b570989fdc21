// divaro: the wizard.

#include <QCoreApplication>
#include <cstdio>
#include <exception>

#include "Arguments.h"
#include "GuardedApplication.h"
#include "QtCatalog.h"
#include "Startup.h"
#include "core/PieceWriter.h"
#include "core/SplitJob.h"
#include "platform/UnfinishedFiles.h"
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
    GuardedApplication app(qtArgc, arguments.forQt.data());
    UseFormFace();
    UseTranslations(QCoreApplication::applicationDirPath() +
                    QStringLiteral("/../" DIVARO_DATADIR "/divaro/translations"));
    // After QApplication has taken its own options out of its part.
    divaro::PosixPaths paths;  // the platform's command line waits for this answer
    const auto several = SeveralFiles(paths, qtArgc, arguments.forQt.data(), arguments.file);
    divaro::QtPlatform platform(several.empty() ? FileArgument(qtArgc, arguments.forQt.data(), arguments.file)
                                                : several.front());
    divaro::unfinished::RemoveOnSignals();  // a probe or a join file of a run never outlives it
    divaro::SplitJob job;
    const auto fail = [&platform](const divaro::RunError& failure) {
        platform.dialogs().messageBox(divaro::UnexpectedErrorText(platform, failure), divaro::Buttons::Ok,
                                      divaro::Icon::Exclamation);
        platform.process().endProgram();
    };
    app.onFailure = fail;

    try {
        if (TellOfSeveralFiles(platform, several))
            platform.dialogs().messageBox(SeveralFilesText(several), divaro::Buttons::Ok,
                                          divaro::Icon::Information);
        frmMain window(platform, job);
        WireUp(window, platform, arguments.join);
        window.load();
        return app.exec();
    } catch (...) {
        fail(FailureOf(std::current_exception()));
    }
    return 1;
}
