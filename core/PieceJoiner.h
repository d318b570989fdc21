#pragma once
// Joins a set of pieces into one file: checks that every piece is there with its
// size, then worker threads read each piece once, hash what they read and write
// those same bytes at the piece's place in a temporary file beside the target,
// which is renamed into place only when every piece matched the manifest.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PieceSet.h"

namespace divaro {

class Platform;

struct JoinRequest {
    PieceSet set;
    std::string targetPath;  // where the joined file goes
    bool replace = false;    // an existing target may be replaced
    // Called after each piece: pieces done, pieces in all, bytes done, bytes in all.
    std::function<void(std::int64_t, std::int64_t, std::int64_t, std::int64_t)> progress;
    // Called with the temporary file's path once it exists, and with "" once it is
    // renamed or removed (the front-end removes it when a signal ends the program).
    std::function<void(const std::string&)> pending;
};

struct JoinResult {
    std::int64_t bytes = 0;
    bool verified = false;  // every piece matched the manifest
    std::vector<std::string> rebuilt;        // pieces rebuilt from the recovery files first
    std::int64_t damagedRecoveryParts = 0;   // parts of the recovery files ignored
};

// Pieces lost, short or damaged are first rebuilt from the recovery files beside the
// set, when there are any. Throws Refused (nothing written) or RunError (no target
// written; the temporary file removed), whose path is the first missing or damaged
// piece; recovery::RepairShort when too few recovery blocks are left (nothing written).
JoinResult JoinPieces(Platform& platform, const JoinRequest& request);

}  // namespace divaro
