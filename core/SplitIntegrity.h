#pragma once
// Checks of a running split that Retry cannot mend: the source must stay the file
// that was planned, and each piece the file at its name. A batch file only ever
// exists beside the complete pieces it joins.

#include <cstdint>
#include <string>

#include "Refused.h"
#include "platform/Files.h"

namespace divaro {

class Platform;

// A split that can no longer rebuild its source; Retry cannot mend it.
class SplitBroken : public Refused {
public:
    using Refused::Refused;
};

// Throws SplitBroken when the file open on handle is no longer the one at path
// (another program replaced or removed it); else returns the open file's state.
OpenFileState CheckStillNamed(Platform& platform, int handle, const std::string& path);
// The failure for a piece that is no longer the file this run wrote at its name.
SplitBroken PieceChanged(const std::string& path);
// Throws SplitBroken when the source open on handle is no longer plannedSize
// bytes long, was written since writtenAt (its state's time when the split began),
// or is no longer the file at path.
void CheckSourceUnchanged(Platform& platform, int handle, const std::string& path, std::int64_t plannedSize,
                          std::int64_t writtenAt);
// Removes the batch file and every other join file of the prefix, so that none of
// an earlier run is left beside pieces it does not name.
void RemoveJoinFiles(Platform& platform, const std::string& outputBase);

}  // namespace divaro
