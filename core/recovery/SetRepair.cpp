/*
 * Collects the recovery files beside the pieces, indexes their packets, checks the pieces against
 * that index and rebuilds only when the check finds a piece not intact. Each step feeds the next,
 * and an early return hands back the result as filled so far.
 */
#include "SetRepair.h"

#include <algorithm>

#include "RecoveryRepair.h"
#include "SplitRecovery.h"
#include "core/JoinFormats.h"
#include "platform/Platform.h"

namespace divaro::recovery {

SetRepair RepairPieces(Platform& platform, const std::string& folder, const std::string& base)
{
    SetRepair result;
    std::vector<std::string> found;
    for (const std::string& name : platform.folders().folderNames(folder.empty() ? "." : folder))
        if (IsNameOf(JoinFormatOf(JoinRole::Recovery), name, base) &&
            platform.paths().fileKind(folder + name) == FileKind::Regular)
            found.push_back(folder + name);
    if (found.empty())
        return result;
    std::sort(found.begin(), found.end());
    const RecoveryIndex index = ReadRecoveryFiles(platform, found);
    result.damagedPackets = index.damagedPackets;
    // The damaged count is already stored, so a set too broken to name a file still reports it,
    // with recoveryFound left false.
    if (index.files.empty())
        return result;
    result.recoveryFound = true;
    const SetCheck check = CheckSourceFiles(platform, index, folder);
    if (check.intact())
        return result;
    result.rebuilt = RebuildSourceFiles(platform, index, check, folder);
    std::sort(result.rebuilt.begin(), result.rebuilt.end());
    return result;
}

}  // namespace divaro::recovery
