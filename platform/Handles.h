#pragma once
// Numbered handles: files opened, created and closed on them. What is read and
// written through a handle is the files service's (Files.h); both share one
// table of handles. Every failure throws RunError with the classic number and
// description. Calls on different handles may run on different threads.

#include <string>

#include "RunError.h"

namespace divaro {

// The first number freeHandle gives; callers pick theirs below it.
constexpr int FirstFreeHandle = 1000;

class Handles {
public:
    virtual ~Handles() = default;

    // Handles are small numbers the caller picks (the split uses 1 and 2), or one
    // from freeHandle for a file of its own (a thread's).
    virtual void openForReading(int handle, const std::string& path) = 0;
    // As openForReading, but a symbolic link at the path is refused, never followed.
    virtual void openPlainForReading(int handle, const std::string& path) = 0;
    // An empty new file, open for writing and reading back: the old directory entry
    // of that name is removed first, so no symbolic link is followed and no other
    // hard link is truncated.
    virtual void createForWriting(int handle, const std::string& path) = 0;
    // A new file with no name yet in the folder of path, open on handle for writing and
    // reading back; false where that file system has no such files. The file goes away
    // when it is closed unnamed.
    virtual bool createUnnamed(int /*handle*/, const std::string& /*path*/) { return false; }
    // Gives the unnamed file open on handle the name path, the old entry of that name
    // removed first as createForWriting does.
    virtual void nameUnnamed(int /*handle*/, const std::string& /*path*/) { throw RunError(err::PathFileAccess); }
    // A new file exclusively (O_EXCL, no link followed); false when the name is taken.
    virtual bool createNew(int handle, const std::string& path) = 0;
    // Standard input on handle, to be read in order as it arrives (a pipe, a
    // terminal or a file); closing the handle leaves the process's own open.
    virtual void openStandardInput(int handle) = 0;
    virtual void close(int handle) = 0;  // a handle that is not open: nothing
    virtual void closeAll() = 0;
    virtual bool isOpen(int handle) const = 0;
    // A handle number nobody has been given yet (above those callers pick).
    virtual int freeHandle() = 0;
};

}  // namespace divaro
