#pragma once
// The recovery set of a split: how many slices a choice asks for, the builder set up
// from the source before the first piece; the files written after the last are its
// row of the join-file table (WriteRecoveryJoinFiles).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RecoveryBuilder.h"

namespace divaro {
class Platform;
}

namespace divaro::recovery {

// How many recovery slices a choice of `amount` (a count, or a percentage of the
// pieces, rounded up) gives for `pieces` pieces: never more than the pieces.
std::int64_t RecoverySlicesFor(std::int64_t amount, bool percent, std::int64_t pieces);

// The builder of a split of these pieces from the source open on handle 1 (the first
// 16 KiB of each piece read from it). Throws RunError.
std::unique_ptr<RecoveryBuilder> StartRecovery(Platform& platform, const std::string& outputBase,
                                               std::int64_t pieceSize, std::int64_t pieceCount,
                                               std::int64_t lastPieceSize, std::int64_t slices,
                                               std::size_t memory = RecoveryMemory);
// The recovery files of the prefix in its folder: the index and any volume.
bool IsRecoveryFileName(const std::string& name, const std::string& base);
std::vector<std::string> ExistingRecoveryFiles(Platform& platform, const std::string& outputBase);

}  // namespace divaro::recovery
