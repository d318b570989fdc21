#pragma once
// A file that must not outlive a signal that ends the program (the join's
// temporary file): SIGINT, SIGTERM or SIGHUP remove it, then end the program as
// the signal would have.

#include <string>

namespace divaro::cli {

// Installs the handlers on the first call; path "" forgets the file.
void RemoveOnSignal(const std::string& path);

}  // namespace divaro::cli
