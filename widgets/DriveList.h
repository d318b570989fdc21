#pragma once
// A drive list: a combo box of the mounted volumes, removable ones first, that
// follows volumes appearing and vanishing. Its drive text is the mount point.

#include <QComboBox>
#include <QString>

class QSocketNotifier;

namespace divaro {

class Platform;

class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(Platform& platform, QWidget* parent = nullptr);
    ~DriveList() override;

    QString driveText() const;
    // Selects the drive; emits driveChanged only when the drive differs (a drive
    // not listed yet is added, so a chosen drive is never lost).
    void setDrive(const QString& driveText);
    // Reads the volumes again, keeping the selected drive when it is still there.
    void refresh();

signals:
    // The selected drive changed, by the user or by code.
    void driveChanged(const QString& driveText);

private:
    void fill();
    void selectionMoved();

    Platform& platform_;
    QString drive_;  // the drive last made known
    bool refilling_ = false;
    int mountsFd_ = -1;  // the mount table, watched for changes
    QSocketNotifier* mountsWatch_ = nullptr;
};

}  // namespace divaro
