/*
 * Keeps the job's source path equal to the text of the name box, whether that text is typed,
 * picked or set from code. A change of the box runs txtFTSName_Change, which updates the job and
 * allows Next only while there is text. Leaving by Next then works from the job alone: it checks
 * the name, measures the file and opens it as handle 1.
 */
#include "FileNamePage.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/SafetyChecks.h"
#include "core/SplitJob.h"
#include "core/SplitPreparation.h"
#include "widgets/ChangeRules.h"
#include "widgets/FormTable.h"
#include "widgets/ScreenPlatform.h"

FileNamePage::FileNamePage(divaro::ScreenPlatform& platform, divaro::SplitJob& job, QWidget* parent)
    : Page("picFTSName", parent), platform_(platform), job_(job)
{
    using namespace divaro::form;
    Build(this,
          {
              {Kind::Label, "lblDisplay_26", 0, 0, 4335, 615,
               QT_TR_NOOP(
                   "In the box below, type in the filename of the file you want to split (ex: "
                   "c:\\downloads\\msie301.zip).  If you don't know the name of the file, click on Browse to "
                   "look for it."),
               lblDisplay_26},
              {Kind::Label, "lblDisplay_9", 0, 750, 735, 255, QT_TR_NOOP("Filename:"), lblDisplay_9},
              {Kind::Text, "txtFTSName", 720, 720, 3615, 285, "", txtFTSName},
              {Kind::Button, "cmdFTSBrowse", 3120, 1060, 1215, 315, QT_TR_NOOP("Browse..."), cmdFTSBrowse},
          });
    lblDisplay_9->setBuddy(txtFTSName);  // screen readers name the box by it
    divaro::onChange(txtFTSName, [this] { txtFTSName_Change(); });
    divaro::onClick(cmdFTSBrowse, [this] { cmdFTSBrowse_Click(); });
}

bool FileNamePage::empty() const { return txtFTSName->text().isEmpty(); }

void FileNamePage::setFileName(const QString& path) { divaro::setText(txtFTSName, path); }

Turn FileNamePage::enter(divaro::SplitJob&)
{
    // Only takes Next away: with a name in the box nothing is emitted here, while enterBack emits
    // either way.
    if (empty())
        emit nextAllowed(false);
    return Turn::Stay;
}

void FileNamePage::enterBack(divaro::SplitJob&) { emit nextAllowed(!empty()); }

bool FileNamePage::leave(divaro::SplitJob& job)
{
    // An earlier pass through this page may have left handle 1 open on another source.
    platform_.handles().close(1);
    // Nothing but a regular file is opened: a FIFO would hold the window for ever.
    divaro::CheckNameSurvived(platform_, job.sourcePath);
    // A failure thrown here keeps the page, with handle 1 already closed.
    divaro::MeasureSource(platform_, job);
    platform_.handles().openForReading(1, job.sourcePath);
    return true;
}

void FileNamePage::txtFTSName_Change()
{
    emit nextAllowed(!txtFTSName->text().isEmpty());
    job_.sourcePath = txtFTSName->text().toStdString();
}

void FileNamePage::cmdFTSBrowse_Click()
{
    // With no path from the picker the box keeps its text.
    if (auto path = platform_.pickers().openPicker(window()))
        divaro::setText(txtFTSName, TrimBlanks(*path));
}
