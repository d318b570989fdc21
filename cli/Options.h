#pragma once
// The command line of divaro-split: what to split, into which size, under which name.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/PiecePlan.h"

namespace divaro::cli {

struct Options {
    std::int64_t size = FloppySize;
    std::optional<std::string> outputName;  // none: the source path, as the wizard proposes it
    bool dosForm = false;
    bool quiet = false;
    bool checksums = true;  // false: no checksum manifest beside the pieces
    bool force = false;     // replace existing pieces and join files without asking
    std::int64_t recovery = 0;     // pieces the recovery data rebuilds (0: none)
    bool recoveryPercent = false;  // recovery is a percentage of the pieces
    bool help = false;
    bool version = false;
    bool sizeGiven = false;
    std::optional<std::int64_t> pieces;  // --pieces N: N pieces of one size
    std::optional<std::string> name;     // --name: the rebuilt file's name when splitting standard input
    std::string source;                  // "-": standard input
};

// Reads the arguments after the program's name. Returns the options, or sets
// error to a one-line reason and returns nullopt.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

// The text of --help.
std::string UsageText();

}  // namespace divaro::cli
