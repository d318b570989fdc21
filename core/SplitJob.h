#pragma once
// The state of the one split the program prepares and runs. It lives for the
// whole run and is never saved. Sizes and counts are 64-bit.

#include <cstdint>
#include <string>

namespace divaro {

// How the split was asked for: through the wizard, or by the launch dialog for a
// file named on the command line.
enum class SplitMode {
    Interactive,    // the wizard, step by step
    FloppyHere,     // floppy-sized pieces beside the file
    DirectToDisks,  // straight to blank disks in a drive
    Custom,         // the wizard from the piece-size page
};

struct SplitJob {
    // Shared by every window.
    SplitMode splitMode = SplitMode::Interactive;
    std::int64_t pieceCount = 0;
    std::int64_t sourceSize = 0;
    std::string sourcePath;  // always the text of txtFTSName

    // Belonging to the main window.
    std::string outputName;  // always the text of txtFTSScript
    std::int64_t pieceSize = 0;
    std::int64_t lastPieceSize = 0;
    std::string outputBase;  // ends with "."
    std::string diskRoot;  // direct to disks: the first disk's mount point, under which the name was proposed
    std::int64_t diskSize = 0;     // direct to disks: the first disk's free space
    std::int64_t diskCluster = 0;  // ... and the unit it gives space out in
    std::int64_t diskCount = 0;    // ... and how many disks the user was told the split takes
};

}  // namespace divaro
