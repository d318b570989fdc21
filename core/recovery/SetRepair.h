#pragma once
// The repair a join runs first: the recovery files beside the pieces found, the
// pieces checked against them, and what is lost, short or damaged rebuilt.

#include <cstdint>
#include <string>
#include <vector>

namespace divaro {
class Platform;
}  // namespace divaro

namespace divaro::recovery {

struct SetRepair {
    bool recoveryFound = false;        // a recovery set was beside the pieces
    std::vector<std::string> rebuilt;  // the pieces rebuilt, by name
    std::int64_t damagedPackets = 0;   // parts of the recovery files ignored
};

// folder is empty or ends in "/"; base is the pieces' prefix ("big."). Throws
// RepairShort when too few recovery blocks are left (nothing written) and RunError.
SetRepair RepairPieces(Platform& platform, const std::string& folder, const std::string& base);

}  // namespace divaro::recovery
