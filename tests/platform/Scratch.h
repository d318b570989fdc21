#pragma once
// Scratch places for the platform tests: a temporary folder, and a small tmpfs
// mounted on one (root only) for real full and read-only disks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace divaro::test {

struct ScratchDir {
    explicit ScratchDir(const char* pattern = "/tmp/divaro-platform-XXXXXX")
    {
        std::string name = pattern;
        if (::mkdtemp(name.data()))
            path = name;
    }
    ~ScratchDir()
    {
        if (!path.empty()) {
            std::error_code ec;
            std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
            std::filesystem::remove_all(path, ec);
        }
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// A tmpfs with the given options and mount flags on a fresh folder; `mounted` is false when the
// machine does not allow it (not root, no mount permission).
struct ScratchMount {
    explicit ScratchMount(const std::string& options, unsigned long flags = 0,
                          const char* pattern = "/tmp/divaro-mount-XXXXXX")
        : dir(pattern)
    {
        mounted = !dir.path.empty() && ::geteuid() == 0
                  && ::mount("tmpfs", dir.path.c_str(), "tmpfs", flags, options.c_str()) == 0;
    }
    ~ScratchMount()
    {
        if (mounted)
            ::umount2(dir.path.c_str(), MNT_DETACH);
    }
    std::string operator/(const std::string& name) const { return dir / name; }
    ScratchDir dir;
    bool mounted = false;
};

inline void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace divaro::test
