#pragma once
// divaro-split - : standard input split into pieces as it arrives.

#include "Options.h"

namespace divaro::cli {

// Runs the split of standard input the options ask for; returns the exit status.
int RunStreamSplit(const Options& options);

}  // namespace divaro::cli
