#pragma once
// Whether a split's files go to a disk that leaves the machine: those are put on
// their medium before the split says it is done.

#include <string>

namespace divaro {

class Platform;

// True when the folder of outputBase is on a removable drive of the drive list.
bool OnRemovableDrive(Platform& platform, const std::string& outputBase);

}  // namespace divaro
