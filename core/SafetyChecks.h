#pragma once
// Refusals made before anything is written: a split that would overwrite its own
// source, or whose batch file could not rebuild the source under its name.

#include <cstdint>
#include <string>

#include "SplitRefused.h"

namespace divaro {

class Platform;

// Throws SplitRefused when a piece, the batch file or the probe would be the
// source itself (by file identity), when the rebuilt name would equal a piece or
// the batch file ignoring case, or when a name cannot go into the batch file.
void CheckSplitIsSafe(Platform& platform, const std::string& sourcePath, const std::string& outputBase,
                      std::int64_t pieceCount, bool dosForm);

}  // namespace divaro
