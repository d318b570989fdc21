#pragma once
// Straight to disks with recovery data: the piece size that leaves each disk room
// for one volume, and how many disks the pieces, the join files and the volumes take.

#include <cstddef>
#include <cstdint>
#include <string>

namespace divaro {

struct DiskPlanChoices {
    std::int64_t diskBytes = 0;     // the free space of the first disk
    std::int64_t clusterBytes = 0;  // the unit the disk's space is given out in; 0: one byte
    std::int64_t sourceLength = 0;
    std::string outputBase;
    std::string sourcePath;
    bool dosForm = false;
    bool checksums = true;
    std::int64_t recoveryDisks = 0;  // lost disks the volumes are to replace; 0: none
    std::size_t memory = 256 * 1024 * 1024;  // what building the volumes may hold
};

struct DiskPlan {
    std::int64_t pieceSize = 0;
    std::int64_t pieceCount = 0;
    std::int64_t lastPieceSize = 0;
    std::int64_t volumes = 0;      // one disk each, after the join files
    std::int64_t volumeBytes = 0;  // each volume's length
    bool joinDisk = false;         // the join files do not fit beside the last piece
    std::int64_t disks() const { return pieceCount + (joinDisk ? 1 : 0) + volumes; }
};

// Without recovery data each piece fills its disk and the count is the pieces'.
// Throws Refused when a disk cannot hold a piece and its volume, or the volumes
// cannot be built in one pass over the pieces (they leave the drive one by one).
DiskPlan PlanDisks(const DiskPlanChoices& choices);

}  // namespace divaro
