#pragma once
// What a path names and the file system it is on, without opening it: kind,
// length, identity, date, folder names, name limit and free space; and the
// changes made by name (delete, rename).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// The four counts of one free-space query of a volume root; all zero when the query fails.
struct DiskCounts {
    std::int64_t sectorsPerCluster = 0;
    std::int64_t bytesPerSector = 0;
    std::int64_t freeClusters = 0;
    std::int64_t totalClusters = 0;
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
    // The entry as it is (no link followed); Missing when there is none, RunError
    // when it cannot be looked at (a folder without search permission).
    virtual Entry entry(const std::string& path) = 0;
    virtual void deleteFile(const std::string& path) = 0;
    // Moves a file to a new name. Without replace an entry of that name is never
    // replaced: false then, and nothing moved.
    virtual bool rename(const std::string& from, const std::string& to, bool replace) = 0;
    // The names in a folder ("." and ".." left out), read once.
    virtual std::vector<std::string> folderNames(const std::string& folder) = 0;
    // The longest file name in bytes that the folder's file system takes.
    virtual std::int64_t nameLimit(const std::string& folder) = 0;
    virtual DiskCounts queryDisk(const std::string& root) = 0;
    // Identity and length of the regular file at path itself (no link followed);
    // none when the name is free or names anything else.
    virtual std::optional<OpenFileState> entryState(const std::string& path) = 0;
    // Everything written to the file system holding path on its medium (syncfs).
    virtual void flushFileSystem(const std::string& path) = 0;
    // Takes the lock of one output base (its folder and name) for this process,
    // until unlockBase or the end of the process; false when another run holds it.
    // No file is made for it.
    virtual bool lockBase(const std::string& outputBase) = 0;
    virtual void unlockBase(const std::string& outputBase) = 0;
};

}  // namespace divaro
