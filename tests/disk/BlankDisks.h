#pragma once
// The shell commands of the real-disk tests, and the recipe of an ext4 disk that
// reads as blank: free space equal to its whole size by statvfs, and a file of
// all of it fits.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Runs a command quietly; true when it succeeds.
inline bool Shell(const std::string& command)
{
    return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

// What a command prints, without trailing line breaks and blanks.
inline std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// A 1 MiB ext4 image: 1024 blocks of 1 KiB in clusters of 64, no journal, no
// resize inode, few inodes, and the root folder's cluster counted as the file
// system's overhead; two clusters are overhead, so 14 are free.
inline bool FormatBlankDisk(const std::string& image)
{
    return Shell("truncate -s 1M " + image) &&
           Shell("mke2fs -q -F -t ext4 -b 1024 -C 65536 -O bigalloc,^has_journal,^resize_inode -N 16 -m 0 " +
                 image) &&
           Shell("debugfs -w -R 'ssv overhead_clusters 2' " + image);
}

// Once the image is mounted from the device: lost+found goes, and the device
// keeps no reserve of clusters.
inline void ClearMountedDisk(const std::filesystem::path& mountPoint, const std::string& device)
{
    std::filesystem::remove(mountPoint / "lost+found");
    std::ofstream("/sys/fs/ext4/" + std::filesystem::path(device).filename().string() + "/reserved_clusters")
        << "0\n";
}
