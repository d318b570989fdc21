#pragma once
// Files open on numbered handles: positioned reads and writes, kernel copies,
// safe creation. Every failure throws RunError with the classic number and
// description. Calls on different handles may run on different threads, and so
// may positioned writes at distinct positions of one handle.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "HeldFile.h"
#include "RunError.h"

namespace divaro {

// Identity of a file on this machine (device and inode), following symbolic links.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

// Identity and length of a file open on a handle, and when its inode last changed
// (nanoseconds), which tells a new file apart from an old one of a reused inode.
struct OpenFileState {
    FileId id;
    std::int64_t length = 0;
    std::int64_t changed = 0;
};

// The first number freeHandle gives; callers pick theirs below it.
constexpr int FirstFreeHandle = 1000;

class Files {
public:
    virtual ~Files() = default;

    // Handles are small numbers the caller picks (the split uses 1 and 2), or one
    // from freeHandle for a file of its own (a thread's). Positions are 1-based.
    virtual void openForReading(int handle, const std::string& path) = 0;
    // As openForReading, but a symbolic link at the path is refused, never followed.
    virtual void openPlainForReading(int handle, const std::string& path) = 0;
    // An empty new file, open for writing and reading back: the old directory entry
    // of that name is removed first, so no symbolic link is followed and no other
    // hard link is truncated.
    virtual void createForWriting(int handle, const std::string& path) = 0;
    // A new file exclusively (O_EXCL, no link followed); false when the name is taken.
    virtual bool createNew(int handle, const std::string& path) = 0;
    // Exactly count bytes from position, or RunError 62 when the file ends first.
    virtual void readAt(int handle, std::int64_t position, char* buffer, std::size_t count) = 0;
    virtual void writeAt(int handle, std::int64_t position, const char* data, std::size_t count) = 0;
    // Copies count bytes from position `from` of handle `source` to position `to`
    // of handle `target` inside the kernel. False when the two files cannot be
    // copied that way (the caller then reads and writes); RunError on a real failure.
    virtual bool copyAt(int source, std::int64_t from, int target, std::int64_t to, std::size_t count) = 0;
    // Standard input on handle, to be read in order as it arrives (a pipe, a
    // terminal or a file); closing the handle leaves the process's own open.
    virtual void openStandardInput(int handle) = 0;
    // Up to count bytes of a file read in order, as many as have arrived (waiting
    // for at least one); 0 once it has ended. RunError on a failure.
    virtual std::size_t readNext(int handle, char* buffer, std::size_t count) = 0;
    virtual OpenFileState openFileState(int handle) = 0;
    // The file's data and length on its medium (fdatasync).
    virtual void flush(int handle) = 0;
    virtual void close(int handle) = 0;  // a handle that is not open: nothing
    virtual void closeAll() = 0;
    virtual bool isOpen(int handle) const = 0;
    // A handle number nobody has been given yet (above those callers pick).
    virtual int freeHandle() = 0;
    // The file open on the handle, readable from any thread until released, however
    // the handle and the file's name change meanwhile.
    virtual std::shared_ptr<HeldFile> holdForReading(int handle) = 0;
};

}  // namespace divaro
