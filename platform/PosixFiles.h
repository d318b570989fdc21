#pragma once
// The file services over POSIX: handles and positioned reads and writes on
// descriptors, safe creation, paths and folders, and errno mapped to run-time
// errors. The real files of every front-end; the scripted platform's build on them.

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <array>
#include <map>
#include <mutex>
#include <unordered_map>
#include <optional>
#include <string>
#include <vector>

#include "Files.h"
#include "Folders.h"
#include "Handles.h"
#include "Paths.h"

namespace divaro {

// Handles and the files open on them, over one table of descriptors.
class PosixFiles : public Handles, public Files {
public:
    PosixFiles() = default;
    PosixFiles(const PosixFiles&) = delete;
    PosixFiles& operator=(const PosixFiles&) = delete;
    ~PosixFiles() override;

    void openForReading(int handle, const std::string& path) override;
    void openPlainForReading(int handle, const std::string& path) override;
    void createForWriting(int handle, const std::string& path) override;
    // O_TMPFILE in the path's folder; linked by its descriptor when named.
    bool createUnnamed(int handle, const std::string& path) override;
    void nameUnnamed(int handle, const std::string& path) override;
    bool createNew(int handle, const std::string& path) override;
    void openStandardInput(int handle) override;
    void close(int handle) override;
    void closeAll() override;
    bool isOpen(int handle) const override;
    int freeHandle() override;

    void readAt(int handle, std::int64_t position, char* buffer, std::size_t count) override;
    void writeAt(int handle, std::int64_t position, const char* data, std::size_t count) override;
    // copy_file_range where the pair allows it, else splice through a pipe (one per
    // thread), else false (the caller reads and writes). What a pair refused is
    // remembered until a source is opened again.
    bool copyAt(int source, std::int64_t from, int target, std::int64_t to, std::size_t count) override;
    // false: act as if every pair refused copy_file_range (the splice path then copies).
    void allowCopyFileRange(bool allowed);
    std::size_t readNext(int handle, char* buffer, std::size_t count) override;
    OpenFileState openFileState(int handle) override;
    void flush(int handle) override;
    // A duplicate of the handle's descriptor (PosixHeldFile.cpp).
    std::shared_ptr<HeldFile> holdForReading(int handle) override;

private:
    struct Open {
        std::atomic<int> fd{-1};  // -1: not open
        std::string path;
    };
    enum class CopyPath { CopyFileRange, Splice, None };
    const Open& handle(int number) const;
    Open* slot(int number) const;
    void openReadOnly(int number, const std::string& path, int flags);
    void keep(int number, int fd, const std::string& path);
    // createForWriting of name in the folder open on folder (or AT_FDCWD).
    void createIn(int number, int folder, const char* name, const std::string& path);
    bool copyFileRange(const Open& in, off_t from, const Open& out, off_t to, std::size_t count);
    bool spliceCopy(const Open& in, off_t from, const Open& out, off_t to, std::size_t count);
    void dropPipe();
    CopyPath firstPath() const { return copyFileRangeAllowed_ ? CopyPath::CopyFileRange : CopyPath::Splice; }

    // Each handle has one user at a time. The numbers callers pick have fixed slots, read
    // without a lock (the split's source and piece); those from freeHandle live in a map
    // whose lock is held only to find or add a slot (nodes stay where they are).
    mutable std::array<Open, FirstFreeHandle> picked_;
    mutable std::unordered_map<int, Open> given_;
    mutable std::mutex givenLock_;
    std::atomic<int> nextFree_{FirstFreeHandle};
    bool copyFileRangeAllowed_ = true;
    std::atomic<bool> noAtime_{true};  // createForWriting asks for O_NOATIME
    std::atomic<CopyPath> copyPath_{CopyPath::CopyFileRange};  // the fastest path not refused yet
};

class PosixPaths : public Paths {
public:
    std::int64_t fileLength(const std::string& path) override;
    bool exists(const std::string& path) override;
    std::optional<FileId> fileId(const std::string& path) override;
    FileStamp fileStamp(const std::string& path) override;
    FileKind fileKind(const std::string& path) override;
    bool runnable(const std::string& path) override;
    Entry entry(const std::string& path) override;
    std::optional<OpenFileState> entryState(const std::string& path) override;
    void deleteFile(const std::string& path) override;
    bool rename(const std::string& from, const std::string& to, bool replace) override;
};

class PosixFolders : public Folders {
public:
    PosixFolders() = default;
    PosixFolders(const PosixFolders&) = delete;
    PosixFolders& operator=(const PosixFolders&) = delete;
    ~PosixFolders() override;

    std::vector<std::string> folderNames(const std::string& folder) override;
    std::int64_t nameLimit(const std::string& folder) override;
    DiskCounts queryDisk(const std::string& root) override;
    void flushFileSystem(const std::string& path) override;
    bool lockBase(const std::string& outputBase) override;
    void unlockBase(const std::string& outputBase) override;
    bool stillNamed(const std::string& outputBase) override;

private:
    std::map<std::string, int> locks_;  // output base -> its folder, held open with the lock
};

}  // namespace divaro
