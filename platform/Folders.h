#pragma once
// Folders and the file systems they are on: the names a folder holds, the
// longest name it takes, free space, flushing, and the lock of an output base.

#include <cstdint>
#include <string>
#include <vector>

#include "RunError.h"

namespace divaro {

// The four counts of one free-space query of a volume root; all zero when the query fails.
struct DiskCounts {
    std::int64_t sectorsPerCluster = 0;
    std::int64_t bytesPerSector = 0;
    std::int64_t freeClusters = 0;
    std::int64_t totalClusters = 0;
};

class Folders {
public:
    virtual ~Folders() = default;

    // The names in a folder ("." and ".." left out), read once.
    virtual std::vector<std::string> folderNames(const std::string& folder) = 0;
    // The longest file name in bytes that the folder's file system takes.
    virtual std::int64_t nameLimit(const std::string& folder) = 0;
    virtual DiskCounts queryDisk(const std::string& root) = 0;
    // Everything written to the file system holding path on its medium (syncfs).
    virtual void flushFileSystem(const std::string& path) = 0;
    // Takes the lock of one output base (its folder and name) for this process,
    // until unlockBase or the end of the process; false when another run holds it.
    // No file is made for it.
    virtual bool lockBase(const std::string& outputBase) = 0;
    virtual void unlockBase(const std::string& outputBase) = 0;
    // Whether the folder the lock of outputBase holds is still the one its path names
    // (names in it may be looked up from the lock's hold); true without a lock.
    virtual bool stillNamed(const std::string& outputBase)
    {
        (void)outputBase;
        return true;
    }
};

}  // namespace divaro
