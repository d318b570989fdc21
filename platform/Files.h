#pragma once
// What is done with a file open on a handle (Handles.h): positioned reads and
// writes, kernel copies, reads in order, its state, flushing, holding it open.
// Every failure throws RunError with the classic number and description. Calls
// on different handles may run on different threads, and so may positioned
// writes at distinct positions of one handle.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "HeldFile.h"
#include "RunError.h"

namespace divaro {

// Identity of a file on this machine (device and inode), following symbolic links.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

// Identity and length of a file open on a handle, when its inode last changed
// (nanoseconds), which tells a new file apart from an old one of a reused inode,
// and when its bytes were last written (nanoseconds).
struct OpenFileState {
    FileId id;
    std::int64_t length = 0;
    std::int64_t changed = 0;
    std::int64_t written = 0;
};

class Files {
public:
    virtual ~Files() = default;

    // Positions are 1-based.
    // Exactly count bytes from position, or RunError 62 when the file ends first.
    virtual void readAt(int handle, std::int64_t position, char* buffer, std::size_t count) = 0;
    virtual void writeAt(int handle, std::int64_t position, const char* data, std::size_t count) = 0;
    // Copies count bytes from position `from` of handle `source` to position `to`
    // of handle `target` inside the kernel. False when the two files cannot be
    // copied that way (the caller then reads and writes); RunError on a real failure.
    virtual bool copyAt(int source, std::int64_t from, int target, std::int64_t to, std::size_t count) = 0;
    // Up to count bytes of a file read in order, as many as have arrived (waiting
    // for at least one); 0 once it has ended. RunError on a failure.
    virtual std::size_t readNext(int handle, char* buffer, std::size_t count) = 0;
    virtual OpenFileState openFileState(int handle) = 0;
    // The file's data and length on its medium (fdatasync).
    virtual void flush(int handle) = 0;
    // The file open on the handle, readable from any thread until released, however
    // the handle and the file's name change meanwhile.
    virtual std::shared_ptr<HeldFile> holdForReading(int handle) = 0;
};

}  // namespace divaro
