#pragma once
// Ctrl-C and SIGTERM during a split: one line saying that the split was
// interrupted, how many pieces are complete and that there is no batch file;
// every join file of the run not yet kept is removed. Exit status 128 + the signal.

#include <cstdint>
#include <string>

#include "core/SplitView.h"

namespace divaro::cli {

// Installs the handlers; call it on the thread that runs the split.
void CatchInterrupts();
// Follows the writer's progress, which tells how many pieces are complete.
void FollowProgress(const SplitProgress& progress);
// The line printed for an interruption at the present state.
std::string InterruptedLine();

}  // namespace divaro::cli
