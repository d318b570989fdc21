#pragma once
// The shells the join script must run under, and a fixture that runs a set's
// script under each of them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "JoinSet.h"

// A shell the script must run under, with the tools it finds on its PATH.
struct Shell {
    std::string label;
    std::string command;  // the interpreter, as a command line prefix
};

inline void PrintTo(const Shell& shell, std::ostream* out) { *out << shell.label; }

inline bool Installed(const std::string& program) { return RunCommand("command -v " + program).status == 0; }

inline std::string Located(const std::string& program)
{
    std::string path = RunCommand("command -v " + program).out;
    while (!path.empty() && path.back() == '\n')
        path.pop_back();
    return path;
}

// A folder of the busybox applets alone, so that the script meets busybox's own
// wc, cat, mv and sha256sum, as on a system that has nothing else.
inline const std::string& BusyboxOnlyPath()
{
    static TempFolder folder;
    static const std::string path = [] {
        const std::string busybox = Located("busybox");
        const Ran list = RunCommand("busybox --list");
        std::size_t start = 0;
        while (start < list.out.size()) {
            std::size_t end = list.out.find('\n', start);
            if (end == std::string::npos)
                end = list.out.size();
            const std::string applet = list.out.substr(start, end - start);
            if (!applet.empty())
                std::filesystem::create_symlink(busybox, folder / applet);
            start = end + 1;
        }
        return folder.path.string();
    }();
    return path;
}

inline std::vector<Shell> Shells()
{
    return {{"dash", "dash"}, {"bash", "bash --posix"}, {"busybox", "busybox sh"}};
}

class Script : public ::testing::TestWithParam<Shell> {
public:
    void SetUp() override
    {
        const std::string program = GetParam().command.substr(0, GetParam().command.find(' '));
        if (!Installed(program))
            GTEST_SKIP() << program << " is not installed";
    }

    // Runs the script by the path `script` (the set's own by default); with
    // `path`, under that PATH alone.
    Ran run(const JoinSet& set, const std::string& args = "", const std::string& path = "",
            const std::string& script = "") const
    {
        const std::string shown = divaro::ShellQuoted(script.empty() ? set.script() : script);
        const std::string program = GetParam().command.substr(0, GetParam().command.find(' '));
        const std::string options = GetParam().command.substr(program.size());
        std::string command = divaro::ShellQuoted(Located(program)) + options + " " + shown + args;
        if (!path.empty())
            command = "PATH=" + divaro::ShellQuoted(path) + " " + command;
        else if (GetParam().label == "busybox")
            command = "PATH=" + divaro::ShellQuoted(BusyboxOnlyPath()) + " " + command;
        return RunCommand(command);
    }
};

inline std::string ShellName(const ::testing::TestParamInfo<Shell>& info) { return info.param.label; }
