/*
 * Runs file, path and folder work for real through the Posix base classes, but lets a test's hooks
 * go first, while disk counts, message boxes, pickers and settings are answered from the public
 * fields of ScriptedPlatform. The nested classes hold a reference to that one platform, so a field
 * changed in mid-test counts from the next call on. File operations report to beforeFileOp through
 * fileOp; a hook that throws stops the real operation before it starts. Message boxes and pickers
 * nobody scripted throw std::logic_error, and the end of the program is an exception too.
 */
#include "ScriptedPlatform.h"

#include <stdexcept>

#include "platform/ProgramVersion.h"
#include "platform/UnfinishedFiles.h"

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
    // One sector size has to divide both numbers: 1024 free and 512 used give sectors of 512, 2
    // clusters free of 3; 1000 free and 512 used fall back to single bytes, 1000 free of 1512.
    std::int64_t sector = (freeBytes % 512 == 0 && usedBytes % 512 == 0) ? 512 : 1;
    DiskCounts c;
    c.sectorsPerCluster = 1;
    c.bytesPerSector = sector;
    c.freeClusters = freeBytes / sector;
    c.totalClusters = (freeBytes + usedBytes) / sector;
    return c;
}

}  // namespace

// The base is built before the members whose references it receives, so nothing may be called
// through them until this constructor has finished. script_ is passed six times because it
// implements six of the interfaces.
ScriptedPlatform::ScriptedPlatform()
    : ScreenPlatform(files_, files_, paths_, folders_, script_, script_, script_, script_, script_, script_),
      version(ProgramVersion())
{
}

DiskCounts ScriptedPlatform::blankDisk(std::int64_t freeBytes) { return countsFor(freeBytes, 0); }

DiskCounts ScriptedPlatform::usedDisk(std::int64_t freeBytes, std::int64_t usedBytes)
{
    return countsFor(freeBytes, usedBytes);
}

Answer ScriptedPlatform::Script::messageBox(const std::string& text, Buttons buttons, Icon icon)
{
    // A responder sees Answer::Ok in the record; what counts is the value it returns.
    MessageRecord record{text, buttons, icon, Answer::Ok};
    if (!s_.answers.empty()) {
        record.answer = s_.answers.front();
        s_.answers.pop_front();
    } else if (s_.responder) {
        record.answer = s_.responder(record);
    } else {
        // Recorded before the throw, so the unexpected box can still be found in messages after
        // the exception is caught.
        s_.messages.push_back(record);
        throw std::logic_error(std::string("unexpected message box (") + buttonsName(buttons) + "): " + text);
    }
    s_.messages.push_back(record);
    return record.answer;
}

void ScriptedPlatform::fileOp(const std::string& op, int handle, std::int64_t position)
{
    // The hook is not locked, so handles used by other threads must stay out of it.
    if (beforeFileOp && handle < FirstFreeHandle)
        beforeFileOp(op, handle, position);
}

void ScriptedPlatform::ScriptedFiles::openPlainForReading(int handle, const std::string& path)
{
    // Both hooks see this open, beforeFileOp first. For a handle from FirstFreeHandle on, only
    // beforePathOp runs.
    s_.fileOp("open", handle, 0);
    if (s_.beforePathOp)
        s_.beforePathOp("open plain", path);
    PosixFiles::openPlainForReading(handle, path);
}

Entry ScriptedPlatform::ScriptedPaths::entry(const std::string& path)
{
    if (s_.beforePathOp)
        s_.beforePathOp("entry", path);
    return PosixPaths::entry(path);
}

std::vector<std::string> ScriptedPlatform::ScriptedFolders::folderNames(const std::string& folder)
{
    if (s_.beforePathOp)
        s_.beforePathOp("names", folder);
    return PosixFolders::folderNames(folder);
}

std::int64_t ScriptedPlatform::ScriptedPaths::fileLength(const std::string& path)
{
    s_.fileOp("length", 0, 0);
    return PosixPaths::fileLength(path);
}

void ScriptedPlatform::ScriptedFiles::openForReading(int handle, const std::string& path)
{
    s_.fileOp("open", handle, 0);
    PosixFiles::openForReading(handle, path);
}

void ScriptedPlatform::ScriptedFiles::createForWriting(int handle, const std::string& path)
{
    s_.fileOp("create", handle, 0);
    PosixFiles::createForWriting(handle, path);
}

void ScriptedPlatform::ScriptedFiles::readAt(int handle, std::int64_t position, char* buffer, std::size_t count)
{
    s_.fileOp("read", handle, position);
    PosixFiles::readAt(handle, position, buffer, count);
}

