// The piece-size page: the three choices, the size box with its key filter, and
// the plan display.

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/PiecePlan.h"
#include "frmMain.h"
#include "widgets/ChangeRules.h"
#include "widgets/DriveList.h"

namespace {
constexpr int TypedDigits = 9;
}

// The leading digits of the box (pasted text may hold others); none reads as 0.
std::int64_t frmMain::sizeValue() const
{
    std::int64_t value = 0;
    for (QChar c : txtExact->text()) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        if (value > (INT64_MAX - 9) / 10)
            break;  // far beyond any file; stop before overflowing
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

void frmMain::showSizeLine(bool shown)
{
    for (QWidget* w : {static_cast<QWidget*>(lblNumb_1), static_cast<QWidget*>(lblDisplay(10)),
                       static_cast<QWidget*>(lblAllsize), static_cast<QWidget*>(lblDisplay(11))})
        w->setVisible(shown);
}

void frmMain::showLastLine(bool shown)
{
    for (QWidget* w : {static_cast<QWidget*>(lblDisplay(12)), static_cast<QWidget*>(lblLastsize),
                       static_cast<QWidget*>(lblDisplay(31))})
        w->setVisible(shown);
}

// The Change action of txtExact.
void frmMain::planRefresh()
{
    // A value set from code may be longer than typing allows; once the text fits
    // again, typing is held to nine digits.
    if (txtExact->text().size() <= TypedDigits && txtExact->maxLength() != TypedDigits)
        txtExact->setMaxLength(TypedDigits);

    const std::int64_t v = sizeValue();
    showSizeLine(true);
    showLastLine(true);
    cmdNext->setEnabled(true);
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
        cmdNext->setEnabled(false);
        lblNumber->setText("No");
    }
}

void frmMain::optDisk_Click()
{
    divaro::setText(txtExact, QString::number(divaro::FloppySize));
    planRefresh();
    drvDirect->setEnabled(false);
}

void frmMain::optExact_Click()
{
    planRefresh();
    drvDirect->setEnabled(false);
}

// Click of txtExact and of lblExactbytes.
void frmMain::txtExact_Click()
{
    planRefresh();
    divaro::select(optExact);
}

void frmMain::optDirect_Click()
{
    lblNumber->setText("Unknown");
    showSizeLine(false);
    showLastLine(false);
    drvDirect->setEnabled(true);
    cmdNext->setEnabled(true);
}

void frmMain::drvDirect_Change() { divaro::select(optDirect); }

bool frmMain::txtExact_KeyPress(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return false;  // the default and cancel buttons keep them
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
bool frmMain::sizeBoxEvent(QObject* watched, QEvent* event)
{
    if (watched == txtExact && event->type() == QEvent::KeyPress)
        return txtExact_KeyPress(static_cast<QKeyEvent*>(event));
    if ((watched == txtExact || watched == lblExactbytes) && event->type() == QEvent::MouseButtonPress &&
        static_cast<QWidget*>(watched)->isEnabled())
        txtExact_Click();
    return false;
}
