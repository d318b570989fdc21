#pragma once
// divaro-split: the split of one file from the terminal, start to end.

#include <string>
#include <vector>

namespace divaro::cli {

// Runs the command with the arguments after the program's name; returns its exit status.
int RunSplitCommand(const std::vector<std::string>& args);

}  // namespace divaro::cli
