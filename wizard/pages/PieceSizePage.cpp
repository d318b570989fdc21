/*
 * Runs the wizard step that fixes how large the pieces are and shows the resulting split while the
 * user chooses. The size box feeds the plan: the floppy option writes its size there, sizeValue
 * reads the text back, and showPlan stores the plan in the shared SplitJob, redraws the figures
 * and decides whether Next is allowed. Directly to disks takes another path: showDirectChoice
 * hides the figures and leaves the job alone. Later pages learn the choice through directMode and
 * driveText. enter has to run first, since it brings the source's path and length from the job
 * onto the page.
 */
#include "PieceSizePage.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "core/PiecePlan.h"
#include "core/SplitJob.h"
#include "widgets/ChangeRules.h"
#include "widgets/DriveList.h"
#include "widgets/FormTable.h"

namespace {
// Holds typing to 999999999 bytes. It limits the length of the text, not the value, so sizeValue
// still needs its own overflow check for longer text set from code.
constexpr int TypedDigits = 9;
}

// The order matters: Build fills the widget members, then the starting state is set, and the
// handlers are connected last. Checking optDisk here therefore runs no handler, and no plan is
// made from the job before enter.
PieceSizePage::PieceSizePage(divaro::Platform& platform, divaro::SplitJob& job, QWidget* parent)
    : Page("picFTSOptions", parent), job_(job)
{
    using namespace divaro::form;
    const Maker drive = [&platform](const Control&, QWidget* parent) {
        return new divaro::DriveList(platform, parent);
    };
    Build(
        this,
        {
            {Kind::ReadOnly, "lblFilename", 0, 0, 4335, 285, "", lblFilename},
            {Kind::Label, "lblDisplay_1", 0, 390, 135, 255, QT_TR_NOOP("is"), lblDisplay_1, nullptr,
             Qt::AlignRight},
            {Kind::Number, "lblFilesize", 200, 360, 1575, 255, "", lblFilesize},
            {Kind::Label, "lblDisplay_20", 1815, 390, 615, 255, QT_TR_NOOP("bytes."), lblDisplay_20},
            {Kind::Separator, "fraLines_2", -30, 720, 4400, 30, "", fraLines_2},
            {Kind::Label, "lblDisplay_17", 0, 840, 3855, 255,
             QT_TR_NOOP("What size do you want the pieces to be?"), lblDisplay_17},
            {Kind::Option, "optDisk", 120, 1080, 3135, 285, QT_TR_NOOP("3\u00bd disk size.   1457664 bytes."),
             optDisk},
            {Kind::Option, "optExact", 120, 1440, 1255, 285, QT_TR_NOOP("No more than"), optExact},
            {Kind::Text, "txtExact", 1400, 1415, 1340, 285, "", txtExact},
            {Kind::Label, "lblExactbytes", 2780, 1470, 615, 255, QT_TR_NOOP("bytes."), lblExactbytes},
            {Kind::Option, "optDirect", 120, 1800, 3135, 255, QT_TR_NOOP("Directly to disks in"), optDirect},
            {Kind::Custom, "drvDirect", 1800, 1760, 2295, 315, "", drvDirect},
            {Kind::Separator, "fraLines_1", -30, 2170, 4400, 30, "", fraLines_1},
            {Kind::Label, "lblDisplay_18", 0, 2280, 2775, 255, QT_TR_NOOP("Details about the splitting:"),
             lblDisplay_18},
            {Kind::Number, "lblNumber", 120, 2520, 900, 255, "", lblNumber},
            {Kind::Label, "lblDisplay_8", 1080, 2550, 1335, 255, QT_TR_NOOP("files will be made."),
             lblDisplay_8},
            {Kind::Number, "lblNumb_1", 120, 2880, 900, 255, "", lblNumb_1},
            {Kind::Label, "lblDisplay_10", 1080, 2910, 855, 255, QT_TR_NOOP("file(s) will be"),
             lblDisplay_10},
            {Kind::Number, "lblAllsize", 1965, 2880, 1335, 255, "", lblAllsize},
            {Kind::Label, "lblDisplay_11", 3360, 2910, 495, 255, QT_TR_NOOP("bytes."), lblDisplay_11},
            {Kind::Label, "lblDisplay_12", 360, 3240, 1575, 255, QT_TR_NOOP("And the last file will be"),
             lblDisplay_12},
            {Kind::Number, "lblLastsize", 1965, 3210, 1335, 255, "", lblLastsize},
            {Kind::Label, "lblDisplay_31", 3360, 3240, 615, 255, QT_TR_NOOP("bytes."), lblDisplay_31},
        },
        drive);

    lblFilename->resize(lblFilename->width(), Px(255));  // loading the form makes the box lower
    txtExact->setAlignment(Qt::AlignRight);
    txtExact->setMaxLength(TypedDigits);
    optDisk->setChecked(true);
    // Matches optDisk being chosen. showDirectChoice is what enables the list again.
    drvDirect->setEnabled(false);
    lblFilename->setAccessibleName(tr("File to split:"));
    txtExact->setAccessibleName(optExact->text());
    drvDirect->setAccessibleName(optDirect->text());

    divaro::onChange(txtExact, [this] { showPlan(); });
    divaro::onSelect(optDisk, [this] { optDisk_Click(); });
    divaro::onSelect(optExact, [this] { optExact_Click(); });
    divaro::onSelect(optDirect, [this] { optDirect_Click(); });
    divaro::onDriveChange(drvDirect, [this] { drvDirect_Change(); });
    // Both widgets are watched for mouse presses because neither QLineEdit nor QLabel has a
    // clicked signal. A press on the word after the box then counts as a press in the box.
    txtExact->installEventFilter(this);
    lblExactbytes->installEventFilter(this);
}