void ScriptedPlatform::ScriptedFiles::openStandardInput(int handle)
{
    s_.fileOp("open", handle, 0);
    // The base's openForReading is called by its qualified name, so a substituted file is reported
    // as one "open", not two.
    if (s_.standardInput.empty())
        PosixFiles::openStandardInput(handle);
    else
        PosixFiles::openForReading(handle, s_.standardInput);
}

std::size_t ScriptedPlatform::ScriptedFiles::readNext(int handle, char* buffer, std::size_t count)
{
    s_.fileOp("read", handle, 0);
    return PosixFiles::readNext(handle, buffer, count);
}

void ScriptedPlatform::ScriptedFiles::writeAt(int handle, std::int64_t position, const char* data, std::size_t count)
{
    s_.fileOp("write", handle, position);
    PosixFiles::writeAt(handle, position, data, count);
}

bool ScriptedPlatform::ScriptedFiles::copyAt(int source, std::int64_t from, int target, std::int64_t to, std::size_t count)
{
    // Leaves before the hooks, so a refused copy is never reported as "copy".
    if (!s_.allowKernelCopy)
        return false;
    s_.fileOp("copy", target, to);
    // Unlike beforeFileOp, this hook is not filtered by handle.
    if (s_.onKernelCopy)
        s_.onKernelCopy(target, to, count);
    // The base is told only when the script's wish differs from what was last applied, so a test
    // can switch between two copies.
    if (s_.allowCopyFileRange != copyFileRangeApplied_) {
        PosixFiles::allowCopyFileRange(s_.allowCopyFileRange);
        copyFileRangeApplied_ = s_.allowCopyFileRange;
    }
    return PosixFiles::copyAt(source, from, target, to, count);
}

bool ScriptedPlatform::ScriptedPaths::rename(const std::string& from, const std::string& to, bool replace)
{
    s_.fileOp("rename", 0, 0);
    return PosixPaths::rename(from, to, replace);
}

std::optional<OpenFileState> ScriptedPlatform::ScriptedPaths::entryState(const std::string& path)
{
    s_.fileOp("state", 0, 0);
    return PosixPaths::entryState(path);
}

void ScriptedPlatform::ScriptedFiles::flush(int handle)
{
    s_.fileOp("flush", handle, 0);
    PosixFiles::flush(handle);
}

void ScriptedPlatform::ScriptedFolders::flushFileSystem(const std::string& path)
{
    s_.fileOp("syncfs", 0, 0);
    PosixFolders::flushFileSystem(path);
}

bool ScriptedPlatform::ScriptedFolders::lockBase(const std::string& outputBase)
{
    s_.fileOp("lock", 0, 0);
    return PosixFolders::lockBase(outputBase);
}

void ScriptedPlatform::ScriptedPaths::deleteFile(const std::string& path)
{
    s_.fileOp("delete", 0, 0);
    PosixPaths::deleteFile(path);
}

bool ScriptedPlatform::ScriptedFiles::createNew(int handle, const std::string& path)
{
    // Reported under the same name as createForWriting, so a hook that counts "create" counts
    // both.
    s_.fileOp("create", handle, 0);
    return PosixFiles::createNew(handle, path);
}
namespace {

// A held file whose reads and extent answers the script may take over.
class ScriptedHeldFile final : public HeldFile {
public:
    // Keeps a reference to the platform, which must therefore outlive every held file. Hooks are
    // looked up at each call, so one set after the file was taken still works.
    ScriptedHeldFile(std::shared_ptr<HeldFile> file, const ScriptedPlatform& platform)
        : file_(std::move(file)), platform_(platform)
    {
    }
    std::size_t readAt(std::int64_t position, char* buffer, std::size_t count) override
    {
        if (platform_.beforeReadBack)
            platform_.beforeReadBack(file_->path(), position);
        return file_->readAt(position, buffer, count);
    }
    bool sharesExtents(std::int64_t position, std::int64_t length) override
    {
        if (platform_.sharedExtents)
            return platform_.sharedExtents(file_->path(), position, length);
        return file_->sharesExtents(position, length);
    }
    // With scripted extents all held files claim the same domain, 1, wherever they really lie.
    std::uint64_t cloneDomain() override { return platform_.sharedExtents ? 1 : file_->cloneDomain(); }
    const std::string& path() const override { return file_->path(); }

private:
    std::shared_ptr<HeldFile> file_;
    const ScriptedPlatform& platform_;
};

}  // namespace

std::shared_ptr<HeldFile> ScriptedPlatform::ScriptedFiles::holdForReading(int handle)
{
    s_.fileOp("hold", handle, 0);
    return std::make_shared<ScriptedHeldFile>(PosixFiles::holdForReading(handle), s_);
}

