#pragma once
// Files on numbered handles over POSIX descriptors: positioned reads and writes,
// safe creation, and errno mapped to run-time errors. Shared by the real and the
// scripted platform.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "Platform.h"

namespace divaro {

class PosixFiles {
public:
    PosixFiles() = default;
    PosixFiles(const PosixFiles&) = delete;
    PosixFiles& operator=(const PosixFiles&) = delete;
    ~PosixFiles();

    std::int64_t fileLength(const std::string& path);
    void openForReading(int handle, const std::string& path);
    void createForWriting(int handle, const std::string& path);
    void readAt(int handle, std::int64_t position, char* buffer, std::size_t count);
    void writeAt(int handle, std::int64_t position, const char* data, std::size_t count);
    bool copyAt(int source, std::int64_t from, int target, std::int64_t to, std::size_t count);
    void close(int handle);
    void closeAll();
    bool isOpen(int handle) const;
    void deleteFile(const std::string& path);
    bool exists(const std::string& path);
    std::optional<FileId> fileId(const std::string& path);
    FileStamp fileStamp(const std::string& path);

private:
    struct Open {
        int fd;
        std::string path;
    };
    const Open& handle(int number) const;
    std::map<int, Open> open_;
    bool copyRefused_ = false;  // the kernel refused in-kernel copies once: stop asking
};

}  // namespace divaro
