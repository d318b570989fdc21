#include "LaunchBranch.h"

#include <QLineEdit>
#include <QRadioButton>

#include "core/PiecePlan.h"
#include "core/SafetyChecks.h"
#include "core/SplitJob.h"
#include "frmDnDST.h"
#include "widgets/ChangeRules.h"
#include "widgets/DriveList.h"
#include "platform/Platform.h"
#include "platform/RunError.h"
#include "wizard/frmMain.h"

namespace {

// A control of the main window itself; the launch dialog, a child window of it,
// has controls of the same names.
template <typename Control>
Control* control(frmMain& main, const char* name)
{
    for (Control* found : main.findChildren<Control*>(QString::fromLatin1(name))) {
        if (found->window() == &main) {
            return found;
        }
    }
    Q_ASSERT_X(false, "RunLaunchBranch", name);
    return nullptr;
}

// The dialog is loaded when first needed and stays loaded, hidden, after Okay.
frmDnDST* launchDialog(frmMain& main)
{
    if (auto* dialog = main.findChild<frmDnDST*>(QStringLiteral("frmDnDST"))) {
        return dialog;
    }
    return new frmDnDST(main.platform(), main.job(), &main);
}

void next(frmMain& main, int times)
{
    for (int i = 0; i < times; ++i) {
        main.cmdNext_Click();
    }
}

void reportAndEnd(divaro::Platform& platform, const std::string& text)
{
    platform.messageBox(text, divaro::Buttons::Ok, divaro::Icon::Exclamation);
    platform.endProgram();
}

void run(frmMain& main, const std::string& commandLine)
{
    divaro::Platform& platform = main.platform();
    frmDnDST* dialog = launchDialog(main);
    dialog->showModal(&main);

    auto* fileName = control<QLineEdit>(main, "txtFTSName");
    const QString path = QString::fromStdString(commandLine);
    switch (main.job().splitMode) {
    case 1:
        if (platform.fileLength(commandLine) <= divaro::FloppySize) {
            platform.messageBox("This file already fits on a 3½ disk.", divaro::Buttons::Ok,
                                divaro::Icon::Information);
        } else {
            divaro::setText(fileName, path);
            next(main, 3);
            main.show();
            next(main, 3);
        }
        platform.endProgram();
        break;
    case 2:
        divaro::setText(fileName, path);
        next(main, 1);
        main.show();
        divaro::select(control<QRadioButton>(main, "optDirect"));
        main.optDirect_Click();
        divaro::setDrive(control<divaro::DriveList>(main, "drvDirect"), dialog->driveText());
        next(main, 4);
        break;
    case 3:
        divaro::setText(fileName, path);
        next(main, 2);
        main.show();
        break;
    }
}

}  // namespace

void RunLaunchBranch(frmMain& main)
{
    divaro::Platform& platform = main.platform();
    try {
        const std::string commandLine = platform.commandLine();
        if (commandLine.empty()) {
            return;
        }
        run(main, commandLine);
    } catch (const divaro::RunError& error) {
        reportAndEnd(platform, divaro::errorText(error) + "\r" +
                                   (error.number() == divaro::err::PathNotFound
                                        ? "This could be caused by dropping multiple files."
                                        : "Sorry, this file cannot be split."));
    } catch (const divaro::SplitRefused& refused) {
        reportAndEnd(platform, std::string(refused.what()) + "\rSorry, this file cannot be split.");
    }
}
