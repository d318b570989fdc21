#pragma once
// The real platform for a terminal: messages go to stderr, questions are asked
// on the terminal, there is no event loop, and the end of the program is exit 1.

#include <functional>
#include <string>

#include "platform/MachinePlatform.h"

namespace divaro::cli {

class TerminalPlatform : public MachinePlatform {
public:
    explicit TerminalPlatform(std::string commandLine);

    // Runs before a message is printed (the progress line ends its line there).
    std::function<void()> beforeMessage;

    Answer messageBox(const std::string& text, Buttons buttons, Icon icon) override;
    void doEvents() override;
    bool fileWorkOnWorker() const override { return false; }
    bool reportsPaths() override { return true; }
    [[noreturn]] void endProgram() override;
};

// The text with each CR LF or lone CR turned into a line feed.
std::string TerminalLines(const std::string& text);

}  // namespace divaro::cli
