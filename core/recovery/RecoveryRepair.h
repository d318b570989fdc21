#pragma once
// Repair from a recovery set: the packets of its files read and checked, each
// source file's slices checked against their checksums, and the missing slices
// solved for over GF(2^16) from the recovery slices at hand.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "Par2Format.h"
#include "core/Refused.h"
#include "platform/RunError.h"

namespace divaro {
class Platform;
}  // namespace divaro

namespace divaro::recovery {

struct RecoverySlice {
    std::string path;          // the file holding it
    std::int64_t dataAt = 0;   // 0-based offset of its data
    std::uint32_t exponent = 0;
};

struct RecoveryIndex {
    Md5 setId{};
    std::int64_t sliceSize = 0;
    std::vector<SourceFile> files;               // in slice order
    std::vector<std::vector<SliceSum>> sums;     // per file; empty when its checksums were lost
    std::vector<RecoverySlice> recovery;         // one per exponent
    std::int64_t damagedPackets = 0;             // skipped: bad length or MD5
    bool complete = false;                       // a main packet and every file's description
};

// Reads the packets of the files (the index and the volumes).
RecoveryIndex ReadRecoveryFiles(Platform& platform, const std::vector<std::string>& recoveryPaths);

struct FileCheck {
    bool intact = true;               // there, at its length, every slice matching
    std::vector<bool> goodSlices;     // per slice of the file
};
struct SetCheck {
    std::vector<FileCheck> files;     // as RecoveryIndex::files
    std::int64_t missingSlices = 0;
    bool intact() const
    {
        for (const FileCheck& file : files)
            if (!file.intact)
                return false;
        return true;
    }
};
// Checks the source files in `folder` (empty or ending in "/").
SetCheck CheckSourceFiles(Platform& platform, const RecoveryIndex& index, const std::string& folder);

// Too few recovery slices: nothing was written.
class RepairShort : public Refused {
public:
    RepairShort(std::int64_t missing, std::int64_t available);
    std::int64_t missing;    // slices lost
    std::int64_t available;  // recovery slices at hand
};

// Rebuilds every file that is not intact beside the others, under a temporary name
// that becomes the file's own once its MD5 matches; a damaged file is first moved to
// NAME.1 (or the next free number). Returns the names rebuilt. Throws RepairShort
// (nothing written) or RunError (temporary files removed).
std::vector<std::string> RebuildSourceFiles(Platform& platform, const RecoveryIndex& index,
                                            const SetCheck& check, const std::string& folder,
                                            std::size_t memory = std::size_t{256} * 1024 * 1024);

}  // namespace divaro::recovery
