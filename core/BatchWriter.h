#pragma once
// The batch file that joins the pieces again with copy /b on the target machine.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "OutputNaming.h"
#include "Refused.h"

namespace divaro {

class JoinFileSet;
class Platform;
class SplitView;

// Throws Refused when a name cannot be written so the interpreter rebuilds
// it, or a copy line could not hold it; costs the same for any piece count.
void CheckRecombineNames(const std::string& outputBase, const std::string& sourcePath,
                         std::int64_t pieceCount, bool dosForm, PathRule rule = HostPathRule);
// Hands the bytes of the batch file to sink in order, in blocks of a bounded size.
void StreamRecombineBatch(const std::string& outputBase, const std::string& sourcePath,
                          std::int64_t pieceCount, bool dosForm,
                          const std::function<void(std::string_view)>& sink, PathRule rule = HostPathRule);
// The bytes of the batch file (code page 850, CR LF, no line end after PAUSE).
// Throws Refused as CheckRecombineNames does.
std::string RecombineBatchText(const std::string& outputBase, const std::string& sourcePath,
                               std::int64_t pieceCount, bool dosForm, PathRule rule = HostPathRule);
// Writes OutputBase + "BAT" on handle 2 as a file of the set, streamed, showing
// "Working on .BAT file.".
void WriteRecombineBatch(Platform& platform, SplitView& view, const std::string& outputBase,
                         const std::string& sourcePath, std::int64_t pieceCount, bool dosForm,
                         JoinFileSet& files);

}  // namespace divaro
