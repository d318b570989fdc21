/*
 * Keeps the job's output name equal to the name box and proposes a name when the page is reached
 * by Next. Directly to disks, it also has PrepareDirectDisk prepare the first disk, with
 * FirstDiskHost carrying the drive, the recovery choice and the proposed name and size between
 * that call and the pages. The outcome becomes the Turn handed back to the wizard. planWith has to
 * run before that for the recovery choice to count.
 */
#include "OutputNamePage.h"

#include <utility>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "PieceSizePage.h"
#include "RecombinePage.h"
#include "core/DiskChecks.h"
#include "core/SplitJob.h"
#include "widgets/ChangeRules.h"
#include "widgets/FormTable.h"
#include "widgets/ScreenPlatform.h"

OutputNamePage::OutputNamePage(divaro::ScreenPlatform& platform, divaro::SplitJob& job, PieceSizePage& sizes,
                               QWidget* parent)
    : Page("picFTSScript", parent), platform_(platform), job_(job), sizes_(sizes)
{
    using namespace divaro::form;
    Build(
        this,
        {
            {Kind::Label, "lblDisplay_7", 0, 0, 4335, 1215,
             QT_TR_NOOP(
                 "In the box below, type in a name for the files to be created (ex: c:\\temp\\msie301).  If "
                 "you need to create a new directory, or would like to look for a different directory to "
                 "use, click on Browse. The main part of this filename is all that will be used, don't "
                 "worry about the extension, it will be dropped.  Or, if you want, you can split the file "
                 "directly to disks."),
             lblDisplay_7},
            {Kind::Label, "lblDisplay_30", 0, 1350, 735, 255, QT_TR_NOOP("Filename:"), lblDisplay_30},
            {Kind::Text, "txtFTSScript", 720, 1320, 3615, 285, "", txtFTSScript},
            {Kind::Button, "cmdFTSScriptbrowse", 3120, 1680, 1215, 315, QT_TR_NOOP("Browse..."),
             cmdFTSScriptbrowse},
        });
    lblDisplay_30->setBuddy(txtFTSScript);
    divaro::onChange(txtFTSScript, [this] { txtFTSScript_Change(); });
    divaro::onClick(cmdFTSScriptbrowse, [this] { cmdFTSScriptbrowse_Click(); });
}

bool OutputNamePage::empty() const { return txtFTSScript->text().isEmpty(); }

void OutputNamePage::setOutputName(const QString& name) { divaro::setText(txtFTSScript, name); }

namespace {

// The first disk's proposals land in the boxes of the two pages.
class FirstDiskHost : public divaro::DirectDiskHost {
public:
    // Holds references only, so it must not outlive the pages; entered makes one for the length of
    // a single call.
    FirstDiskHost(OutputNamePage& names, PieceSizePage& sizes, const RecombinePage* forms)
        : names_(names), sizes_(sizes), forms_(forms)
    {
    }
    std::string driveText() override { return sizes_.driveText().toStdString(); }
    void setOutputNameText(const std::string& text) override
    {
        names_.setOutputName(QString::fromStdString(text));
    }
    void setSizeText(const std::string& text) override { sizes_.setSizeText(QString::fromStdString(text)); }
    // Until planWith has run there is no recovery page to ask, and the plan counts 0 recovery
    // disks and no DOS form.
    std::int64_t recoveryDisks() override { return forms_ ? forms_->recoveryDisks() : 0; }
    bool dosForm() override { return forms_ && forms_->dosForm(); }

private:
    OutputNamePage& names_;
    PieceSizePage& sizes_;
    const RecombinePage* forms_;
};

}  // namespace

Turn OutputNamePage::entered(divaro::SplitJob& job)
{
    // The exchange stands first so that the flag is used up on every entry. After keepName, the
    // next entry leaves the name alone and the one after it proposes the source path again.
    // Directly to disks the path is proposed in both cases.
    if (!std::exchange(keepName_, false) || sizes_.directMode())
        setOutputName(QString::fromStdString(job.sourcePath));
    Turn turn = Turn::Stay;
    if (sizes_.directMode()) {
        FirstDiskHost host(*this, sizes_, forms_);
        switch (divaro::PrepareDirectDisk(platform_, job, host)) {
        case divaro::FirstDiskOutcome::GoOn:
            turn = Turn::Next;
            break;
        case divaro::FirstDiskOutcome::GoBack:
            sizes_.showDirectChoice();
            turn = Turn::Away;
            break;
        case divaro::FirstDiskOutcome::End:
            turn = Turn::End;
            break;
        }
    }
    // Checked after the disk's preparation, which may have filled the box. It is needed because a
    // box that was empty and stays empty runs no Change, so nothing else would take Next away.
    if (empty())
        emit nextAllowed(false);
    return turn;
}

void OutputNamePage::keepName() { keepName_ = true; }

void OutputNamePage::planWith(const RecombinePage& forms) { forms_ = &forms; }

void OutputNamePage::enterBack(divaro::SplitJob&)
{
    // showPlan writes the plan into the job as well as onto the size page. Directly to disks it is
    // skipped, as there is no plan until a disk is in.
    if (!sizes_.directMode())
        sizes_.showPlan();
}

void OutputNamePage::txtFTSScript_Change()
{
    emit nextAllowed(!txtFTSScript->text().isEmpty());
    // Proposals set from code reach the job through here too, so entered never assigns outputName
    // itself.
    job_.outputName = txtFTSScript->text().toStdString();
}

void OutputNamePage::cmdFTSScriptbrowse_Click()
{
    if (auto path = platform_.pickers().savePicker(window()))
        divaro::setText(txtFTSScript, TrimBlanks(*path));
}
