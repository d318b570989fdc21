#pragma once
// The kernel's mount table (/proc/self/mounts): one entry per mounted volume.

#include <string>
#include <string_view>
#include <vector>

namespace divaro {

struct MountEntry {
    std::string device;      // "/dev/sdb1", or a name such as "tmpfs" with no device behind it
    std::string mountPoint;  // absolute path
    std::string type;        // "ext4", "tmpfs", ...
    std::string options;     // "rw,nosuid,..."
    bool readOnly() const;
};

// The entries of a mount table text, in its order; octal escapes ("\040") decoded.
std::vector<MountEntry> ParseMountTable(std::string_view text);

// The whole file at path; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// The mount table held open to be watched: the kernel flags a change of it as an
// exceptional condition (POLLPRI) on the descriptor.
class MountWatch {
public:
    MountWatch();
    ~MountWatch();
    MountWatch(const MountWatch&) = delete;
    MountWatch& operator=(const MountWatch&) = delete;
    int descriptor() const { return fd_; }  // -1 when the table could not be opened

private:
    int fd_;
};

}  // namespace divaro
