// The step machine: Next and Back between the seven pages, with the work of
// each step.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/OutputNaming.h"
#include "core/PiecePlan.h"
#include "core/PieceWriter.h"
#include "core/SafetyChecks.h"
#include "frmMain.h"
#include "widgets/ChangeRules.h"
#include "widgets/ScreenPlatform.h"

namespace {

QString number(std::int64_t n) { return QString::number(n); }

QString text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

bool frmMain::directMode() const { return optDirect->isChecked() || job_.splitMode == 2; }

// The failure handler of steps 2 and 5: the message, then one step back, or the
// end when the program was started with a file. A run-time error gets the
// sentence of the place; a refusal says in its own words what to change.
void frmMain::stepFailed(const std::string& message, bool withSentence)
{
    const bool launched = !platform_.commandLine().empty();
    const std::string sentence = launched ? "This file cannot be split." : "Please choose a different file.";
    platform_.messageBox(withSentence ? message + "\r" + sentence : message, divaro::Buttons::Ok,
                         divaro::Icon::Exclamation);
    if (launched)
        platform_.endProgram();
    cmdBack_Click();
}

void frmMain::fillSummary()
{
    divaro::setText(lblFinishFTS, text(job_.sourcePath));
    lblFinishNumbFiles->setText(number(job_.pieceCount));
    lblFinishAllsize->setText(number(job_.pieceSize));
    lblFinishLastSize->setText(number(job_.lastPieceSize));
    const bool lastIsFull = job_.lastPieceSize == job_.pieceSize;
    for (QWidget* w : {static_cast<QWidget*>(lblDisplay(21)), static_cast<QWidget*>(lblFinishLastSize),
                       static_cast<QWidget*>(lblDisplay(0))})
        w->setVisible(!lastIsFull);
    lblFinishNum_1->setText(number(lastIsFull ? job_.pieceCount : job_.pieceCount - 1));
    divaro::setText(lblFinishName, text(divaro::PatternName(job_.outputBase)));
}

void frmMain::cmdNext_Click()
{
    if (splitRunning_)
        return;  // the piece writer owns handle 1 and the job until it returns
    job_.wizardStep += 1;
    cmdBack->show();

    switch (job_.wizardStep) {
    case 1:
        picWelcome->hide();
        if (txtFTSName->text().isEmpty())
            cmdNext->setEnabled(false);
        picFTSName->show();
        break;

    case 2:
        picFTSName->hide();
        try {
            platform_.close(1);
            job_.sourceSize = platform_.fileLength(job_.sourcePath);
            platform_.openForReading(1, job_.sourcePath);
            divaro::setText(lblFilename, text(job_.sourcePath));
            lblFilesize->setText(number(job_.sourceSize));
            optDisk_Click();
            planRefresh();
            if (optDirect->isChecked())
                cmdNext->setEnabled(true);
            picFTSOptions->show();
        } catch (const divaro::RunError& error) {
            stepFailed(divaro::errorText(error));
        }
        break;

    case 3:
        picFTSOptions->hide();
        picFTSScript->show();
        divaro::setText(txtFTSScript, text(job_.sourcePath));
        if (directMode())
            divaro::PrepareDirectDisk(platform_, job_, *this);
        if (txtFTSScript->text().isEmpty())
            cmdNext->setEnabled(false);
        break;

    case 4:
        picFTSScript->hide();
        picRecombining->show();
        optDOS->setEnabled(true);
        job_.outputBase = divaro::MakeOutputBase(job_.outputName);
        if (!divaro::CheckDosName(job_.outputBase, job_.sourcePath)) {
            optDOS->setEnabled(false);
            divaro::select(optWin95);
        }
        break;

    case 5:
        try {
            platform_.closeAll();
            picRecombining->hide();
            fillSummary();
            cmdNext->setText("&Finish");
            picFinish->show();
            divaro::CheckSplitIsSafe(platform_, job_.sourcePath, job_.outputBase, job_.pieceCount,
                                     optDOS->isChecked());
            divaro::ProbeOutputFolder(platform_, job_.outputBase);
        } catch (const divaro::RunError& error) {
            stepFailed(divaro::errorText(error));
        } catch (const divaro::SplitRefused& refusal) {
            stepFailed(refusal.what(), false);
        }
        break;

    case 6: {
        picFinish->hide();
        cmdBack->setEnabled(false);
        cmdNext->setEnabled(false);
        lblDone->setText("Please wait...");
        lblDisplay(13)->hide();
        picDONE->show();
        const divaro::SplitRequest request{job_.sourcePath, job_.outputBase,    job_.pieceSize,
                                           job_.pieceCount, job_.lastPieceSize, job_.splitMode};
        splitRunning_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{splitRunning_};
        divaro::SplitFile(platform_, *this, request);
        splitRunning_ = false;
        lblDisplay(13)->show();
        lblDone->setText("Done!");
        cmdNext->setText("Restart");
        cmdCancel->setText("Close");
        cmdNext->setEnabled(true);
        break;
    }

    case 7:
        job_.wizardStep = 0;
        picDONE->hide();
        picWelcome->show();
        divaro::setText(txtFTSName, QString());
        divaro::setText(txtFTSScript, QString());
        cmdBack->hide();
        cmdBack->setEnabled(true);
        cmdNext->setEnabled(true);
        cmdCancel->setText("Cancel");
        cmdNext->setText("&Next >");
        break;

    default:
        break;
    }
}

void frmMain::cmdBack_Click()
{
    if (splitRunning_)
        return;
    const int old = job_.wizardStep;
    job_.wizardStep -= 1;
    if (old == 1)
        cmdBack->hide();

    switch (job_.wizardStep) {
    case 0:
        picFTSName->hide();
        picWelcome->show();
        cmdNext->setEnabled(true);
        break;
    case 1:
        picFTSOptions->hide();
        picFTSName->show();
        cmdNext->setEnabled(!txtFTSName->text().isEmpty());
        break;
    case 2:
        picFTSOptions->show();
        picFTSScript->hide();
        break;
    case 3:
        picRecombining->hide();
        if (!directMode())
            planRefresh();
        picFTSScript->show();
        break;
    case 4:
        picFinish->hide();
        picRecombining->show();
        cmdNext->setText("&Next >");
        if (directMode())
            cmdBack_Click();
        break;
    default:
        break;
    }
}
