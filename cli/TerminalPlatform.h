#pragma once
// The real platform for a terminal: messages go to stderr, questions are asked
// on the terminal, failures name their path, there is no event loop, and the end
// of the program is exit 1.

#include <functional>
#include <string>

#include "platform/MachineServices.h"
#include "platform/Platform.h"
#include "platform/PosixFiles.h"

namespace divaro::cli {

class TerminalDialogs : public Dialogs {
public:
    // Runs before a message is printed (the progress line ends its line there).
    std::function<void()> beforeMessage;
    Answer messageBox(const std::string& text, Buttons buttons, Icon icon) override;
};

class TerminalProcess : public Process {
public:
    TerminalProcess(std::string commandLine, Handles& handles)
        : commandLine_(std::move(commandLine)), handles_(handles)
    {
    }
    std::string commandLine() override { return commandLine_; }
    bool reportsPaths() override { return true; }
    [[noreturn]] void endProgram() override;

private:
    std::string commandLine_;
    Handles& handles_;
};

class TerminalEvents : public Events {
public:
    void doEvents() override {}
    bool fileWorkOnWorker() const override { return false; }
};

class TerminalPlatform : public Platform {
public:
    explicit TerminalPlatform(std::string commandLine);

    TerminalDialogs terminal;  // its beforeMessage hook

private:
    PosixFiles files_;
    PosixPaths paths_;
    PosixFolders folders_;
    MachineDisks disks_;
    MachineSettings settings_;
    TerminalProcess process_;
    TerminalEvents events_;
};

// The text with each CR LF or lone CR turned into a line feed.
std::string TerminalLines(const std::string& text);

}  // namespace divaro::cli
