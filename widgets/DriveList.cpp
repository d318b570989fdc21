/*
 * Fills a combo box with the platform's drives and keeps it in step with the mount table. Each
 * item carries the drive's id as its data, with the name, free space and tool tip in further
 * roles, so the id decides which drive is chosen. A move of the index, by the user or by setDrive,
 * leads to selectionMoved, which compares the id with drive_ and emits driveChanged on a
 * difference. refresh rebuilds the items with refilling_ set, so the same path stays silent.
 */
#include "DriveList.h"

#include <QAbstractItemView>
#include <QLocale>
#include <QSocketNotifier>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "platform/Platform.h"

namespace divaro {

namespace {

constexpr int NameRole = Qt::UserRole + 1;
constexpr int FreeRole = Qt::UserRole + 2;

}  // namespace

DriveList::DriveList(Platform& platform, QWidget* parent) : QComboBox(parent), platform_(platform)
{
    // Filled before the signal is connected: the first item added to an empty combo box becomes
    // current, and it is taken as drive_ without an announcement.
    fill();
    drive_ = driveText();
    showTip();
    connect(this, &QComboBox::currentIndexChanged, this, [this] { selectionMoved(); });

    if (mounts_.descriptor() >= 0) {
        mountsWatch_ = new QSocketNotifier(mounts_.descriptor(), QSocketNotifier::Exception, this);
        connect(mountsWatch_, &QSocketNotifier::activated, this, [this] { refresh(); });
    }
}

DriveList::~DriveList()
{
    // As a child of the list the notifier would live until the base class destructor, after
    // mounts_ is gone; it must not outlast the descriptor it watches.
    delete mountsWatch_;
}

QString DriveList::driveText() const
{
    return currentIndex() < 0 ? QString() : itemData(currentIndex()).toString();
}

void DriveList::setDrive(const QString& driveText)
{
    int index = findData(driveText);
    if (index < 0) {
        // A mount point names the drive its disk is in.
        const Drive drive = platform_.disks().drive(driveText.toStdString());
        index = findData(QString::fromStdString(drive.id));
        if (index < 0) {
            addDrive(drive);
            index = count() - 1;
        }
    }
    setCurrentIndex(index);  // selectionMoved tells when the drive differs
}

void DriveList::refresh()
{
    // Clearing, adding and selecting all move the index. Without the flag selectionMoved would
    // take a passing item for a new choice and overwrite drive_.
    refilling_ = true;
    clear();
    fill();
    if (!drive_.isEmpty() && findData(drive_) < 0)
        addDrive(platform_.disks().drive(drive_.toStdString()));  // its disk is out
    setCurrentIndex(drive_.isEmpty() ? (count() > 0 ? 0 : -1) : findData(drive_));
    if (drive_.isEmpty())
        drive_ = driveText();  // the first drive to appear is taken, unannounced
    refilling_ = false;
    showTip();
    update();
}

void DriveList::fill()
{
    // A repeated id is skipped, so findData has one answer for each drive.
    for (const Drive& drive : platform_.disks().drives())
        if (findData(QString::fromStdString(drive.id)) < 0)
            addDrive(drive);
}

void DriveList::addDrive(const Drive& drive)
{
    const QString name = QString::fromStdString(drive.name);
    QString free;
    if (!drive.mountPoint.empty()) {
        const DiskCounts counts = platform_.folders().queryDisk(drive.mountPoint);
        // 1000 free clusters of 8 sectors of 512 bytes make 4096000 bytes, shown as 3.9 MB in an
        // English locale.
        const std::int64_t bytes = counts.freeClusters * counts.sectorsPerCluster * counts.bytesPerSector;
        const QLocale locale = QLocale::system();
        free = locale.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
        free.replace(locale.decimalPoint() + locale.zeroDigit() + QLatin1Char(' '),
                     QStringLiteral(" "));  // "1 MB"
    }
    addItem(free.isEmpty() ? name : name + QStringLiteral("  ") + free, QString::fromStdString(drive.id));
    const int index = count() - 1;
    setItemData(index, name, NameRole);
    setItemData(index, free, FreeRole);
    setItemData(index, drive.mountPoint.empty() ? QString::fromStdString(drive.id) : QString::fromStdString(drive.mountPoint),
                Qt::ToolTipRole);
}

QString DriveList::shownText() const
{
    if (currentIndex() < 0)
        return {};
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const int room =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width();
    const QString whole = itemText(currentIndex());
    if (fontMetrics().horizontalAdvance(whole) <= room)
        return whole;
    return fontMetrics().elidedText(itemData(currentIndex(), NameRole).toString(), Qt::ElideRight, room);
}

void DriveList::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Only the painted text is shortened; the item keeps its whole text for the open list.
    option.currentText = shownText();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void DriveList::showPopup()
{
    refresh();
    // The open list may be wider than the box, so every item shows whole.
    int widest = width();
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fontMetrics().horizontalAdvance(itemText(i)) + 24);
    view()->setMinimumWidth(widest);
    QComboBox::showPopup();
}

void DriveList::selectionMoved()
{
    if (refilling_)
        return;
    showTip();
    const QString now = driveText();
    if (now == drive_)
        return;
    // Stored before the signal, so a slot that calls setDrive or refresh already finds the new
    // drive as the known one.
    drive_ = now;
    emit driveChanged(now);
}

void DriveList::showTip()
{
    setToolTip(currentIndex() < 0 ? QString() : itemData(currentIndex(), Qt::ToolTipRole).toString());
}

}  // namespace divaro
