/*
 * Lets the user pick the form of the joining batch file and how many lost disks the recovery data
 * should cover. The widgets themselves hold both choices: dosForm() and recoveryDisks() read them
 * on demand, and the recovery number is also written to the settings at every change. On arrival
 * the output base is settled first, because whether the MS-DOS form can be offered depends on it.
 * On leaving in direct mode the disks are planned again with these choices, and the plan is
 * carried back to the size box and the job.
 */
#include "RecombinePage.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>
#include <string>

#include "PieceSizePage.h"

#include "core/DiskChecks.h"
#include "core/OutputNaming.h"
#include "core/Refused.h"
#include "core/SafetyChecks.h"
#include "core/SplitJob.h"
#include "core/recovery/SplitRecovery.h"
#include "platform/Platform.h"
#include "widgets/ChangeRules.h"
#include "widgets/FormTable.h"

namespace {
const char* const Section = "Current Version";
const char* const RecoveryKey = "RecoveryDisks";  // "0": none
// Bounds both the spin box and the number read from the settings, so a loaded value always fits
// the box.
constexpr int MostRecoveryDisks = 99;
}  // namespace

RecombinePage::RecombinePage(divaro::Platform& platform, PieceSizePage& sizes, QWidget* parent)
    : Page("picRecombining", parent), platform_(platform), sizes_(sizes)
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
            {Kind::Check, "chkRecovery", 480, 1050, 2415, 255, QT_TR_NOOP("Also write recovery data for"),
             chkRecovery},
            {Kind::Custom, "spnRecovery", 2940, 1050, 510, 255, "", spnRecovery},
            {Kind::Label, "lblRecovery", 3510, 1080, 825, 225, QT_TR_NOOP("lost disks"), lblRecovery},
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
        },
        [](const Control&, QWidget* parent) -> QWidget* {
            // The spin box is the only Custom row in the table, so the callback ignores which
            // control it is asked for. The range starts at 1 because "none" is expressed by the
            // check box.
            auto* box = new QSpinBox(parent);
            box->setRange(1, MostRecoveryDisks);
            box->setAlignment(Qt::AlignRight);
            return box;
        });
    optWin95->setChecked(true);
    for (QRadioButton* off : {Option3, Option4, Option5})
        off->setEnabled(false);
    lblRecovery->setBuddy(spnRecovery);
    spnRecovery->setAccessibleName(tr("Recovery data for lost disks"));
    // Loading comes before the connects, so setting the widgets does not write to the settings.
    // With a stored 5, the handlers would otherwise write 1 when the box is ticked and then 5 when
    // the value arrives.
    loadRecoveryChoice();
    connect(chkRecovery, &QCheckBox::toggled, this, [this](bool on) {
        spnRecovery->setEnabled(on);
        storeRecoveryChoice();
    });
    connect(spnRecovery, &QSpinBox::valueChanged, this, [this] { storeRecoveryChoice(); });
}

void RecombinePage::loadRecoveryChoice()
{
    int disks = 0;
    if (const auto stored = platform_.settings().readSetting(Section, RecoveryKey))
        disks = QString::fromStdString(*stored).toInt();  // not a number: none
    // A stored 150 becomes 99, and a stored -3 becomes 0, which leaves the box unticked.
    disks = std::clamp(disks, 0, MostRecoveryDisks);
    chkRecovery->setChecked(disks > 0);
    // Zero is below the spin box's range, so "none" shows as a disabled 1.
    spnRecovery->setValue(std::max(disks, 1));
    spnRecovery->setEnabled(disks > 0);
}

void RecombinePage::storeRecoveryChoice()
{
    // An unticked box is stored as 0, whatever the spin box shows. Ticking it again in the same
    // run brings back the 5 still in the box, but after a reload it starts at 1.
    const int disks = chkRecovery->isChecked() ? spnRecovery->value() : 0;
    platform_.settings().writeSetting(Section, RecoveryKey, std::to_string(disks));
}

int RecombinePage::recoveryDisks() const
{
    return chkRecovery->isChecked() ? spnRecovery->value() : 0;
}

Turn RecombinePage::entered(divaro::SplitJob& job)
{
    job.outputBase = divaro::OutputBaseFor(platform_, job.outputName, job.sourcePath);
    offerDosForm(divaro::CheckDosName(job.outputBase, job.sourcePath));
    return Turn::Stay;
}

bool RecombinePage::leave(divaro::SplitJob& job)
{
    // Only direct mode with a known disk size has a disk plan that the recovery choice can change.
    if (!sizes_.directMode() || job.diskSize == 0)
        return true;
    divaro::DiskPlan plan;
    try {
        // A refusal returns before the size box and the disk count are updated, so the user can
        // choose again on this page.
        plan = divaro::PlanJobDisks(platform_, job, recoveryDisks(), dosForm());
    } catch (const divaro::Refused& tooSmall) {
        platform_.dialogs().messageBox(tooSmall.what(), divaro::Buttons::Ok, divaro::Icon::Exclamation);
        return false;
    }
    if (plan.pieceSize != job.pieceSize)
        sizes_.setSizeText(QString::number(plan.pieceSize));  // the plan follows the size box
    // The count is stored along with the message, so going from 10 to 12 disks is announced once,
    // and passing here again with the same choice is silent.
    if (plan.disks() != job.diskCount) {
        job.diskCount = plan.disks();
        platform_.dialogs().messageBox(divaro::DisksNeededText(job.diskCount), divaro::Buttons::Ok,
                                       divaro::Icon::None);
    }
    return true;
}

void RecombinePage::offerDosForm(bool offered)
{
    optDOS->setEnabled(true);
    if (!offered) {
        optDOS->setEnabled(false);
        // Disabling a radio button does not uncheck it, so without this dosForm() would go on
        // returning true. Offering the form again later does not bring the earlier choice back.
        divaro::select(optWin95);
    }
}

bool RecombinePage::dosForm() const { return optDOS->isChecked(); }

std::int64_t RecombinePage::recoveryVolumes(std::int64_t pieces) const
{
    return divaro::recovery::RecoverySlicesFor(recoveryDisks(), false, pieces);
}
