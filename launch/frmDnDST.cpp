#include "frmDnDST.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cmath>

#include "core/SplitJob.h"
#include "widgets/ChangeRules.h"
#include "widgets/DriveList.h"
#include "platform/Platform.h"
#include "wizard/frmMain.h"

namespace {

int px(int twips) { return static_cast<int>(std::lround(twips / 15.0)); }
QRect at(int left, int top, int width, int height) { return QRect(px(left), px(top), px(width), px(height)); }

QRadioButton* option(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

}  // namespace

frmDnDST::frmDnDST(divaro::Platform& platform, divaro::SplitJob& job, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      platform_(platform)
{
    setObjectName(QStringLiteral("frmDnDST"));
    setWindowTitle(QStringLiteral("Drag and Drop \\ Send To"));
    if (parent) {
        setFont(parent->font());  // the main window's face
    }
    setFixedSize(px(3615), px(1950));

    auto* frame = new QGroupBox(QStringLiteral("How would you like to split this file?"), this);
    frame->setObjectName(QStringLiteral("fraDnDST"));
    frame->setGeometry(at(120, 120, 3375, 1335));
    // The border runs through the middle of the caption, so the options placed
    // below it keep clear of the line.
    frame->setStyleSheet(QStringLiteral(
        "QGroupBox#fraDnDST { border: 1px solid palette(mid); border-radius: 2px; margin-top: 7px; }"
        "QGroupBox#fraDnDST::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }"));

    auto* three = option(frame, "optThree", QStringLiteral("3½ disk size, in this directory."),
                         at(120, 240, 2415, 255));
    auto* direct = option(frame, "optDirect", QStringLiteral("Direct to disks in:"), at(120, 600, 3135, 255));
    drive_ = new divaro::DriveList(platform, frame);
    drive_->setObjectName(QStringLiteral("drvDnDST"));
    drive_->setGeometry(at(1680, 570, 1455, 315));
    drive_->setAccessibleName(QStringLiteral("Direct to disks in:"));
    drive_->setEnabled(false);
    auto* custom = option(frame, "optCustom", QStringLiteral("Custom."), at(120, 960, 975, 255));
    three->setChecked(true);

    for (QWidget* inside : frame->findChildren<QWidget*>())
        inside->setFont(font());  // a style sheet would give them the application's

    // The captions are measured in this machine's fonts: widen one that would be
    // cut, and let the drive list begin where the caption of optDirect ends.
    for (QRadioButton* button : {three, custom}) {
        button->resize(std::max(button->width(), button->sizeHint().width()), button->height());
    }
    const int captionEnd = direct->x() + direct->sizeHint().width();
    if (captionEnd > drive_->x()) {
        QRect area = drive_->geometry();
        area.setLeft(captionEnd);
        drive_->setGeometry(area);
    }

    auto* okay = new QPushButton(QStringLiteral("&Okay"), this);
    okay->setObjectName(QStringLiteral("cmdOkay"));
    okay->setGeometry(at(960, 1560, 1215, 315));
    okay->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setGeometry(at(2280, 1560, 1215, 315));

    job.splitMode = 1;
    divaro::onSelect(three, [this, &job] {
        drive_->setEnabled(false);
        job.splitMode = 1;
    });
    divaro::onSelect(direct, [this, &job] {
        drive_->setEnabled(true);
        job.splitMode = 2;
    });
    divaro::onSelect(custom, [this, &job] {
        drive_->setEnabled(false);
        job.splitMode = 3;
    });
    // Okay hides the dialog but keeps it, so the chosen drive can still be read.
    divaro::onClick(okay, [this] { accept(); });
    // Cancel, Escape and the close box all come through reject().
    divaro::onClick(cancel, [this] { reject(); });
}

void frmDnDST::showModal(QWidget* owner)
{
    CenterForm(this, owner);
    // The program ends here, outside any event handler of the dialog.
    if (exec() != QDialog::Accepted) {
        platform_.endProgram();
    }
}

QString frmDnDST::driveText() const { return drive_->driveText(); }
