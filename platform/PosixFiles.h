#pragma once
// Files on numbered handles over POSIX descriptors: positioned reads and writes,
// safe creation, and errno mapped to run-time errors. Shared by the real and the
// scripted platform.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform.h"

namespace divaro {

class PosixFiles {
public:
    PosixFiles() = default;
    PosixFiles(const PosixFiles&) = delete;
    PosixFiles& operator=(const PosixFiles&) = delete;
    ~PosixFiles();

    std::int64_t fileLength(const std::string& path);
    void openForReading(int handle, const std::string& path);
    void createForWriting(int handle, const std::string& path);
    void readAt(int handle, std::int64_t position, char* buffer, std::size_t count);
    void writeAt(int handle, std::int64_t position, const char* data, std::size_t count);
    // copy_file_range where the pair allows it, else splice through a pipe, else
    // false (the caller reads and writes). What a pair refused is remembered until
    // a source is opened again.
    bool copyAt(int source, std::int64_t from, int target, std::int64_t to, std::size_t count);
    // false: act as if every pair refused copy_file_range (the splice path then copies).
    void allowCopyFileRange(bool allowed);
    void close(int handle);
    void closeAll();
    bool isOpen(int handle) const;
    void deleteFile(const std::string& path);
    bool exists(const std::string& path);
    std::optional<FileId> fileId(const std::string& path);
    FileStamp fileStamp(const std::string& path);
    FileKind fileKind(const std::string& path);
    bool createNew(int handle, const std::string& path);
    OpenFileState openFileState(int handle);
    std::vector<std::string> folderNames(const std::string& folder);
    std::int64_t nameLimit(const std::string& folder);

private:
    struct Open {
        int fd;
        std::string path;
    };
    enum class CopyPath { CopyFileRange, Splice, None };
    const Open& handle(int number) const;
    bool copyFileRange(const Open& in, off_t from, const Open& out, off_t to, std::size_t count);
    bool spliceCopy(const Open& in, off_t from, const Open& out, off_t to, std::size_t count);
    void dropPipe();
    CopyPath firstPath() const { return copyFileRangeAllowed_ ? CopyPath::CopyFileRange : CopyPath::Splice; }

    std::map<int, Open> open_;
    bool copyFileRangeAllowed_ = true;
    CopyPath copyPath_ = CopyPath::CopyFileRange;  // the fastest path not refused yet
    int pipe_[2] = {-1, -1};                       // the splice path's pipe, made when first used
    std::size_t pipeSize_ = 0;
};

}  // namespace divaro
