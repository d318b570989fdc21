#pragma once
// The command line as the program takes it.

#include <string>

namespace divaro {

// The arguments joined by single blanks, with quotes around the whole text removed.
std::string JoinCommandLine(int argc, char** argv);

}  // namespace divaro
