#pragma once
// A platform for tests: message boxes answered from a script and recorded, a hook
// where events are let through, a recorded end of the program, scripted disks,
// pickers, settings and version information. Files are real files, with a hook
// before each operation to inject failures.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/PosixFiles.h"
#include "widgets/ScreenPlatform.h"

namespace divaro {

// Thrown by ScriptedPlatform::endProgram: the program would have ended here.
struct ProgramEnded {};

struct MessageRecord {
    std::string text;  // as the program built it (CR breaks kept)
    Buttons buttons;
    Icon icon;
    Answer answer;
};

class ScriptedPlatform : public ScreenPlatform {
public:
    ScriptedPlatform();

    // --- the script -------------------------------------------------------
    // Answers for the next message boxes, in order. When the queue is empty the
    // responder decides; with neither, a message box fails the test (throws).
    std::deque<Answer> answers;
    std::function<Answer(const MessageRecord&)> responder;
    std::vector<MessageRecord> messages;  // every message box shown, in order

    std::function<void()> onEvents;  // runs wherever events are let through
    int eventCount = 0;

    // Runs before every file operation ("length", "open", "create", "read", "write",
    // "copy", "delete", "rename", "state", "flush", "syncfs", "lock") with its handle
    // (0 for path operations) and 1-based position (0 where none); may throw
    // RunError to inject a failure.
    // Files on handles from freeHandle (the hasher's and the joiner's threads) are
    // left out: they run on other threads and in no fixed order.
    std::function<void(const std::string& op, int handle, std::int64_t position)> beforeFileOp;
    // Runs before the calls a join makes by path ("entry", "open plain", "names")
    // with that path, also on the join's worker threads; may throw RunError.
    std::function<void(const std::string& op, const std::string& path)> beforePathOp;
    // Runs before every read of a held file (the read-back of the pieces), on whichever
    // thread reads, with the file's path and 1-based position; may throw RunError.
    std::function<void(const std::string& path, std::int64_t position)> beforeReadBack;
    // Runs in every kernel copy that is allowed, on whichever thread copies (the copying
    // threads too), with its target handle, 1-based position and byte count.
    std::function<void(int target, std::int64_t to, std::size_t count)> onKernelCopy;
    // When set, answers whether a held file's range shares another file's extents.
    std::function<bool(const std::string& path, std::int64_t position, std::int64_t length)> sharedExtents;
    bool allowKernelCopy = true;     // false: copyAt answers "cannot", forcing buffers
    bool allowCopyFileRange = true;  // false: every pair refuses copy_file_range (splice copies)
    bool onWorker = false;           // true: a split runs on a worker thread, as with the real window
    bool withPaths = false;          // true: failures name their path, as in a terminal
    std::int64_t nameLimitValue = 0;  // above 0: the longest name every folder takes

    std::string standardInput;  // a file read as standard input; empty: the process's own

    std::string commandLineText;
    bool ended = false;  // endProgram was called
    int endCount = 0;

    // Disks: the counts a root answers with; a root not listed answers zeros.
    // diskAnswers, when set for a root, is consumed one query at a time first.
    std::map<std::string, DiskCounts> diskCounts;
    std::map<std::string, std::deque<DiskCounts>> diskAnswers;
    std::function<DiskCounts(const std::string& root)> diskResponder;  // wins when set
    // The drives listed; a drive text not listed is a drive of that mount point
    // with a disk in (its queries answered as scripted above), or for "/dev/..."
    // a device with no disk in.
    std::vector<Drive> driveList;
    // When set, the drives are this machine's (or a staged one's) instead.
    std::optional<DriveScan> machineDrives;
    // Answers mountDisk when set; none mounts otherwise.
    std::function<std::string(const std::string& id)> mountResponder;
    // Answers unmountDisk when set; none unmounts otherwise. Every call is recorded.
    std::function<bool(const std::string& id)> unmountResponder;
    std::vector<std::string> unmounted;

    std::deque<std::optional<std::string>> openPickerAnswers;
    std::deque<std::optional<std::string>> savePickerAnswers;
    std::vector<std::string> shownFolders;  // every folder handed to the file manager

