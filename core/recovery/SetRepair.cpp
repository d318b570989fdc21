/*
 * Runs a repair in stages, each fed by the one before: recovery files of the prefix are gathered,
 * their packets read into an index, the pieces checked against it, and whatever fails the check
 * rebuilt. An early return hands back the result as far as it got.
 */
#include "SetRepair.h"

#include <algorithm>

#include "RecoveryRepair.h"
#include "SplitRecovery.h"
#include "core/JoinFormats.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace divaro::recovery {

SetRepair RepairPieces(Files& files, Paths& paths, const std::string& folder, const std::string& base)
{
    SetRepair result;
    std::vector<std::string> found;
    for (const std::string& name : paths.folderNames(folder.empty() ? "." : folder))
        if (IsNameOf(JoinFormatOf(JoinRole::Recovery), name, base) &&
            paths.fileKind(folder + name) == FileKind::Regular)
            found.push_back(folder + name);
    if (found.empty())
        return result;
    std::sort(found.begin(), found.end());
    const RecoveryIndex index = ReadRecoveryFiles(files, paths, found);
    result.damagedPackets = index.damagedPackets;
    // An index that lists no files gives nothing to check against, so recoveryFound stays false,
    // while damagedPackets is still reported.
    if (index.files.empty())
        return result;
    result.recoveryFound = true;
    const SetCheck check = CheckSourceFiles(files, paths, index, folder);
    if (check.intact())
        return result;
    result.rebuilt = RebuildSourceFiles(files, paths, index, check, folder);
    std::sort(result.rebuilt.begin(), result.rebuilt.end());
    return result;
}

}  // namespace divaro::recovery
