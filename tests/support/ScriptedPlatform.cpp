#include "ScriptedPlatform.h"

#include <stdexcept>

#include "platform/ProgramVersion.h"

namespace divaro {

namespace {

const char* buttonsName(Buttons b)
{
    switch (b) {
    case Buttons::Ok:
        return "OK";
    case Buttons::OkCancel:
        return "OK/Cancel";
    case Buttons::RetryCancel:
        return "Retry/Cancel";
    case Buttons::YesNo:
        return "Yes/No";
    }
    return "?";
}

// Counts with whole sectors of 512 bytes where the sizes allow, single bytes otherwise,
// so the free and used byte counts come out exact.
DiskCounts countsFor(std::int64_t freeBytes, std::int64_t usedBytes)
{
    std::int64_t sector = (freeBytes % 512 == 0 && usedBytes % 512 == 0) ? 512 : 1;
    DiskCounts c;
    c.sectorsPerCluster = 1;
    c.bytesPerSector = sector;
    c.freeClusters = freeBytes / sector;
    c.totalClusters = (freeBytes + usedBytes) / sector;
    return c;
}

}  // namespace

ScriptedPlatform::ScriptedPlatform() : version(ProgramVersion()) {}

DiskCounts ScriptedPlatform::blankDisk(std::int64_t freeBytes) { return countsFor(freeBytes, 0); }

DiskCounts ScriptedPlatform::usedDisk(std::int64_t freeBytes, std::int64_t usedBytes)
{
    return countsFor(freeBytes, usedBytes);
}

Answer ScriptedPlatform::messageBox(const std::string& text, Buttons buttons, Icon icon)
{
    MessageRecord record{text, buttons, icon, Answer::Ok};
    if (!answers.empty()) {
        record.answer = answers.front();
        answers.pop_front();
    } else if (responder) {
        record.answer = responder(record);
    } else {
        messages.push_back(record);
        throw std::logic_error(std::string("unexpected message box (") + buttonsName(buttons) + "): " + text);
    }
    messages.push_back(record);
    return record.answer;
}

void ScriptedPlatform::fileOp(const std::string& op, int handle, std::int64_t position)
{
    if (beforeFileOp)
        beforeFileOp(op, handle, position);
}

std::int64_t ScriptedPlatform::fileLength(const std::string& path)
{
    fileOp("length", 0, 0);
    return files_.fileLength(path);
}

void ScriptedPlatform::openForReading(int handle, const std::string& path)
{
    fileOp("open", handle, 0);
    files_.openForReading(handle, path);
}

void ScriptedPlatform::createForWriting(int handle, const std::string& path)
{
    fileOp("create", handle, 0);
    files_.createForWriting(handle, path);
}

void ScriptedPlatform::readAt(int handle, std::int64_t position, char* buffer, std::size_t count)
{
    fileOp("read", handle, position);
    files_.readAt(handle, position, buffer, count);
}

void ScriptedPlatform::writeAt(int handle, std::int64_t position, const char* data, std::size_t count)
{
    fileOp("write", handle, position);
    files_.writeAt(handle, position, data, count);
}

bool ScriptedPlatform::copyAt(int source, std::int64_t from, int target, std::int64_t to, std::size_t count)
{
    if (!allowKernelCopy)
        return false;
    fileOp("copy", target, to);
    if (allowCopyFileRange != copyFileRangeApplied_) {
        files_.allowCopyFileRange(allowCopyFileRange);
        copyFileRangeApplied_ = allowCopyFileRange;
    }
    return files_.copyAt(source, from, target, to, count);
}

void ScriptedPlatform::close(int handle) { files_.close(handle); }
void ScriptedPlatform::closeAll() { files_.closeAll(); }
bool ScriptedPlatform::isOpen(int handle) const { return files_.isOpen(handle); }

void ScriptedPlatform::deleteFile(const std::string& path)
{
    fileOp("delete", 0, 0);
    files_.deleteFile(path);
}

bool ScriptedPlatform::exists(const std::string& path) { return files_.exists(path); }
std::optional<FileId> ScriptedPlatform::fileId(const std::string& path) { return files_.fileId(path); }
FileStamp ScriptedPlatform::fileStamp(const std::string& path) { return files_.fileStamp(path); }
FileKind ScriptedPlatform::fileKind(const std::string& path) { return files_.fileKind(path); }
bool ScriptedPlatform::createNew(int handle, const std::string& path)
{
    fileOp("create", handle, 0);
    return files_.createNew(handle, path);
}
OpenFileState ScriptedPlatform::openFileState(int handle) { return files_.openFileState(handle); }
std::vector<std::string> ScriptedPlatform::folderNames(const std::string& folder)
{
    return files_.folderNames(folder);
}
std::int64_t ScriptedPlatform::nameLimit(const std::string& folder)
{
    return nameLimitValue > 0 ? nameLimitValue : files_.nameLimit(folder);
}

std::string ScriptedPlatform::commandLine() { return commandLineText; }

void ScriptedPlatform::endProgram()
{
    files_.closeAll();
    ended = true;
    ++endCount;
    throw ProgramEnded{};
}

void ScriptedPlatform::doEvents()
{
    ++eventCount;
    if (!onEvents || inEvents_)
        return;
    inEvents_ = true;
    try {
        onEvents();
    } catch (...) {
        inEvents_ = false;
        throw;
    }
    inEvents_ = false;
}

DiskCounts ScriptedPlatform::queryDisk(const std::string& root)
{
    if (diskResponder)
        return diskResponder(root);
    if (auto it = diskAnswers.find(root); it != diskAnswers.end() && !it->second.empty()) {
        DiskCounts counts = it->second.front();
        it->second.pop_front();
        return counts;
    }
    if (auto it = disks.find(root); it != disks.end())
        return it->second;
    return {};
}

std::vector<Drive> ScriptedPlatform::drives() { return machineDrives ? machineDrives->drives() : driveList; }

std::string ScriptedPlatform::mountDisk(const std::string& id)
{
    return mountResponder ? mountResponder(id) : std::string();
}

Drive ScriptedPlatform::drive(const std::string& id)
{
    if (machineDrives)
        return machineDrives->drive(id);
    for (const Drive& d : driveList)
        if (d.id == id)
            return d;
    for (const Drive& d : driveList)
        if (d.mountPoint == id)
            return d;
    std::string name = id;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    if (name != "/")
        name = name.substr(name.find_last_of('/') + 1);
    if (id.rfind("/dev/", 0) == 0)
        return {id, name, "", false};  // a device not listed has no disk in
    return {id, name, id, false};
}

std::optional<std::string> ScriptedPlatform::openPicker(QWidget*)
{
    if (openPickerAnswers.empty())
        throw std::logic_error("unexpected Open picker");
    auto answer = openPickerAnswers.front();
    openPickerAnswers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedPlatform::savePicker(QWidget*)
{
    if (savePickerAnswers.empty())
        throw std::logic_error("unexpected Save picker");
    auto answer = savePickerAnswers.front();
    savePickerAnswers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedPlatform::readSetting(const std::string& section, const std::string& key)
{
    auto it = settings.find(section + "/" + key);
    if (it == settings.end())
        return std::nullopt;
    return it->second;
}

void ScriptedPlatform::writeSetting(const std::string& section, const std::string& key,
                                    const std::string& value)
{
    settings[section + "/" + key] = value;
}

VersionInfo ScriptedPlatform::versionInfo() { return version; }
std::string ScriptedPlatform::executablePath() { return exePath; }
std::string ScriptedPlatform::supportAddress() { return support; }

}  // namespace divaro
