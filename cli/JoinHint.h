#pragma once
// What divaro-split says at the end: how to join the pieces here and on Windows.

#include <optional>
#include <string>
#include <string_view>

namespace divaro {
class Paths;
}

namespace divaro::cli {

struct JoinWays {
    bool joinScript = false;                 // OutputBase + "sh" was written
    std::optional<std::string> joinCommand;  // how divaro-join is called here, when it is
};

// The lines after a split under `outputBase`: the ways to join here, each name
// written so a POSIX shell takes it literally, then the batch file for Windows.
std::string JoinHint(const std::string& outputBase, const JoinWays& ways);

// A word a POSIX shell reads as `text` itself: as it is when it holds nothing
// the shell treats specially, else in single quotes.
std::string ShellWord(std::string_view text);

// How divaro-join is called on this machine: "divaro-join" when the search path
// finds it, else its path when it lies beside `programPath`; none without it.
std::optional<std::string> FindJoinCommand(Paths& paths, const std::string& programPath, const char* searchPath);

}  // namespace divaro::cli
