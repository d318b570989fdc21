#pragma once
// Writes the shell script beside the batch file that checks and joins the pieces on
// any Unix-like system (the manifest is written by ManifestFile as the pieces are).

#include "JoinScript.h"

namespace divaro {

class JoinFileSet;
class Platform;

// Writes OutputBase + "sh" in one write on handle 2 as a file of the set;
// plan.manifestDigest names the manifest it checks against (empty: sizes only).
// Failures throw RunError.
void WriteJoinScript(Platform& platform, const JoinPlan& plan, JoinFileSet& files);

}  // namespace divaro
