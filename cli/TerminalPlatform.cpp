/*
 * Carries messages, questions and the end of the program to the terminal, and hands the platform
 * its services from its own members. A question is read from standard input only when that and
 * stderr are both terminals; otherwise the declining answer comes back at once.
 */
#include "TerminalPlatform.h"

#include "core/Text.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "platform/UnfinishedFiles.h"

namespace divaro::cli {

namespace {

// Asks until one of the two answers is typed; end of input is the second one.
Answer Ask(const char* prompt, char firstKey, Answer first, Answer second, char secondKey = 'c')
{
    for (;;) {
        std::cerr << prompt << std::flush;
        std::string line;
        // Without this return a closed input would repeat the prompt forever.
        if (!std::getline(std::cin, line)) {
            std::cerr << '\n';
            return second;
        }
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos)
            continue;
        // Only the first nonblank character counts, so "  Yes" answers 'y'. The cast is needed
        // because tolower is undefined for negative char values.
        char key = static_cast<char>(std::tolower(static_cast<unsigned char>(line[start])));
        if (key == firstKey)
            return first;
        if (key == secondKey)
            return second;
    }
}

}  // namespace

// The base is built before the members passed to it, so it may bind to them here but not use them.
TerminalPlatform::TerminalPlatform(std::string commandLine)
    : Platform(files_, files_, paths_, folders_, terminal, disks_, settings_, process_, events_),
      process_(std::move(commandLine), files_)
{
}

std::string TerminalLines(const std::string& text) { return CrToLf(text); }

Answer TerminalDialogs::messageBox(const std::string& text, Buttons buttons, Icon)
{
    if (beforeMessage)
        beforeMessage();
    std::cerr << TerminalLines(text) << '\n' << std::flush;
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    // Piped data must not be eaten as an answer.
    if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO))
        return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
    if (buttons == Buttons::RetryCancel)
        return Ask("Retry or Cancel? [r/c] ", 'r', Answer::Retry, Answer::Cancel);
    if (buttons == Buttons::YesNo)
        return Ask("Yes or No? [y/n] ", 'y', Answer::Yes, Answer::No, 'n');
    return Ask("OK or Cancel? [o/c] ", 'o', Answer::Ok, Answer::Cancel);
}

void TerminalProcess::endProgram()
{
    unfinished::RemoveAll();
    handles_.closeAll();
    std::cerr << std::flush;
    std::fflush(nullptr);
    // _Exit runs no destructors or exit handlers, so the removal, closing and flushing above must
    // be done by hand first.
    std::_Exit(1);
}

}  // namespace divaro::cli
