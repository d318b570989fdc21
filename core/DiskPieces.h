#pragma once
// A set carried on several disks that go one at a time into one drive: each
// piece is read from the disk in the drive, the user asked for the disk that
// holds it whenever it is not there. The join files travel on the last disk.

#include <cstddef>
#include <optional>
#include <string>

#include "PieceSet.h"
#include "platform/Drives.h"

namespace divaro {

class Platform;

// The drive whose current disk holds the path, if any (the longest mount point).
std::optional<Drive> DriveHolding(Platform& platform, const std::string& path);

class DiskPieces {
public:
    explicit DiskPieces(std::string driveText);

    // The text the prompts name the drive by.
    std::string driveName(Platform& platform) const;

    // The set from a file on the disk in the drive. When no join file of the set
    // is beside it (a first disk), the user is asked for the disk that holds
    // them. Cancelled when the user cancels.
    PieceSet find(Platform& platform, const std::string& path);

    // Where piece i (0-based) is now: beside the set's first-found files when it is
    // there and off the drive, else on the disk in the drive, the user asked for
    // the disk with it until it is there. Cancelled when the user cancels.
    std::string locate(Platform& platform, const PieceSet& set, std::size_t i) const;

    // Whether the set's folder is on the drive's disk, so that its pieces may be
    // on other disks.
    bool onDrive() const { return onDrive_; }
    // Whether find had to ask for the disk with the join files.
    bool askedForJoinFiles() const { return asked_; }
    const std::string& driveText() const { return drive_; }

private:
    // The disk's mount point now, mounting a disk put in but not mounted; empty when none is in.
    std::string mountPoint(Platform& platform) const;
    // Asks for the disk with that name; false when the user cancels.
    bool askFor(Platform& platform, const std::string& name) const;

    std::string drive_;
    std::string below_;  // the set's folder below the disk's mount point: empty or ending in "/"
    bool onDrive_ = false;
    bool asked_ = false;
};

}  // namespace divaro
