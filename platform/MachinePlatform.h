#pragma once
// The machine's services of a real run: POSIX files and statvfs, the mount table
// for volumes, the settings file, the event loop and the program's own version.
// Message boxes are left to the front-end that shows them.

#include "Platform.h"
#include "PosixFiles.h"

namespace divaro {

class MachinePlatform : public virtual Platform {
public:
    explicit MachinePlatform(std::string commandLine);

    std::int64_t fileLength(const std::string& path) override;
    void openForReading(int handle, const std::string& path) override;
    void createForWriting(int handle, const std::string& path) override;
    void readAt(int handle, std::int64_t position, char* buffer, std::size_t count) override;
    void writeAt(int handle, std::int64_t position, const char* data, std::size_t count) override;
    bool copyAt(int source, std::int64_t from, int target, std::int64_t to, std::size_t count) override;
    void close(int handle) override;
    void closeAll() override;
    bool isOpen(int handle) const override;
    void deleteFile(const std::string& path) override;
    bool exists(const std::string& path) override;
    std::optional<FileId> fileId(const std::string& path) override;
    FileStamp fileStamp(const std::string& path) override;
    FileKind fileKind(const std::string& path) override;
    bool createNew(int handle, const std::string& path) override;
    OpenFileState openFileState(int handle) override;
    std::vector<std::string> folderNames(const std::string& folder) override;
    std::int64_t nameLimit(const std::string& folder) override;
    std::string commandLine() override;
    // Exit status 0, with the stdio buffers written.
    [[noreturn]] void endProgram() override;
    void doEvents() override;
    DiskCounts queryDisk(const std::string& root) override;
    std::vector<Drive> drives() override;
    Drive drive(const std::string& id) override;
    std::optional<std::string> readSetting(const std::string& section, const std::string& key) override;
    void writeSetting(const std::string& section, const std::string& key, const std::string& value) override;
    VersionInfo versionInfo() override;
    std::string executablePath() override;
    std::string supportAddress() override;

private:
    PosixFiles files_;
    std::string commandLine_;
    std::chrono::steady_clock::time_point eventsRan_{};
};

}  // namespace divaro
