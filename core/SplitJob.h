#pragma once
// The state of the one split the program prepares and runs. It lives for the
// whole run and is never saved. Sizes and counts are 64-bit.

#include <cstdint>
#include <string>

namespace divaro {

struct SplitJob {
    // Shared by every window.
    int splitMode = 0;  // 0 interactive; 1 floppy size here; 2 direct to disks; 3 custom
    std::int64_t pieceCount = 0;
    std::int64_t sourceSize = 0;
    std::string sourcePath;  // always the text of txtFTSName

    // Belonging to the main window.
    int wizardStep = 0;
    std::string outputName;  // always the text of txtFTSScript
    std::int64_t pieceSize = 0;
    std::int64_t lastPieceSize = 0;
    std::string outputBase;  // ends with "."
};

}  // namespace divaro
