#pragma once
// The pieces of one split as a join finds them from any one of its files: the
// manifest, else the batch file's copy lines, else consecutive numbers; the
// join script's plan and target where it is there. Every name read from these
// files is checked to be one plain name in the set's folder.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "JoinScript.h"
#include "Refused.h"
#include "Sha256.h"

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
    // The number of pieces, and the join file that records it (empty: taken
    // from the numbers present). Without a manifest, numbered files beyond
    // the set are named.
    std::int64_t count = 0;
    std::string countFrom;
    std::vector<std::string> strays;  // numbered names in the folder that are no piece of the set
};

// Finds the set from the path of a piece, the manifest, the batch file or the
// join script. Throws Refused when the path is none of these, names no set, or a
// join file names something other than a plain name in the folder, and RunError
// (with the join file's path) when one cannot be read, is cut off or disagrees.
PieceSet FindPieceSet(Platform& platform, const std::string& path);

// The pieces and the target named by the copy lines of a batch file.
struct BatchJoin {
    std::vector<std::string> pieces;
    std::string target;
    bool whole = false;  // the lines after the copy lines are there too
};
std::optional<BatchJoin> ParseBatchCopyLines(const std::string& batchText);

}  // namespace divaro
