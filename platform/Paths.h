#pragma once
// What a path names, without opening it: kind, length, identity, date; and the
// changes made by name (delete, rename). Folders and the file systems they are
// on are the folders service's (Folders.h).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "Files.h"

namespace divaro {

// What a path names, found without opening it (symbolic links followed).
enum class FileKind { Missing, Regular, Folder, Fifo, Socket, Device, Other };

// What a directory entry itself is: a symbolic link is a link, never followed.
enum class EntryKind { Missing, Regular, Folder, Link, Other };
struct Entry {
    EntryKind kind = EntryKind::Missing;
    std::int64_t length = 0;
};

// Date, time and length of a file, as far as they could be read.
struct FileStamp {
    std::optional<std::chrono::system_clock::time_point> modified;
    std::optional<std::int64_t> length;
};

class Paths {
public:
    virtual ~Paths() = default;

    // RunError 75 for a folder.
    virtual std::int64_t fileLength(const std::string& path) = 0;
    // Whether a directory entry of that name exists (a dangling symlink counts).
    virtual bool exists(const std::string& path) = 0;
    virtual std::optional<FileId> fileId(const std::string& path) = 0;
    virtual FileStamp fileStamp(const std::string& path) = 0;
    // Never blocks, whatever the path names.
    virtual FileKind fileKind(const std::string& path) = 0;
    // A regular file (links followed) that this process may run.
    virtual bool runnable(const std::string& path) = 0;
    // The entry as it is (no link followed); Missing when there is none, RunError
    // when it cannot be looked at (a folder without search permission).
    virtual Entry entry(const std::string& path) = 0;
    // Identity and length of the regular file at path itself (no link followed);
    // none when the name is free or names anything else. Safe from several threads.
    virtual std::optional<OpenFileState> entryState(const std::string& path) = 0;
    virtual void deleteFile(const std::string& path) = 0;
    // Moves a file to a new name. Without replace an entry of that name is never
    // replaced: false then, and nothing moved.
    virtual bool rename(const std::string& from, const std::string& to, bool replace) = 0;
};

}  // namespace divaro
