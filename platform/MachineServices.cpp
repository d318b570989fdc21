#include "MachineServices.h"

#include <QCoreApplication>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "ProgramVersion.h"
#include "UnfinishedFiles.h"
#include "platform/Version.h"

namespace divaro {

namespace {

QString fromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string toUtf8(const QString& s) { return s.toUtf8().toStdString(); }

QSettings store()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QString::fromUtf8(version::ProductName));
}

}  // namespace

std::vector<Drive> MachineDisks::drives() { return DriveScan().drives(); }

Drive MachineDisks::drive(const std::string& id) { return DriveScan().drive(id); }

std::string MachineDisks::mountDisk(const std::string&) { return {}; }

bool MachineDisks::unmountDisk(const std::string&) { return false; }

std::optional<std::string> MachineSettings::readSetting(const std::string& section, const std::string& key)
{
    QSettings s = store();
    QString name = fromUtf8(section) + QLatin1Char('/') + fromUtf8(key);
    if (s.status() != QSettings::NoError || !s.contains(name))
        return std::nullopt;
    return toUtf8(s.value(name).toString());
}

void MachineSettings::writeSetting(const std::string& section, const std::string& key, const std::string& value)
{
    QSettings s = store();
    s.setValue(fromUtf8(section) + QLatin1Char('/') + fromUtf8(key), fromUtf8(value));
    s.sync();
}

VersionInfo MachineSettings::versionInfo() { return ProgramVersion(); }

// The kernel's name of the running program's file; also where no Qt application object exists (the terminal).
std::string MachineSettings::executablePath()
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

std::string MachineSettings::supportAddress()
{
    if (auto stored = readSetting("Current Version", "SupportAddress"); stored && !stored->empty())
        return *stored;
    return version::SupportAddress;
}

void MachineProcess::endProgram()
{
    // The process's end closes every descriptor as it stands, also one a worker
    // thread is writing through right now.
    unfinished::RemoveAll();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

// A pass over an empty queue costs about a microsecond, a clock read some 30 ns:
// events run once a millisecond of work has passed, never later.
void MachineEvents::doEvents()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - eventsRan_ < std::chrono::milliseconds(1))
        return;
    QCoreApplication::processEvents();
    eventsRan_ = std::chrono::steady_clock::now();
}

}  // namespace divaro