void PieceSizePage::showFile(const QString& path, std::int64_t size)
{
    divaro::setText(lblFilename, path);
    lblFilesize->setText(QString::number(size));
}

// Filling the page resets the size box to the floppy size through optDisk_Click, even when another
// option is chosen. With directly to disks chosen, Next is allowed again at the end, because the
// plan just shown for the floppy size may have refused it.
Turn PieceSizePage::enter(divaro::SplitJob& job)
{
    showFile(QString::fromStdString(job.sourcePath), job.sourceSize);
    optDisk_Click();
    showPlan();
    if (directChosen())
        emit nextAllowed(true);
    return Turn::Stay;
}

// The length on display serves as the record of what the plan was made for. If it still equals the
// job's, the page stays as the user left it; otherwise the size in the box is kept and planned
// again for the new length.
void PieceSizePage::enterBack(divaro::SplitJob& job)
{
    if (lblFilesize->text() == QString::number(job.sourceSize))
        return;
    showFile(QString::fromStdString(job.sourcePath), job.sourceSize);
    showPlan();
}

bool PieceSizePage::directChosen() const { return optDirect->isChecked(); }

// The job is asked on each call as well as the option, so a mode set there counts even while
// another option is checked on the page.
bool PieceSizePage::directMode() const
{
    return directChosen() || job_.splitMode == divaro::SplitMode::DirectToDisks;
}

QString PieceSizePage::driveText() const { return drvDirect->driveText(); }

void PieceSizePage::setSizeText(const QString& text) { divaro::setText(txtExact, text); }

// optDirect_Click is called outright so that the list is enabled before its drive is set.
void PieceSizePage::chooseDirect(const QString& driveText)
{
    divaro::select(optDirect);
    optDirect_Click();
    divaro::setDrive(drvDirect, driveText);
}

void PieceSizePage::chooseSize(std::int64_t bytes)
{
    divaro::select(optExact);
    divaro::setText(txtExact, QString::number(bytes));
}

