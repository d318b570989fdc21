#pragma once
// Mounting an inserted disk through UDisks2 on the system bus, as a file manager
// does. Where the bus or the service is missing, nothing happens.

#include <string>
#include <vector>

namespace divaro {

// Mounts the first of the block devices (kernel names: "sdb1", then "sdb") that
// holds a file system UDisks2 can mount, without asking for a password; the mount
// point, or empty.
std::string MountThroughUDisks(const std::vector<std::string>& kernelNames);
// Unmounts every one of the block devices that UDisks2 has mounted; true when one
// was, and none is left mounted through it.
bool UnmountThroughUDisks(const std::vector<std::string>& kernelNames);

}  // namespace divaro
