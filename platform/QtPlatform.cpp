/*
 * Serves the program's platform calls on a Qt desktop: message boxes, file pickers, stored
 * settings, the list of mounted volumes and version details. File operations pass straight to
 * files_, which holds the open handles, while disk counts come directly from statvfs. Text is
 * UTF-8 in std::string on the caller's side and is converted to and from QString at this border.
 * Settings are opened afresh for each access, so no settings object is kept between calls.
 */
#include "QtPlatform.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStorageInfo>

#include <sys/statvfs.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#ifndef DIVARO_SUPPORT_ADDRESS
#define DIVARO_SUPPORT_ADDRESS "support@divaro.invalid"
#endif
#ifndef DIVARO_VERSION_MAJOR
// One test guards all three numbers: a build that defines the major number must define the other
// two as well.
#define DIVARO_VERSION_MAJOR 2
#define DIVARO_VERSION_MINOR 0
#define DIVARO_VERSION_PATCH 0
#endif

namespace divaro {

namespace {

// Besides titling the message boxes, this names the settings file, so changing it leaves settings
// stored earlier unread.
const char* const kTitle = "Divaro 2.0";

QString fromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string toUtf8(const QString& s) { return s.toUtf8().toStdString(); }

// CR LF and lone CR break the line; Qt wants LF.
QString shownText(const std::string& text)
{
    QString s = fromUtf8(text);
    // The pair must go first: "a\r\nb" becomes "a\nb", whereas replacing lone CRs first would give
    // two line breaks.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QSettings store()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(kTitle));
}

// File systems of the kernel's own that hold no user files.
bool isPseudoFileSystem(const QByteArray& type)
{
    static const std::set<QByteArray> pseudo = {
        "proc",     "sysfs",    "cgroup",    "cgroup2",    "devpts",          "devtmpfs",
        "mqueue",   "debugfs",  "tracefs",   "securityfs", "pstore",          "bpf",
        "configfs", "fusectl",  "hugetlbfs", "autofs",     "binfmt_misc",     "rpc_pipefs",
        "nsfs",     "efivarfs", "selinuxfs", "ramfs",      "fuse.gvfsd-fuse", "fuse.portal",
    };
    return pseudo.count(type) != 0;
}

// True for the folder itself and what lies below it. The added slash keeps "/runtime" from
// counting as under "/run".
bool underFolder(const QString& path, const char* folder)
{
    QString f = QString::fromLatin1(folder);
    return path == f || path.startsWith(f + QLatin1Char('/'));
}

// Mount points of the system's own: devices, kernel views and runtime folders.
bool isSystemMount(const QString& mount)
{
    // Tested before "/run" below, which would otherwise hide the removable media mounted here.
    if (underFolder(mount, "/run/media"))
        return false;
    for (const char* folder : {"/proc", "/sys", "/dev", "/run"})
        if (underFolder(mount, folder))
            return true;
    return false;
}

// The kernel's removable flag of the block device holding a volume.
bool removableDevice(const QByteArray& device)
{
    // Sources that are not device paths, such as "tmpfs", have no block device to ask.
    if (!device.startsWith('/'))
        return false;
    char resolved[PATH_MAX];
    // Follows links such as those in /dev/mapper to the kernel's own device name, which is the
    // name /sys/class/block uses.
    if (!::realpath(device.constData(), resolved))
        return false;
    std::string name = resolved;
    if (name.rfind("/dev/", 0) != 0)
        return false;
    name = name.substr(name.find_last_of('/') + 1);
    // A partition's flag lives with its disk, one folder up.
    for (const char* rel : {"/removable", "/../removable"}) {
        // The class entry is a link into the device tree, so ".." leads from sda1 to its disk sda.
        // A whole disk answers on the first try.
        std::ifstream flag("/sys/class/block/" + name + rel);
        char c = 0;
        if (flag.get(c))
            return c == '1';
    }
    return false;
}

}  // namespace

QtPlatform::QtPlatform(std::string commandLine) : commandLine_(std::move(commandLine)) {}

Answer QtPlatform::messageBox(const std::string& text, Buttons buttons, Icon icon)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QString::fromLatin1(kTitle));
    box.setWindowModality(Qt::ApplicationModal);
    // Keeps a message or path containing something like "<b>" from being shown as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(shownText(text));
    switch (icon) {
    case Icon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Icon::Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    }
    // The standard buttons are set before the default and escape buttons, which must name buttons
    // already in the box. Closing the window counts as pressing the escape button: Cancel where
    // there is one, otherwise Ok.
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case Buttons::RetryCancel:
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Retry);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    }
    box.exec();
    QAbstractButton* pressed = box.clickedButton();
    if (pressed == box.button(QMessageBox::Ok))
        return Answer::Ok;
    if (pressed == box.button(QMessageBox::Retry))
        return Answer::Retry;
    if (pressed == box.button(QMessageBox::Cancel))
        return Answer::Cancel;
    return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
}

