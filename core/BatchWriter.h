#pragma once
// The batch file that joins the pieces again with copy /b on the target machine.

#include <cstdint>
#include <string>

#include "OutputNaming.h"
#include "SplitRefused.h"

namespace divaro {

class Platform;
class SplitView;

// The bytes of the batch file (code page 850, CR LF, no line end after PAUSE).
// Throws SplitRefused when a name cannot be written so the interpreter rebuilds it.
std::string RecombineBatchText(const std::string& outputBase, const std::string& sourcePath,
                               std::int64_t pieceCount, bool dosForm, PathRule rule = HostPathRule);
// Writes OutputBase + "BAT" in one write on handle 2, showing "Working on .BAT file.".
void WriteRecombineBatch(Platform& platform, SplitView& view, const std::string& outputBase,
                         const std::string& sourcePath, std::int64_t pieceCount);

}  // namespace divaro
