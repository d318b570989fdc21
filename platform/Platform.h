#pragma once
// The services Divaro uses from the machine: message boxes, files on numbered
// handles, the process, the event loop, disks, settings and version information.
// Everything above this layer reaches the machine only through here; the services
// that need a window (file pickers) are added by widgets/ScreenPlatform.h.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Drives.h"
#include "RunError.h"

namespace divaro {

enum class Buttons { Ok, OkCancel, RetryCancel, YesNo };
enum class Icon { None, Information, Exclamation };
enum class Answer { Ok, Cancel, Retry, Yes, No };

// The four counts of one free-space query of a volume root; all zero when the query fails.
struct DiskCounts {
    std::int64_t sectorsPerCluster = 0;
    std::int64_t bytesPerSector = 0;
    std::int64_t freeClusters = 0;
    std::int64_t totalClusters = 0;
};

// Identity of a file on this machine (device and inode), following symbolic links.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

// What a path names, found without opening it (symbolic links followed).
enum class FileKind { Missing, Regular, Folder, Fifo, Socket, Device, Other };

// Identity and length of a file open on a handle.
struct OpenFileState {
    FileId id;
    std::int64_t length = 0;
};

// Date, time and length of a file, as far as they could be read.
struct FileStamp {
    std::optional<std::chrono::system_clock::time_point> modified;
    std::optional<std::int64_t> length;
};

struct VersionInfo {
    std::string productName;
    std::string fileDescription;
    std::string title;
    int major = 0;
    int minor = 0;
    int revision = 0;
    std::string legalCopyright;
    std::string legalTrademarks;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Message boxes: modal to the program, titled "Divaro 2.0". A CR or CR LF in
    // the text breaks the line. Escape or the close box answer Cancel where offered.
    virtual Answer messageBox(const std::string& text, Buttons buttons, Icon icon) = 0;

    // Files. Handles are small numbers (the program uses 1 and 2). Positions are
    // 1-based. Every failure throws RunError with the classic number and description.
    virtual std::int64_t fileLength(const std::string& path) = 0;
    virtual void openForReading(int handle, const std::string& path) = 0;
    // An empty new file: the old directory entry of that name is removed first,
    // so no symbolic link is followed and no other hard link is truncated.
    virtual void createForWriting(int handle, const std::string& path) = 0;
    // Exactly count bytes from position, or RunError 62 when the file ends first.
    virtual void readAt(int handle, std::int64_t position, char* buffer, std::size_t count) = 0;
    virtual void writeAt(int handle, std::int64_t position, const char* data, std::size_t count) = 0;
    // Copies count bytes from position `from` of handle `source` to position `to`
    // of handle `target` inside the kernel. False when the two files cannot be
    // copied that way (the caller then reads and writes); RunError on a real failure.
    virtual bool copyAt(int source, std::int64_t from, int target, std::int64_t to, std::size_t count) = 0;
    virtual void close(int handle) = 0;  // a handle that is not open: nothing
    virtual void closeAll() = 0;
    virtual bool isOpen(int handle) const = 0;
    virtual void deleteFile(const std::string& path) = 0;
    // Whether a directory entry of that name exists (a dangling symlink counts).
    virtual bool exists(const std::string& path) = 0;
    virtual std::optional<FileId> fileId(const std::string& path) = 0;
    virtual FileStamp fileStamp(const std::string& path) = 0;
    // What the path names; never blocks, whatever it is.
    virtual FileKind fileKind(const std::string& path) = 0;
    // A new file exclusively (O_EXCL, no link followed); false when the name is taken.
    virtual bool createNew(int handle, const std::string& path) = 0;
    virtual OpenFileState openFileState(int handle) = 0;
    // The names in a folder ("." and ".." left out), read once.
    virtual std::vector<std::string> folderNames(const std::string& folder) = 0;
    // The longest file name in bytes that the folder's file system takes.
    virtual std::int64_t nameLimit(const std::string& folder) = 0;
    // Whether failures are reported with the path they concern (a terminal does).
    virtual bool reportsPaths() { return false; }

    // Process. The command line is the arguments joined by single blanks.
    virtual std::string commandLine() = 0;
    // Closes every handle as it stands and ends the program at once.
    [[noreturn]] virtual void endProgram() = 0;

    // Lets every pending window event run (the real platform: when at least 1 ms has
    // passed since the last time, which is after any step that took longer).
    virtual void doEvents() = 0;
    // Whether a long file job (the split) runs on a worker thread while this thread
    // keeps running window events; its questions are still asked on this thread.
    virtual bool fileWorkOnWorker() const { return false; }

    // Disks.
    virtual DiskCounts queryDisk(const std::string& root) = 0;
    // The drives a user could fill, removable ones first (see Drives.h).
    virtual std::vector<Drive> drives() = 0;
    // One drive as it stands now: where its current disk is mounted, if one is in.
    virtual Drive drive(const std::string& id) = 0;
    // Mounts a disk that is in the drive but not mounted, where the desktop
    // offers that; its mount point, or empty. Nothing here by default.
    virtual std::string mountDisk(const std::string& id)
    {
        (void)id;
        return {};
    }

    // Per-user settings store (application "Divaro 2.0").
    virtual std::optional<std::string> readSetting(const std::string& section, const std::string& key) = 0;
    virtual void writeSetting(const std::string& section, const std::string& key,
                              const std::string& value) = 0;

    // The program's own version information and executable.
    virtual VersionInfo versionInfo() = 0;
    virtual std::string executablePath() = 0;
    // The address named in the unexpected-error message.
    virtual std::string supportAddress() = 0;
};

}  // namespace divaro
