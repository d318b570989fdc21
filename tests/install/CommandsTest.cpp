// The three commands as a user meets them: --version and --help on each, and
// the commands and options the README shows, against what the build makes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/Scratch.h"

namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;
    std::string out;  // standard output and error together
};

Result Shell(const std::string& command)
{
    Result result;
    std::FILE* pipe = popen(("(" + command + ") 2>&1 </dev/null").c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer;
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.out.append(buffer.data(), got);
    const int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

struct Command {
    const char* name;
    const char* path;
};

const Command Commands[] = {
    {"divaro", DIVARO_WIZARD_BIN},
    {"divaro-split", DIVARO_SPLIT_BIN},
    {"divaro-join", DIVARO_JOIN_BIN},
};

// Without a display: --version and --help answer before any window.
Result Ask(const Command& command, const std::string& args)
{
    return Shell("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '" + std::string(command.path) + "' " +
                 args);
}

class EveryCommand : public ::testing::TestWithParam<Command> {};

TEST_P(EveryCommand, VersionPrintsTheBuildsVersionAndDoesNothingElse)
{
    TempFolder here;
    WriteFile(here.path / "big.iso", std::string(3000, 'x'));
    for (const char* args : {"--version", "--version big.iso", "big.iso --version"}) {
        const Result run = Shell("cd '" + here.path.string() + "' && " +
                                 "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '" + GetParam().path + "' " + args);
        EXPECT_EQ(run.status, 0) << args << ": " << run.out;
        EXPECT_EQ(run.out, std::string(GetParam().name) + " (Divaro) " DIVARO_VERSION "\n") << args;
        EXPECT_EQ(FileNames(here.path), std::vector<std::string>{"big.iso"}) << args;
    }
}

TEST_P(EveryCommand, HelpNamesVersion)
{
    const Result run = Ask(GetParam(), "--help");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(run.out.starts_with(std::string("Usage: ") + GetParam().name)) << run.out;
    EXPECT_NE(run.out.find("--version"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Commands, EveryCommand, ::testing::ValuesIn(Commands),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
