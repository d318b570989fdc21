#pragma once
// A drive list: a combo box of the machine's drives, removable ones first, that
// follows disks coming and going. Its drive text is the drive's id (see
// platform/Drives.h); an item shows the name a user knows and the free space
// where the box has room for it, the mount point as its tool tip.

#include <QComboBox>
#include <QString>

#include "platform/MountTable.h"

class QSocketNotifier;

namespace divaro {

class Platform;
struct Drive;

class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(Platform& platform, QWidget* parent = nullptr);
    ~DriveList() override;

    QString driveText() const;
    // Selects the drive; emits driveChanged only when the drive differs. A mount
    // point of a listed drive selects that drive; a drive not listed is added,
    // so a chosen drive is never lost.
    void setDrive(const QString& driveText);
    // Reads the drives again. The chosen drive stays chosen, also while its disk
    // is out, and nothing is announced: a change of the mount table is not the user's.
    void refresh();
    // The text the closed box shows for the chosen drive: name and free space when
    // both fit, else the name alone, cut at its end.
    QString shownText() const;
    // Reads the drives again first, and opens wide enough for every item.
    void showPopup() override;

signals:
    // The chosen drive changed, by the user or by code.
    void driveChanged(const QString& driveText);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fill();
    void addDrive(const Drive& drive);
    void selectionMoved();
    void showTip();

    Platform& platform_;
    QString drive_;  // the drive last made known
    bool refilling_ = false;
    MountWatch mounts_;
    QSocketNotifier* mountsWatch_ = nullptr;
};

}  // namespace divaro
