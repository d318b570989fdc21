#pragma once
// The pieces of one split as a join finds them from any one of its files: the
// manifest, else the batch file's copy lines, else consecutive numbers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PieceHasher.h"
#include "Refused.h"

namespace divaro {

class Platform;

struct PieceSet {
    std::string folder;                     // the pieces' folder: empty or ending in "/"
    std::string base;                       // the prefix's name part, e.g. "msie301."
    std::string target;                     // the rebuilt file's name; empty when nothing names it
    std::vector<std::string> pieces;        // names in the folder, in joining order
    std::vector<Sha256> digests;            // one per piece from the manifest, or none
    std::string manifest;                   // the manifest's name when there is one
    std::optional<std::int64_t> pieceSize;  // the plan, when the join script states it
    std::optional<std::int64_t> lastPieceSize;
};

// Finds the set from the path of a piece, the manifest, the batch file or the
// join script. Throws Refused when the path is none of these or names no set.
PieceSet FindPieceSet(Platform& platform, const std::string& path);

// The value of a NAME='...' line of the join script, unquoted.
std::optional<std::string> ScriptValue(const std::string& script, const std::string& name);

// The pieces and the target named by the copy lines of a batch file.
struct BatchJoin {
    std::vector<std::string> pieces;
    std::string target;
};
std::optional<BatchJoin> ParseBatchCopyLines(const std::string& batchText);

}  // namespace divaro
