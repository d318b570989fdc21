/*
 * Turns a file name on the command line into a driven run of the wizard. The dialog stores the
 * chosen mode in the job it shares with the wizard, the name is checked, and the mode then decides
 * how far the pages are run. A RunError or Refused thrown on the way ends in a message box and the
 * end of the program; an empty command line changes nothing.
 */
#include "LaunchBranch.h"

#include <QCoreApplication>

#include "core/PiecePlan.h"
#include "core/SafetyChecks.h"
#include "core/SplitJob.h"
#include "frmDnDST.h"
#include "platform/RunError.h"
#include "widgets/ScreenPlatform.h"
#include "wizard/frmMain.h"

namespace {

// A text of this file in the user's language.
std::string Tr(const char* text) { return QCoreApplication::translate("LaunchBranch", text).toStdString(); }

// The dialog is loaded when first needed and stays loaded, hidden, after Okay.
frmDnDST* launchDialog(frmMain& main)
{
    if (auto* dialog = main.findChild<frmDnDST*>()) {
        return dialog;
    }
    // As a child of main the dialog is found by findChild() next time and is deleted together with
    // main.
    return new frmDnDST(main.platform(), main.job(), &main);
}

void reportAndEnd(divaro::Platform& platform, const std::string& text)
{
    platform.dialogs().messageBox(text, divaro::Buttons::Ok, divaro::Icon::Exclamation);
    platform.process().endProgram();
}

void run(frmMain& main, const std::string& commandLine)
{
    using divaro::SplitMode;
    divaro::Platform& platform = main.platform();
    frmDnDST* dialog = launchDialog(main);
    dialog->showModal(&main);

    // Before the bytes of the name meet a QString, and before anything is opened.
    divaro::CheckNameEncoding(commandLine);
    divaro::CheckSourceIsFile(platform, commandLine);
    const QString path = QString::fromStdString(commandLine);
    // The dialog's options write the mode into the job, so it can be read only once showModal()
    // has returned.
    switch (main.job().splitMode) {
    case SplitMode::FloppyHere:
        // A file of exactly FloppySize counts as fitting.
        if (platform.paths().fileLength(commandLine) <= divaro::FloppySize) {
            platform.dialogs().messageBox(
                Tr(QT_TRANSLATE_NOOP("LaunchBranch", "This file already fits on a 3½ disk.")),
                divaro::Buttons::Ok, divaro::Icon::Information);
        } else {
            main.setSourceFile(path);
            main.runTo(Step::OutputName);
            main.show();
            main.runTo(Step::Progress);
        }
        platform.process().endProgram();
        break;
    case SplitMode::DirectToDisks:
        main.setSourceFile(path);
        main.runTo(Step::FileName);
        main.show();
        // The hidden dialog still holds the drive, which has to reach the wizard before the
        // Progress step runs.
        main.chooseDirect(dialog->driveText());
        main.runTo(Step::Progress);
        break;
    case SplitMode::Custom:
        main.setSourceFile(path);
        main.runTo(Step::PieceSize);
        main.show();
        break;
    case SplitMode::Interactive:
        break;
    }
}

}  // namespace

void RunLaunchBranch(frmMain& main)
{
    divaro::Platform& platform = main.platform();
    try {
        const std::string commandLine = platform.process().commandLine();
        if (commandLine.empty()) {
            return;
        }
        run(main, commandLine);
    } catch (const divaro::RunError& error) {
        // JoinCommandLine turns several arguments into one text, which as a path may well lead
        // nowhere; hence the hint about multiple files for this one error.
        reportAndEnd(platform,
                     divaro::errorText(error) + "\r" +
                         (error.number() == divaro::err::PathNotFound
                              ? Tr(QT_TRANSLATE_NOOP("LaunchBranch",
                                                     "This could be caused by dropping multiple files."))
                              : Tr(QT_TRANSLATE_NOOP("LaunchBranch", "Sorry, this file cannot be split."))));
    } catch (const divaro::Refused& refused) {
        reportAndEnd(platform,
                     std::string(refused.what()) + "\r" +
                         Tr(QT_TRANSLATE_NOOP("LaunchBranch", "Sorry, this file cannot be split.")));
    }
}
