#pragma once
// The version information of this build.

#include "Platform.h"

namespace divaro {

VersionInfo ProgramVersion();

}  // namespace divaro
