#pragma once
// The machine's services of a real run besides the files: drives from the mount
// table, the settings file and the program's own version, the process and the
// event loop. Message boxes are left to the front-end that shows them.

#include <chrono>
#include <string>

#include "Disks.h"
#include "Files.h"
#include "Process.h"
#include "Settings.h"

namespace divaro {

class MachineDisks : public Disks {
public:
    std::vector<Drive> drives() override;
    Drive drive(const std::string& id) override;
    // No mounting without a desktop to ask.
    std::string mountDisk(const std::string& id) override;
    bool unmountDisk(const std::string& id) override;
};

class MachineSettings : public Settings {
public:
    std::optional<std::string> readSetting(const std::string& section, const std::string& key) override;
    void writeSetting(const std::string& section, const std::string& key, const std::string& value) override;
    VersionInfo versionInfo() override;
    std::string executablePath() override;
    std::string supportAddress() override;
};

// A program with windows: paths left out of messages; its end is exit status 0,
// with the stdio buffers written.
class MachineProcess : public Process {
public:
    explicit MachineProcess(std::string commandLine) : commandLine_(std::move(commandLine)) {}
    std::string commandLine() override { return commandLine_; }
    bool reportsPaths() override { return false; }
    [[noreturn]] void endProgram() override;

private:
    std::string commandLine_;
};

// Qt's event loop of this thread.
class MachineEvents : public Events {
public:
    explicit MachineEvents(bool fileWorkOnWorker) : onWorker_(fileWorkOnWorker) {}
    void doEvents() override;
    bool fileWorkOnWorker() const override { return onWorker_; }

private:
    bool onWorker_;
    std::chrono::steady_clock::time_point eventsRan_{};
};

}  // namespace divaro
