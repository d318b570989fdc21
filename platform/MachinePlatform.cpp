/*
 * Answers the machine calls of a real run. File calls pass unchanged to files_, which owns the
 * open handles, so the rules for handle numbers and positions are kept there. Drives are scanned
 * anew by a DriveScan made for the call, and settings go through a QSettings object made for the
 * call, so this class keeps no copy of either. Besides files_ and the command line, the object
 * only remembers when doEvents last ran.
 */
#include "MachinePlatform.h"

#include <QCoreApplication>
#include <QSettings>

#include <sys/statvfs.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include "ProgramVersion.h"
#include "platform/Version.h"

namespace divaro {

namespace {

// The length is passed along, so a zero byte inside the string does not end it. Bytes that are not
// valid UTF-8 become replacement characters and do not survive the way back through toUtf8.
QString fromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string toUtf8(const QString& s) { return s.toUtf8().toStdString(); }

QSettings store()
{
    // QSettings can be neither copied nor moved: returning the temporary itself works by
    // guaranteed elision, while a named local would not compile.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QString::fromUtf8(version::ProductName));
}

}  // namespace

MachinePlatform::MachinePlatform(std::string commandLine) : commandLine_(std::move(commandLine)) {}

std::int64_t MachinePlatform::fileLength(const std::string& path) { return files_.fileLength(path); }
void MachinePlatform::openForReading(int handle, const std::string& path)
{
    files_.openForReading(handle, path);
}
void MachinePlatform::createForWriting(int handle, const std::string& path)
{
    files_.createForWriting(handle, path);
}
void MachinePlatform::readAt(int handle, std::int64_t position, char* buffer, std::size_t count)
{
    files_.readAt(handle, position, buffer, count);
}
void MachinePlatform::writeAt(int handle, std::int64_t position, const char* data, std::size_t count)
{
    files_.writeAt(handle, position, data, count);
}
bool MachinePlatform::copyAt(int source, std::int64_t from, int target, std::int64_t to, std::size_t count)
{
    return files_.copyAt(source, from, target, to, count);
}
void MachinePlatform::close(int handle) { files_.close(handle); }
void MachinePlatform::closeAll() { files_.closeAll(); }
bool MachinePlatform::isOpen(int handle) const { return files_.isOpen(handle); }
void MachinePlatform::deleteFile(const std::string& path) { files_.deleteFile(path); }
bool MachinePlatform::exists(const std::string& path) { return files_.exists(path); }
std::optional<FileId> MachinePlatform::fileId(const std::string& path) { return files_.fileId(path); }
FileStamp MachinePlatform::fileStamp(const std::string& path) { return files_.fileStamp(path); }
FileKind MachinePlatform::fileKind(const std::string& path) { return files_.fileKind(path); }
bool MachinePlatform::createNew(int handle, const std::string& path)
{
    return files_.createNew(handle, path);
}
OpenFileState MachinePlatform::openFileState(int handle) { return files_.openFileState(handle); }
std::vector<std::string> MachinePlatform::folderNames(const std::string& folder)
{
    return files_.folderNames(folder);
}
std::int64_t MachinePlatform::nameLimit(const std::string& folder) { return files_.nameLimit(folder); }

std::string MachinePlatform::commandLine() { return commandLine_; }

void MachinePlatform::endProgram()
{
    // The process's end closes every descriptor as it stands, also one a worker
    // thread is writing through right now.
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit runs no destructors and no exit handlers, so the two flushes above are what saves
    // buffered output, and files_ is never torn down.
    std::_Exit(0);
}

// A pass over an empty queue costs about a microsecond, a clock read some 30 ns:
// events run once a millisecond of work has passed, never later.
void MachinePlatform::doEvents()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - eventsRan_ < std::chrono::milliseconds(1))
        return;
    QCoreApplication::processEvents();
    // The clock is read again, so the pass itself does not count as work. A pass from 10 ms to 15
    // ms puts the next one at 16 ms at the earliest; keeping the first reading would let the very
    // next call run another.
    eventsRan_ = std::chrono::steady_clock::now();
}

DiskCounts MachinePlatform::queryDisk(const std::string& root)
{
    struct statvfs st {};
    if (::statvfs(root.c_str(), &st) != 0)
        return {};
    DiskCounts counts;
    // With one sector per cluster, bytes are the product of the counts: blocks of 4096 bytes and
    // 1000 available give 4096 * 1 * 1000 = 4096000 bytes free. f_bavail leaves out the blocks
    // reserved for root.
    counts.bytesPerSector = static_cast<std::int64_t>(st.f_frsize);
    counts.sectorsPerCluster = 1;
    counts.freeClusters = static_cast<std::int64_t>(st.f_bavail);
    counts.totalClusters = static_cast<std::int64_t>(st.f_blocks);
    return counts;
}

std::vector<Drive> MachinePlatform::drives() { return DriveScan().drives(); }

Drive MachinePlatform::drive(const std::string& id) { return DriveScan().drive(id); }

std::optional<std::string> MachinePlatform::readSetting(const std::string& section, const std::string& key)
{
    QSettings s = store();
    QString name = fromUtf8(section) + QLatin1Char('/') + fromUtf8(key);
    // contains tells a key that is absent from one stored with an empty value: the first gives no
    // value, the second an empty string. A settings file that cannot be read counts as absent too.
    if (s.status() != QSettings::NoError || !s.contains(name))
        return std::nullopt;
    return toUtf8(s.value(name).toString());
}

void MachinePlatform::writeSetting(const std::string& section, const std::string& key,
                                   const std::string& value)
{
    QSettings s = store();
    s.setValue(fromUtf8(section) + QLatin1Char('/') + fromUtf8(key), fromUtf8(value));
    // Written out before returning, so that other processes can see the value without waiting for
    // Qt's own delayed write.
    s.sync();
}

VersionInfo MachinePlatform::versionInfo() { return ProgramVersion(); }

std::string MachinePlatform::executablePath() { return toUtf8(QCoreApplication::applicationFilePath()); }

std::string MachinePlatform::supportAddress()
{
    // An empty stored value counts as not set, so the built-in address takes its place.
    if (auto stored = readSetting("Current Version", "SupportAddress"); stored && !stored->empty())
        return *stored;
    return version::SupportAddress;
}

}  // namespace divaro
