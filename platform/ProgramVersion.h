#pragma once
// The version information of this build.

#include "Settings.h"

namespace divaro {

VersionInfo ProgramVersion();

}  // namespace divaro
