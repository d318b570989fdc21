#pragma once
// Writes the files beside the batch file that check and join the pieces on any
// system: the checksum manifest and the shell script.

#include <vector>

#include "JoinScript.h"
#include "PieceHasher.h"

namespace divaro {

class JoinFileSet;
class Platform;

// Writes OutputBase + "sha256" from the digests block by block as it is made
// (none: no manifest), then OutputBase + "sh" in one write, each on handle 2 as a
// file of the set. Failures throw RunError.
void WriteJoinFiles(Platform& platform, JoinPlan plan, const std::vector<Sha256>& digests, JoinFileSet& files);

}  // namespace divaro
