#pragma once
// Writes the files beside the batch file that check and join the pieces on any
// system: the checksum manifest and the shell script.

#include <vector>

#include "JoinScript.h"
#include "PieceHasher.h"

namespace divaro {

class Platform;

// Writes OutputBase + "sha256" from the digests (none: no manifest) and then
// OutputBase + "sh", each in one write on handle 2. Failures throw RunError.
void WriteJoinFiles(Platform& platform, JoinPlan plan, const std::vector<Sha256>& digests);

}  // namespace divaro