std::int64_t QtPlatform::fileLength(const std::string& path) { return files_.fileLength(path); }
void QtPlatform::openForReading(int handle, const std::string& path) { files_.openForReading(handle, path); }
void QtPlatform::createForWriting(int handle, const std::string& path)
{
    files_.createForWriting(handle, path);
}
void QtPlatform::readAt(int handle, std::int64_t position, char* buffer, std::size_t count)
{
    files_.readAt(handle, position, buffer, count);
}
void QtPlatform::writeAt(int handle, std::int64_t position, const char* data, std::size_t count)
{
    files_.writeAt(handle, position, data, count);
}
bool QtPlatform::copyAt(int source, std::int64_t from, int target, std::int64_t to, std::size_t count)
{
    return files_.copyAt(source, from, target, to, count);
}
void QtPlatform::close(int handle) { files_.close(handle); }
void QtPlatform::closeAll() { files_.closeAll(); }
bool QtPlatform::isOpen(int handle) const { return files_.isOpen(handle); }
void QtPlatform::deleteFile(const std::string& path) { files_.deleteFile(path); }
bool QtPlatform::exists(const std::string& path) { return files_.exists(path); }
std::optional<FileId> QtPlatform::fileId(const std::string& path) { return files_.fileId(path); }
FileStamp QtPlatform::fileStamp(const std::string& path) { return files_.fileStamp(path); }

std::string QtPlatform::commandLine() { return commandLine_; }

