#pragma once
// The piece arithmetic: how many pieces a size gives and how long the last one is.

#include <cstdint>

#include "SplitJob.h"

namespace divaro {

constexpr std::int64_t FloppySize = 1457664;

// For size > 0 sets pieceCount, pieceSize and lastPieceSize from size and
// sourceSize; otherwise changes nothing.
void ComputePiecePlan(SplitJob& job, std::int64_t size);
// Whether size gives a split of two pieces or more (looks at the plan as left).
bool SplitPossible(const SplitJob& job, std::int64_t size);
// Whether the last piece is shown as a size of its own.
bool LastPieceDiffers(const SplitJob& job, std::int64_t size);
// pieceCount when the last piece is full, pieceCount - 1 otherwise.
std::int64_t FullPieceCount(const SplitJob& job);

}  // namespace divaro
