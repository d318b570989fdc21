#pragma once
// The piece writer: removes the join files of an earlier split, copies the source
// into numbered pieces in 32767-byte chunks with progress, Retry on failure and
// the next disk between pieces in direct-to-disk mode, hashes each piece as it is
// written (big ones several at once), and at the end writes the join files: the
// recovery data when asked for, the batch file, the checksum manifest and the
// join script.

#include <cstdint>
#include <string>
#include <vector>

#include "CopyStride.h"
#include "PieceBytesSink.h"
#include "SplitJob.h"
#include "platform/RunError.h"

namespace divaro {

class Platform;
class SplitView;

constexpr std::int64_t ChunkSize = 32767;

struct SplitRequest {
    std::string sourcePath;
    std::string outputBase;
    std::int64_t pieceSize = 0;
    std::int64_t pieceCount = 0;
    std::int64_t lastPieceSize = 0;
    bool direct = false;   // straight to disks: the next disk is asked for after each full piece
    bool dosForm = false;  // the batch file in its MS-DOS form
    // How many chunks one kernel copy may move; positions, progress and Retry stay per chunk.
    CopyCalls copyCalls = CopyCalls::OneChunk;
    // The caller ran CheckSplitIsSafe on these inputs just before: the writer does not again.
    bool safetyChecked = false;
    // Direct to disks: the drive, and the mount point outputBase was named under;
    // each piece and the batch file go below the mount point of the disk in now.
    std::string drive{};
    std::string diskRoot{};
    // The free space every disk of pieces has, exactly; 0: pieceSize. With recovery
    // data the pieces leave room on it for a volume, and each volume takes a disk
    // of its own after the join files.
    std::int64_t diskSize = 0;
    bool checksums = true;      // false: no manifest, the join script checks sizes only
    std::int64_t recovery = 0;  // recovery slices beside the pieces: lost pieces they rebuild
    std::size_t recoveryMemory = 256 * 1024 * 1024;  // what their buildup may hold; more passes beyond
    // Pieces of at least aheadBytes, on internal disks with room for the whole file and
    // no clones of the source: up to this many are copied at once, each by a copying
    // thread into a file that takes its name at its turn (read back and hashed side by
    // side where the split reads its pieces back). Each piece still appears, is
    // reported and asks Retry in turn.
    int piecesAtOnce = 3;
    std::int64_t aheadBytes = 1024 * 1024;

    // The request of the job as the plan and the output name left it.
    static SplitRequest From(const SplitJob& job);
};

// Returns when every piece and the join files are written. Opening the source
// throws RunError to the caller; every later failure asks Retry or Cancel, and
// Cancel throws Cancelled.
void SplitFile(Platform& platform, SplitView& view, const SplitRequest& request);

// Pieces copied at once on this machine: half its cores (a copying and a reading
// thread each), 3 to 8.
int PiecesAtOnceHere();

// The unexpected-error message for a failure.
std::string UnexpectedErrorText(Platform& platform, int number, const std::string& description);
// On a platform that reports paths, the path stands beside the description.
std::string UnexpectedErrorText(Platform& platform, const RunError& error);
// The message for a failure of a running split: for an expected state of a disk
// (full, write-protected or not ready) its number and description alone, else the
// unexpected-error message.
std::string FailureText(Platform& platform, const RunError& error);

}  // namespace divaro
