#pragma once
// The exit status of the terminal commands.

namespace divaro::cli {

constexpr int ExitDone = 0;     // everything was written
constexpr int ExitFailed = 1;   // a failure or a cancel stopped the run; there is no batch file
constexpr int ExitRefused = 2;  // the command line or the run was refused; nothing was written
constexpr int ExitBySizeOnly = 3;  // divaro-join: joined, but checked by size only (no manifest)

constexpr int ExitInterrupted = 128;  // + the signal (Ctrl-C 130, SIGTERM 143)

}  // namespace divaro::cli
