#pragma once
// The version information of this build.

#include <string>

#include "Settings.h"

namespace divaro {

VersionInfo ProgramVersion();

// What every command prints for --version: "COMMAND (Divaro) 2.0.1\n".
std::string VersionLine(const std::string& command);

}  // namespace divaro