    std::map<std::string, std::string> settings;  // key "section/key"
    VersionInfo version;
    std::string exePath;
    std::string support = "support@divaro.invalid";

    // Counts of the scripted blank floppy, a blank disk of any size, and one with data.
    static DiskCounts blankDisk(std::int64_t freeBytes);
    static DiskCounts usedDisk(std::int64_t freeBytes, std::int64_t usedBytes);

protected:
    // The real handles and files with the script's hooks; a test's own files build on them.
    class ScriptedFiles : public PosixFiles {
    public:
        explicit ScriptedFiles(ScriptedPlatform& script) : s_(script) {}
        void openForReading(int handle, const std::string& path) override;
        void openPlainForReading(int handle, const std::string& path) override;
        void createForWriting(int handle, const std::string& path) override;
        bool createNew(int handle, const std::string& path) override;
        void openStandardInput(int handle) override;
        void readAt(int handle, std::int64_t position, char* buffer, std::size_t count) override;
        std::size_t readNext(int handle, char* buffer, std::size_t count) override;
        void writeAt(int handle, std::int64_t position, const char* data, std::size_t count) override;
        bool copyAt(int source, std::int64_t from, int target, std::int64_t to, std::size_t count) override;
        void flush(int handle) override;
        std::shared_ptr<HeldFile> holdForReading(int handle) override;

    private:
        ScriptedPlatform& s_;
        bool copyFileRangeApplied_ = true;
    };

private:
    void fileOp(const std::string& op, int handle, std::int64_t position);

    class ScriptedPaths : public PosixPaths {
    public:
        explicit ScriptedPaths(ScriptedPlatform& script) : s_(script) {}
        std::int64_t fileLength(const std::string& path) override;
        Entry entry(const std::string& path) override;
        std::optional<OpenFileState> entryState(const std::string& path) override;
        void deleteFile(const std::string& path) override;
        bool rename(const std::string& from, const std::string& to, bool replace) override;

    private:
        ScriptedPlatform& s_;
    };

    // The disks' counts come from the script alone.
    class ScriptedFolders : public PosixFolders {
    public:
        explicit ScriptedFolders(ScriptedPlatform& script) : s_(script) {}
        std::vector<std::string> folderNames(const std::string& folder) override;
        std::int64_t nameLimit(const std::string& folder) override;
        DiskCounts queryDisk(const std::string& root) override;
        void flushFileSystem(const std::string& path) override;
        bool lockBase(const std::string& outputBase) override;

    private:
        ScriptedPlatform& s_;
    };

private:
    class Script : public Dialogs, public Disks, public Settings, public Process, public Events, public Pickers {
    public:
        explicit Script(ScriptedPlatform& script) : s_(script) {}
        Answer messageBox(const std::string& text, Buttons buttons, Icon icon) override;
        std::vector<Drive> drives() override;
        Drive drive(const std::string& id) override;
        std::string mountDisk(const std::string& id) override;
        bool unmountDisk(const std::string& id) override;
        std::optional<std::string> readSetting(const std::string& section, const std::string& key) override;
        void writeSetting(const std::string& section, const std::string& key, const std::string& value) override;
        VersionInfo versionInfo() override { return s_.version; }
        std::string executablePath() override { return s_.exePath; }
        std::string supportAddress() override { return s_.support; }
        std::string commandLine() override { return s_.commandLineText; }
        bool reportsPaths() override { return s_.withPaths; }
        [[noreturn]] void endProgram() override;
        void doEvents() override;
        bool fileWorkOnWorker() const override { return s_.onWorker; }
        std::optional<std::string> openPicker(QWidget* owner) override;
        std::optional<std::string> savePicker(QWidget* owner) override;
        void showFolder(const std::string& folder) override { s_.shownFolders.push_back(folder); }

    private:
        ScriptedPlatform& s_;
        bool inEvents_ = false;
    };

    ScriptedFiles files_{*this};
    ScriptedPaths paths_{*this};
    ScriptedFolders folders_{*this};
    Script script_{*this};
};

}  // namespace divaro
