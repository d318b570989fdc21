#pragma once
// A small tmpfs mounted on an existing folder, for real full, read-only or fresh
// disks. Root only: `mounted` is false where the machine does not allow it.

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

class TmpfsMount {
public:
    TmpfsMount(const std::filesystem::path& at, const std::string& options, unsigned long flags = 0) : at_(at)
    {
        mounted_ = ::geteuid() == 0 && !at_.empty() &&
                   ::mount("tmpfs", at_.c_str(), "tmpfs", flags, options.c_str()) == 0;
    }
    ~TmpfsMount() { unmount(); }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::filesystem::path& at() const { return at_; }
    std::string operator/(const std::string& name) const { return (at_ / name).string(); }

    // Detaches the volume at once; true when none is left mounted here.
    bool unmount()
    {
        if (mounted_ && ::umount2(at_.c_str(), MNT_DETACH) == 0)
            mounted_ = false;
        return !mounted_;
    }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
};