// The leading digits of the box (pasted text may hold others); none reads as 0.
std::int64_t PieceSizePage::sizeValue() const
{
    std::int64_t value = 0;
    for (QChar c : txtExact->text()) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        // Below this limit value * 10 + 9 still fits in 64 bits. Reading stops with the digits
        // gathered so far, so the result is a very large size and not a negative one. For shorter
        // text, "12a5" gives 12 and "a5" gives 0.
        if (value > (INT64_MAX - 9) / 10)
            break;  // far beyond any file; stop before overflowing
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

void PieceSizePage::showSizeLine(bool shown)
{
    for (QWidget* w : std::initializer_list<QWidget*>{lblNumb_1, lblDisplay_10, lblAllsize, lblDisplay_11})
        w->setVisible(shown);
}

void PieceSizePage::showLastLine(bool shown)
{
    for (QWidget* w : std::initializer_list<QWidget*>{lblDisplay_12, lblLastsize, lblDisplay_31})
        w->setVisible(shown);
}

void PieceSizePage::showPlan()
{
    // A value set from code may be longer than typing allows; once the text fits
    // again, typing is held to nine digits.
    if (txtExact->text().size() <= TypedDigits && txtExact->maxLength() != TypedDigits)
        txtExact->setMaxLength(TypedDigits);

    const std::int64_t v = sizeValue();
    // Everything is shown and allowed first, then taken back by the checks below. That way nothing
    // stays hidden from an earlier size or from directly to disks, and the last nextAllowed signal
    // is the one that counts.
    showSizeLine(true);
    showLastLine(true);
    emit nextAllowed(true);
    // An empty box or a zero makes no new plan, so the job keeps the previous one. The checks
    // below therefore get the size itself as well as the job, and they come after the plan is
    // stored.
    if (v > 0) {
        divaro::ComputePiecePlan(job_, v);
        lblNumber->setText(QString::number(job_.pieceCount));
        lblNumb_1->setText(QString::number(divaro::FullPieceCount(job_)));
        lblAllsize->setText(QString::number(v));
        lblLastsize->setText(QString::number(job_.lastPieceSize));
    }
    if (!divaro::LastPieceDiffers(job_, v))
        showLastLine(false);
    if (!divaro::SplitPossible(job_, v)) {
        showSizeLine(false);
        emit nextAllowed(false);
        lblNumber->setText(tr("No"));
    }
}

// showPlan is called here too because the box may already hold the floppy size. Going from
// directly to disks back to this option, the text does not change, yet the hidden figures must
// return.
void PieceSizePage::optDisk_Click()
{
    divaro::setText(txtExact, QString::number(divaro::FloppySize));
    showPlan();
    drvDirect->setEnabled(false);
}

void PieceSizePage::optExact_Click()
{
    showPlan();
    drvDirect->setEnabled(false);
}

// Click of txtExact and of lblExactbytes.
void PieceSizePage::txtExact_Click()
{
    showPlan();
    divaro::select(optExact);
}

void PieceSizePage::optDirect_Click() { showDirectChoice(); }

// No size can be judged before a disk is in, so Next is allowed without a check. The size box
// keeps its text, ready for a return to the other options.
void PieceSizePage::showDirectChoice()
{
    lblNumber->setText(tr("Unknown"));
    showSizeLine(false);
    showLastLine(false);
    drvDirect->setEnabled(true);
    emit nextAllowed(true);
}

void PieceSizePage::drvDirect_Change() { divaro::select(optDirect); }

// Keys fall into three groups. Some pass without touching the choice, such as Enter, arrows and
// the editing shortcuts; Backspace passes and chooses optExact; printable keys choose optExact,
// and then only a digit passes. So "5" is entered, while "x" is discarded but still moves the
// choice.
bool PieceSizePage::txtExact_KeyPress(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return false;  // the default and cancel buttons keep them
    // Needs its own case: its text is a control character, so the printable test below would let
    // it through without choosing optExact.
    case Qt::Key_Backspace:
        divaro::select(optExact);
        return false;
    default:
        break;
    }
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Copy) ||
        event->matches(QKeySequence::Cut) || event->matches(QKeySequence::SelectAll) ||
        event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
        return false;
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return false;  // navigation and other keys without a character
    divaro::select(optExact);
    const QChar c = text.at(0);
    return text.size() != 1 || c < QLatin1Char('0') || c > QLatin1Char('9');
}

// The key filter and the Clicks of the size box and its label.
bool PieceSizePage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtExact && event->type() == QEvent::KeyPress)
        return txtExact_KeyPress(static_cast<QKeyEvent*>(event));
    // The press is only noticed, not consumed: it goes on to the base class, so the box still
    // places its cursor.
    if ((watched == txtExact || watched == lblExactbytes) && event->type() == QEvent::MouseButtonPress &&
        static_cast<QWidget*>(watched)->isEnabled())
        txtExact_Click();
    return Page::eventFilter(watched, event);
}