// _Exit runs no destructors or exit handlers and may leave stdio buffers unwritten, so the handles
// are closed and both streams flushed first. The exit status is 0.
void QtPlatform::endProgram()
{
    files_.closeAll();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

// Event handlers run inside this call, so state they touch may have changed when it returns.
void QtPlatform::doEvents() { QCoreApplication::processEvents(); }

// Presents each file system fragment as a cluster of one sector, because statvfs counts blocks in
// f_frsize units. With f_frsize 4096 and f_bavail 1000, the free space is 4096 * 1 * 1000 =
// 4096000 bytes. f_bavail leaves out blocks reserved for privileged users. On failure the counts
// are those of a default DiskCounts.
DiskCounts QtPlatform::queryDisk(const std::string& root)
{
    struct statvfs st {};
    if (::statvfs(root.c_str(), &st) != 0)
        return {};
    DiskCounts counts;
    counts.bytesPerSector = static_cast<std::int64_t>(st.f_frsize);
    counts.sectorsPerCluster = 1;
    counts.freeClusters = static_cast<std::int64_t>(st.f_bavail);
    counts.totalClusters = static_cast<std::int64_t>(st.f_blocks);
    return counts;
}

std::vector<Volume> QtPlatform::volumes()
{
    std::vector<Volume> list;
    std::set<std::string> seen;
    for (const QStorageInfo& info : QStorageInfo::mountedVolumes()) {
        if (!info.isValid() || !info.isReady() || isPseudoFileSystem(info.fileSystemType()))
            continue;
        QString mount = info.rootPath();
        if (isSystemMount(mount))
            continue;
        Volume v;
        v.root = toUtf8(mount);
        // A mount point can be listed more than once when one volume is mounted over another; the
        // first entry that passes the tests above is kept.
        if (!seen.insert(v.root).second)
            continue;
        v.label = toUtf8(info.displayName());
        // The usual mount folders settle the question by path alone; the device's flag is read
        // just for volumes mounted elsewhere.
        v.removable = underFolder(mount, "/media") || underFolder(mount, "/run/media") ||
                      underFolder(mount, "/mnt") || removableDevice(info.device());
        list.push_back(std::move(v));
    }
    // Removable volumes come first, and both groups keep their order: "/", "/media/a", "/home",
    // "/media/b" becomes "/media/a", "/media/b", "/", "/home".
    std::stable_partition(list.begin(), list.end(), [](const Volume& v) { return v.removable; });
    return list;
}

std::optional<std::string> QtPlatform::openPicker(QWidget* owner)
{
    QString name = QFileDialog::getOpenFileName(owner, QStringLiteral("Open"), QDir::homePath(),
                                                QStringLiteral("All Files (*)"));
    name = name.trimmed();
    // A cancelled dialog returns an empty name.
    if (name.isEmpty())
        return std::nullopt;
    return toUtf8(name);
}

// Asks until the user cancels or picks a name that is new or writable. The dialog does not ask
// about overwriting, so an existing writable file is returned without a question. After a
// read-only choice it opens again at that file.
std::optional<std::string> QtPlatform::savePicker(QWidget* owner)
{
    QString start = QDir::homePath();
    for (;;) {
        QString name = QFileDialog::getSaveFileName(owner, QStringLiteral("Save"), start,
                                                    QStringLiteral("All Files (*)"), nullptr,
                                                    QFileDialog::DontConfirmOverwrite);
        name = name.trimmed();
        if (name.isEmpty())
            return std::nullopt;
        QFileInfo info(name);
        if (!info.exists() || info.isWritable())
            return toUtf8(name);
        start = name;  // a read-only file: ask again
    }
}

// Section and key join as "section/key", which the INI format stores as a key within a group. A
// missing key and a settings file that cannot be read or parsed both give nullopt, while a key
// stored with no text gives an empty string.
std::optional<std::string> QtPlatform::readSetting(const std::string& section, const std::string& key)
{
    QSettings s = store();
    QString name = fromUtf8(section) + QLatin1Char('/') + fromUtf8(key);
    if (s.status() != QSettings::NoError || !s.contains(name))
        return std::nullopt;
    return toUtf8(s.value(name).toString());
}

void QtPlatform::writeSetting(const std::string& section, const std::string& key, const std::string& value)
{
    QSettings s = store();
    s.setValue(fromUtf8(section) + QLatin1Char('/') + fromUtf8(key), fromUtf8(value));
    // Writes the change out before returning instead of leaving it to Qt's own later save.
    s.sync();
}

VersionInfo QtPlatform::versionInfo()
{
    VersionInfo v;
    v.productName = "Divaro 2.0";
    v.fileDescription = "Splits a file into pieces that fit on disks";
    v.title = "Divaro";
    v.major = DIVARO_VERSION_MAJOR;
    v.minor = DIVARO_VERSION_MINOR;
    v.revision = DIVARO_VERSION_PATCH;
    v.legalCopyright = "Copyright (C) 2026 the Divaro developers";
    v.legalTrademarks = "Divaro is a name of the Divaro developers.";
    return v;
}

// Qt needs the application object to exist before it can give this path.
std::string QtPlatform::executablePath() { return toUtf8(QCoreApplication::applicationFilePath()); }

std::string QtPlatform::supportAddress()
{
    // A stored setting wins over the built-in address, but an empty one counts as not set.
    if (auto stored = readSetting("Current Version", "SupportAddress"); stored && !stored->empty())
        return *stored;
    return DIVARO_SUPPORT_ADDRESS;
}

// Skips the program name and joins the rest with blanks: "my" and "file" give "my file", so the
// original argument borders are lost. With no arguments the result is empty.
std::string JoinCommandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    // Drops one pair of quotes around the whole line. The size test keeps a lone quote from being
    // taken as both the opening and the closing one.
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
        line = line.substr(1, line.size() - 2);
    return line;
}

}  // namespace divaro
