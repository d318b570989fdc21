#include "DriveList.h"

#include <fcntl.h>
#include <unistd.h>
#include <QSocketNotifier>

#include "platform/Platform.h"

namespace divaro {

DriveList::DriveList(Platform& platform, QWidget* parent) : QComboBox(parent), platform_(platform)
{
    fill();
    drive_ = driveText();
    connect(this, &QComboBox::currentIndexChanged, this, [this] { selectionMoved(); });

    // The kernel flags a change of the mount table as an exceptional condition
    // (POLLPRI) on any open descriptor of it.
    mountsFd_ = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    if (mountsFd_ >= 0) {
        mountsWatch_ = new QSocketNotifier(mountsFd_, QSocketNotifier::Exception, this);
        connect(mountsWatch_, &QSocketNotifier::activated, this, [this] { refresh(); });
    }
}

DriveList::~DriveList()
{
    delete mountsWatch_;
    if (mountsFd_ >= 0)
        ::close(mountsFd_);
}

QString DriveList::driveText() const
{
    return currentIndex() < 0 ? QString() : itemData(currentIndex()).toString();
}

void DriveList::setDrive(const QString& driveText)
{
    int index = findData(driveText);
    if (index < 0) {
        addItem(driveText, driveText);
        index = count() - 1;
    }
    setCurrentIndex(index);  // selectionMoved tells when the drive differs
}

void DriveList::refresh()
{
    refilling_ = true;
    clear();
    fill();
    const int kept = findData(drive_);
    setCurrentIndex(kept >= 0 ? kept : (count() > 0 ? 0 : -1));
    refilling_ = false;
    selectionMoved();
}

void DriveList::fill()
{
    for (const Volume& volume : platform_.volumes()) {
        const QString root = QString::fromStdString(volume.root);
        if (findData(root) >= 0)
            continue;
        addItem(root, root);
        if (!volume.label.empty())
            setItemData(count() - 1, QString::fromStdString(volume.label), Qt::ToolTipRole);
    }
}

void DriveList::selectionMoved()
{
    if (refilling_)
        return;
    const QString now = driveText();
    if (now == drive_)
        return;
    drive_ = now;
    emit driveChanged(now);
}

}  // namespace divaro
