/*
 * Turns a source length and a piece size into a plan, and answers questions about the plan last
 * stored in the job.
 */
#include "PiecePlan.h"

namespace divaro {

void ComputePiecePlan(SplitJob& job, std::int64_t size)
{
    if (size <= 0)
        return;
    // Rounds up: 10 bytes at size 4 give 2 + 1 = 3 pieces, the last 10 - 4 * 2 = 2 bytes.
    job.pieceCount = job.sourceSize / size + (job.sourceSize % size != 0 ? 1 : 0);
    job.pieceSize = size;
    job.lastPieceSize = job.sourceSize - job.pieceSize * (job.pieceCount - 1);
}

bool SplitPossible(const SplitJob& job, std::int64_t size)
{
    return size != 0 && job.pieceCount > 1 && job.sourceSize >= size;
}

bool LastPieceDiffers(const SplitJob& job, std::int64_t size)
{
    return job.lastPieceSize != 0 && job.lastPieceSize != job.pieceSize && size != 0 && job.pieceCount >= 2 &&
           job.sourceSize >= size;
}

std::int64_t FullPieceCount(const SplitJob& job)
{
    return job.lastPieceSize == job.pieceSize ? job.pieceCount : job.pieceCount - 1;
}

}  // namespace divaro
