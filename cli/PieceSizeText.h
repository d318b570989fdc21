#pragma once
// Piece sizes as users type them on the command line: 10M, 25MB, fat32.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/PieceSizes.h"

namespace divaro::cli {

using divaro::NamedSize;
using divaro::NamedSizes;

// Reads a piece size: a whole number of bytes, optionally followed by a unit
// (K M G T P E, also written KiB MiB ..., as powers of 1024; KB MB GB TB PB EB
// as powers of 1000; in either case), or a named size. Nothing else is taken:
// no fraction, sign or blank, no size of 0, nothing beyond 64 bits.
std::optional<std::int64_t> ParsePieceSize(std::string_view text);

// The accepted forms, one a line, each line indented by two blanks.
std::string AcceptedPieceSizes();

}  // namespace divaro::cli
