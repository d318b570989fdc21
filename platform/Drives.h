#pragma once
// The drives of this machine: the places disks go into. A volume on a block
// device belongs to the whole-disk device (a USB floppy drive, a card reader, a
// stick, a loop device), wherever its disk is mounted now; a volume with no block
// device behind it (a tmpfs) is a drive of its own mount point.

#include <string>
#include <vector>

namespace divaro {

struct Drive {
    std::string id;          // the drive text: "/dev/sdb", or the mount point of a volume without device
    std::string name;        // the current disk's label or folder name; with no disk in, the drive's own name
    std::string mountPoint;  // the current disk's mount point; empty while no disk is in
    bool removable = false;
};

// Reads the drives from the mount table, sysfs and the device folder. The
// three places are parameters so that tests can stage a machine.
class DriveScan {
public:
    DriveScan(std::string mountTable = "/proc/self/mounts", std::string sys = "/sys",
              std::string dev = "/dev");

    // The drives a user could fill: removable ones first, then the other
    // writable volumes; read-only mounts and system file systems left out.
    std::vector<Drive> drives() const;
    // The drive of that drive text as it stands now; a drive text that names a
    // listed volume's mount point gives that volume's drive. A drive with no
    // disk in comes back with an empty mount point and its own name.
    Drive drive(const std::string& id) const;
    // The block device behind an id ("/dev/sdb" -> "sdb"); empty for a mount-point drive.
    std::string kernelName(const std::string& id) const;
    // Whether the block device of the id holds a medium now (size above 0).
    bool hasMedium(const std::string& id) const;
    // The kernel names of the volumes a disk in the drive may hold: its
    // partitions, then the whole disk.
    std::vector<std::string> volumesOf(const std::string& id) const;

private:
    std::string ownName(const std::string& id) const;
    std::string labelOf(const std::string& device) const;

    std::string mountTable_;
    std::string sys_;
    std::string dev_;
};

}  // namespace divaro
