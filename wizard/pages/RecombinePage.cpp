#include "RecombinePage.h"

#include <QLabel>
#include <QRadioButton>

#include "core/OutputNaming.h"
#include "core/SafetyChecks.h"
#include "core/SplitJob.h"
#include "widgets/ChangeRules.h"
#include "widgets/FormTable.h"

RecombinePage::RecombinePage(divaro::Platform& platform, QWidget* parent)
    : Page("picRecombining", parent), platform_(platform)
{
    using namespace divaro::form;
    Build(
        this,
        {
            {Kind::Label, "Label1", 0, 0, 4335, 255, QT_TR_NOOP("How will recombining be done?"), Label1},
            {Kind::Label, "Label3", 120, 360, 2295, 255, QT_TR_NOOP("With a .BAT file for..."), Label3},
            {Kind::Option, "optWin95", 480, 600, 3735, 195, QT_TR_NOOP("Windows 95 or Windows NT 3.51+"),
             optWin95},
            {Kind::Option, "optDOS", 480, 840, 2895, 195, QT_TR_NOOP("MS-DOS 5.0 or higher."), optDOS},
            {Kind::Label, "Label4", 120, 1320, 1935, 255, QT_TR_NOOP("Directly from disks..."), Label4},
            {Kind::Option, "Option3", 480, 1560, 2295, 255, QT_TR_NOOP("with a .BAT file."), Option3},
            {Kind::Option, "Option4", 480, 1830, 2655, 195, QT_TR_NOOP("with Divaro 2.0."), Option4},
            {Kind::Option, "Option5", 480, 2070, 3135, 195,
             QT_TR_NOOP("with an MS-DOS self-recombining .EXE."), Option5},
            {Kind::Label, "Label5", 540, 2400, 3735, 495,
             QT_TR_NOOP("^ The three choices above are switched off\nand cannot be chosen in this version."),
             Label5},
            {Kind::Label, "Label2", 0, 3000, 4335, 495,
             QT_TR_NOOP(
                 "If you're not sure which OS you will recombine under, select MS-DOS.  MS-DOS will work "
                 "under Windows 95 and NT."),
             Label2},
        });
    optWin95->setChecked(true);
    for (QRadioButton* off : {Option3, Option4, Option5})
        off->setEnabled(false);
}

Turn RecombinePage::entered(divaro::SplitJob& job)
{
    job.outputBase = divaro::OutputBaseFor(platform_, job.outputName, job.sourcePath);
    offerDosForm(divaro::CheckDosName(job.outputBase, job.sourcePath));
    return Turn::Stay;
}

void RecombinePage::offerDosForm(bool offered)
{
    optDOS->setEnabled(true);
    if (!offered) {
        optDOS->setEnabled(false);
        divaro::select(optWin95);
    }
}

bool RecombinePage::dosForm() const { return optDOS->isChecked(); }
