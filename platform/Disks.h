#pragma once
// The drives a user could fill and the disks in them.

#include <string>
#include <vector>

#include "Drives.h"

namespace divaro {

class Disks {
public:
    virtual ~Disks() = default;
    // Removable drives first (see Drives.h).
    virtual std::vector<Drive> drives() = 0;
    // One drive as it stands now: where its current disk is mounted, if one is in.
    virtual Drive drive(const std::string& id) = 0;
    // Mounts a disk that is in the drive but not mounted, where the desktop
    // offers that; its mount point, or empty.
    virtual std::string mountDisk(const std::string& id) = 0;
    // Unmounts the disk in the drive where the desktop offers that, so that it may
    // be taken out; false when it stays mounted.
    virtual bool unmountDisk(const std::string& id) = 0;
};

}  // namespace divaro
