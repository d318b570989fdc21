#pragma once
// The exit status of the terminal commands.

namespace divaro::cli {

constexpr int ExitDone = 0;     // everything was written
constexpr int ExitFailed = 1;   // a failure or a cancel stopped the run
constexpr int ExitRefused = 2;  // the command line or the run was refused; nothing was written

}  // namespace divaro::cli
