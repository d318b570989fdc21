#pragma once
// A split of a stream (standard input) whose length is known only at its end:
// each piece is written as its bytes arrive, and once the stream has ended the
// batch file, the checksum manifest and the join script follow, naming the
// file they rebuild by the name given for it.

#include <cstdint>
#include <string>

#include "Refused.h"

namespace divaro {

class Platform;
class SplitView;

struct StreamRequest {
    std::string outputBase;  // ends with "."
    std::string sourceName;  // the rebuilt file's name in the join files, in the pieces' folder
    std::int64_t pieceSize = 0;
    bool dosForm = false;
    bool checksums = true;
    bool flush = false;  // every piece and join file on its medium (a removable drive)
};

struct StreamSplitDone {
    std::int64_t pieceCount = 0;
    std::int64_t lastPieceSize = 0;
    std::int64_t bytes = 0;
};

// The stream ended within its first piece, or held nothing: what came is in
// the first piece (none when empty), and no join file was written.
class StreamTooShort : public Refused {
public:
    StreamTooShort(std::int64_t length, const std::string& outputBase);
    std::int64_t bytes;
};

// The stream's name in messages, and what the command line names it.
inline constexpr char StreamName[] = "-";

// The rebuilt file's path: sourceName in the folder of outputBase.
std::string StreamSourcePath(const std::string& outputBase, const std::string& sourceName);

// Reads standard input on handle 1 and writes the pieces on handle 2, then the
// join files. The caller has run the checks for the first piece's name and the
// join files' names. A read or write failure throws RunError: the complete
// pieces stay and no join file is written; a piece changed by another program
// before the join files throws SplitBroken, a stream too short StreamTooShort.
StreamSplitDone SplitStream(Platform& platform, SplitView& view, const StreamRequest& request);

}  // namespace divaro