std::int64_t ScriptedPlatform::ScriptedFolders::nameLimit(const std::string& folder)
{
    return s_.nameLimitValue > 0 ? s_.nameLimitValue : PosixFolders::nameLimit(folder);
}

// Cleans up first and then throws, since a function that must not return can only leave by an
// exception here. The caller's stack unwinds, and ended and endCount are already set when
// ProgramEnded is caught.
void ScriptedPlatform::Script::endProgram()
{
    unfinished::RemoveAll();
    s_.files_.closeAll();
    s_.ended = true;
    ++s_.endCount;
    throw ProgramEnded{};
}

void ScriptedPlatform::Script::doEvents()
{
    ++s_.eventCount;
    // A hook may itself cause events to be let through; the flag keeps it from being entered
    // again. If onEvents calls doEvents once, eventCount rises by 2 but the hook runs once.
    if (!s_.onEvents || inEvents_)
        return;
    inEvents_ = true;
    try {
        s_.onEvents();
    } catch (...) {
        // The hook may throw, ProgramEnded for instance. With the flag left set, no later call
        // would run the hook.
        inEvents_ = false;
        throw;
    }
    inEvents_ = false;
}

DiskCounts ScriptedPlatform::ScriptedFolders::queryDisk(const std::string& root)
{
    if (s_.diskResponder)
        return s_.diskResponder(root);
    // A used-up queue falls through to the fixed counts: with two queued answers for a root, the
    // third query gets its diskCounts entry, or zeros if it has none.
    if (auto it = s_.diskAnswers.find(root); it != s_.diskAnswers.end() && !it->second.empty()) {
        DiskCounts counts = it->second.front();
        it->second.pop_front();
        return counts;
    }
    if (auto it = s_.diskCounts.find(root); it != s_.diskCounts.end())
        return it->second;
    return {};
}

std::vector<Drive> ScriptedPlatform::Script::drives()
{
    return s_.machineDrives ? s_.machineDrives->drives() : s_.driveList;
}

std::string ScriptedPlatform::Script::mountDisk(const std::string& id)
{
    return s_.mountResponder ? s_.mountResponder(id) : std::string();
}

bool ScriptedPlatform::Script::unmountDisk(const std::string& id)
{
    // Recorded before the answer is known, so refused requests are listed too.
    s_.unmounted.push_back(id);
    return s_.unmountResponder ? s_.unmountResponder(id) : false;
}

Drive ScriptedPlatform::Script::drive(const std::string& id)
{
    if (s_.machineDrives)
        return s_.machineDrives->drive(id);
    // Ids are searched through the whole list before mount points, so an id match wins even over
    // an earlier drive mounted at that text.
    for (const Drive& d : s_.driveList)
        if (d.id == id)
            return d;
    for (const Drive& d : s_.driveList)
        if (d.mountPoint == id)
            return d;
    // The name is the last path component: "/mnt/disk/" gives "disk", "/" stays "/", and a text
    // without a slash is kept whole, as npos + 1 is 0. The id itself keeps its trailing slashes.
    std::string name = id;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    if (name != "/")
        name = name.substr(name.find_last_of('/') + 1);
    if (id.rfind("/dev/", 0) == 0)
        return {id, name, "", false};  // a device not listed has no disk in
    return {id, name, id, false};
}

std::optional<std::string> ScriptedPlatform::Script::openPicker(QWidget*)
{
    // Only an empty queue throws; a queued nullopt is handed on as the picker's answer.
    if (s_.openPickerAnswers.empty())
        throw std::logic_error("unexpected Open picker");
    auto answer = s_.openPickerAnswers.front();
    s_.openPickerAnswers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedPlatform::Script::savePicker(QWidget*)
{
    if (s_.savePickerAnswers.empty())
        throw std::logic_error("unexpected Save picker");
    auto answer = s_.savePickerAnswers.front();
    s_.savePickerAnswers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedPlatform::Script::readSetting(const std::string& section,
                                                                 const std::string& key)
{
    // Section and key are joined as in writeSetting, so "Current Version" and "ShowSplash" find
    // "Current Version/ShowSplash". A setting stored as empty text is returned as such, not as
    // nullopt.
    auto it = s_.settings.find(section + "/" + key);
    if (it == s_.settings.end())
        return std::nullopt;
    return it->second;
}

void ScriptedPlatform::Script::writeSetting(const std::string& section, const std::string& key,
                                            const std::string& value)
{
    s_.settings[section + "/" + key] = value;
}


}  // namespace divaro
