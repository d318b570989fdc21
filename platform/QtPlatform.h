#pragma once
// The real platform: Qt message boxes, pickers, settings and event loop; POSIX
// files and statvfs; the mount table for volumes.

#include "Platform.h"
#include "PosixFiles.h"

namespace divaro {

class QtPlatform : public Platform {
public:
    // args: the program's arguments after its name.
    explicit QtPlatform(std::string commandLine);

    Answer messageBox(const std::string& text, Buttons buttons, Icon icon) override;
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
    std::string commandLine() override;
    [[noreturn]] void endProgram() override;
    void doEvents() override;
    DiskCounts queryDisk(const std::string& root) override;
    std::vector<Volume> volumes() override;
    std::optional<std::string> openPicker(QWidget* owner) override;
    std::optional<std::string> savePicker(QWidget* owner) override;
    std::optional<std::string> readSetting(const std::string& section, const std::string& key) override;
    void writeSetting(const std::string& section, const std::string& key, const std::string& value) override;
    VersionInfo versionInfo() override;
    std::string executablePath() override;
    std::string supportAddress() override;

private:
    PosixFiles files_;
    std::string commandLine_;
};

// The command line as the program takes it: the arguments joined by single
// blanks, with quotes around the whole text removed.
std::string JoinCommandLine(int argc, char** argv);

}  // namespace divaro
