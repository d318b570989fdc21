#include "frmDnDST.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "core/SplitJob.h"
#include "platform/Platform.h"
#include "widgets/CenterForm.h"
#include "widgets/ChangeRules.h"
#include "widgets/DriveList.h"
#include "widgets/FormTable.h"

frmDnDST::frmDnDST(divaro::Platform& platform, divaro::SplitJob& job, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      platform_(platform)
{
    setObjectName(QStringLiteral("frmDnDST"));
    setWindowTitle(tr("Drag and Drop \\ Send To"));
    if (parent) {
        setFont(parent->font());  // the main window's face
    }
    setFixedSize(divaro::form::Px(3615), divaro::form::Px(1950));

    using namespace divaro::form;
    const Maker drive = [&platform](const Control&, QWidget* parent) {
        return new divaro::DriveList(platform, parent);
    };
    Build(this,
          {
              {Kind::Group, "fraDnDST", 120, 120, 3375, 1335,
               QT_TR_NOOP("How would you like to split this file?"), frame_},
              {Kind::Option, "optThree", 120, 240, 2415, 255, QT_TR_NOOP("3½ disk size, in this directory."),
               three_, "fraDnDST"},
              {Kind::Option, "optDirect", 120, 600, 3135, 255, QT_TR_NOOP("Direct to disks in:"), direct_,
               "fraDnDST"},
              {Kind::Custom, "drvDnDST", 1680, 570, 1455, 315, "", drive_, "fraDnDST"},
              {Kind::Option, "optCustom", 120, 960, 975, 255, QT_TR_NOOP("Custom."), custom_, "fraDnDST"},
              {Kind::Button, "cmdOkay", 960, 1560, 1215, 315, QT_TR_NOOP("&Okay"), okay_},
              {Kind::Button, "cmdCancel", 2280, 1560, 1215, 315, QT_TR_NOOP("Cancel"), cancel_},
          },
          drive);
    // The border runs through the middle of the caption, so the options placed
    // below it keep clear of the line.
    frame_->setStyleSheet(QStringLiteral(
        "QGroupBox#fraDnDST { border: 1px solid palette(mid); border-radius: 2px; margin-top: 7px; }"
        "QGroupBox#fraDnDST::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }"));
    drive_->setAccessibleName(tr("Direct to disks in:"));
    drive_->setEnabled(false);
    three_->setChecked(true);

    for (QWidget* inside : frame_->findChildren<QWidget*>())
        inside->setFont(font());  // a style sheet would give them the application's

    // The captions are measured in this machine's fonts: widen one that would be
    // cut, and let the drive list begin where the caption of optDirect ends.
    for (QRadioButton* button : {three_, custom_}) {
        button->resize(std::max(button->width(), button->sizeHint().width()), button->height());
    }
    const int captionEnd = direct_->x() + direct_->sizeHint().width();
    if (captionEnd > drive_->x()) {
        QRect area = drive_->geometry();
        area.setLeft(captionEnd);
        drive_->setGeometry(area);
    }

    okay_->setDefault(true);

    job.splitMode = divaro::SplitMode::FloppyHere;
    divaro::onSelect(three_, [this, &job] {
        drive_->setEnabled(false);
        job.splitMode = divaro::SplitMode::FloppyHere;
    });
    divaro::onSelect(direct_, [this, &job] {
        drive_->setEnabled(true);
        job.splitMode = divaro::SplitMode::DirectToDisks;
    });
    divaro::onSelect(custom_, [this, &job] {
        drive_->setEnabled(false);
        job.splitMode = divaro::SplitMode::Custom;
    });
    // Okay hides the dialog but keeps it, so the chosen drive can still be read.
    divaro::onClick(okay_, [this] { accept(); });
    // Cancel, Escape and the close box all come through reject().
    divaro::onClick(cancel_, [this] { reject(); });
}

void frmDnDST::showModal(QWidget* owner)
{
    CenterForm(this, owner);
    // The program ends here, outside any event handler of the dialog.
    if (exec() != QDialog::Accepted) {
        platform_.process().endProgram();
    }
}

QString frmDnDST::driveText() const { return drive_->driveText(); }
