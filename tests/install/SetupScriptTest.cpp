// scripts/setup.sh against a stand-in machine: which packages it installs in
// which mode, and what it says when it cannot become root.

#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Scratch.h"

namespace fs = std::filesystem;

namespace {

enum class Sudo { None, Refuses, Works };

// Built positionally as {root, sudo, allInstalled}, so the order of the fields matters to the
// tests. The defaults describe an ordinary user with no sudo and nothing installed.
struct Machine {
    bool root = false;
    Sudo sudo = Sudo::None;
    bool allInstalled = false;
};

struct Outcome {
    // Stays -1 when the shell did not exit normally, so it cannot be taken for an exit code of the
    // script.
    int status = -1;
    std::string err;
    std::string apt;  // one line per apt-get call: "[sudo] ARGS"
};

void Script(const fs::path& path, const std::string& body)
{
    WriteFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
}

// Runs setup.sh with a search path holding only the tools it may use, where
// id, dpkg-query, apt-get and sudo are stand-ins that record what they are asked.
Outcome RunSetup(const TempFolder& dir, const Machine& machine, const std::string& mode)
{
    const fs::path bin = dir.path / "bin";
    fs::create_directories(bin);
    for (const char* tool : {"bash", "env", "grep", "sed", "cat", "sh"}) {
        const std::string real = "/usr/bin/" + std::string(tool);
        fs::create_symlink(fs::exists(real) ? real : "/bin/" + std::string(tool), bin / tool);
    }
    const std::string log = (dir.path / "apt.log").string();
    Script(bin / "id", machine.root ? "echo 0\n" : "echo 1000\n");
    // The answer is the same for whatever package is asked about: everything is installed, or
    // nothing is.
    Script(bin / "dpkg-query", machine.allInstalled ? "printf 'install ok installed'\n"
                                                    : "printf 'unknown ok not-installed'\nexit 1\n");
    // A call without root leaves no line in the log, only the message and status 100. A successful
    // one appends its arguments after DIVARO_VIA, so "update" through sudo is logged as "sudo
    // update".
    Script(bin / "apt-get",
           "[ \"$DIVARO_FAKE_ROOT\" = 1 ] || { echo 'apt-get: not root' >&2; exit 100; }\n"
           "echo \"$DIVARO_VIA$*\" >> '" +
               log + "'\n");
    // With Sudo::None no file is made at all, so looking up sudo fails as on a machine without it.
    if (machine.sudo == Sudo::Refuses)
        Script(bin / "sudo", "echo 'sudo: a password is required' >&2\nexit 1\n");
    // Leading NAME=value arguments are exported and dropped, as real sudo accepts them: "${1#*=}"
    // differs from "$1" only when the word holds "=". The first word without one, such as apt-get,
    // ends the loop and is run as root.
    if (machine.sudo == Sudo::Works)
        Script(bin / "sudo",
               "while [ \"${1#*=}\" != \"$1\" ]; do export \"$1\"; shift; done\n"
               "DIVARO_FAKE_ROOT=1 DIVARO_VIA='sudo ' exec \"$@\"\n");
    // env -i keeps the caller's variables out, and stdin from /dev/null means that nothing can
    // wait for an answer. The mode is left unquoted so that an empty one passes no argument at all
    // instead of an empty one.
    const std::string command = "env -i PATH='" + bin.string() +
                                "' DIVARO_FAKE_ROOT=" + (machine.root ? "1" : "0") + " bash '" +
                                DIVARO_SOURCE_DIR "/scripts/setup.sh' " + mode + " >/dev/null 2>'" +
                                (dir.path / "err.txt").string() + "' </dev/null";
    Outcome outcome;
    const int raw = std::system(command.c_str());
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.err = ReadFile(dir.path / "err.txt");
    outcome.apt = ReadFile(log);
    return outcome;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A package in neither list is not checked, so setup.sh may gain packages without a change here.
// The name becomes part of the test's name and must hold only letters, digits or underscores.
struct ModeCase {
    const char* name;
    std::string mode;
    std::vector<std::string> installed;
    std::vector<std::string> notInstalled;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class SetupModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SetupModes, AsRootUpdatesOnceThenInstallsWhatTheModeNeeds)
{
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    const auto outcome = RunSetup(dir, {true, Sudo::None, false}, GetParam().mode);

    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // With an empty log find() gives npos, and npos + 1 wraps to 0, so the first line comes out
    // empty and the comparison fails cleanly without throwing.
    const auto firstLine = outcome.apt.substr(0, outcome.apt.find('\n') + 1);
    EXPECT_EQ(firstLine, "update\n") << outcome.apt;
    const auto install = outcome.apt.substr(firstLine.size());
    EXPECT_TRUE(install.starts_with("install -y --no-install-recommends ")) << outcome.apt;
    // One line break after the update line means one single install call for all packages.
    EXPECT_EQ(std::count(install.begin(), install.end(), '\n'), 1) << outcome.apt;
    // Spaces on both sides make each search match whole words; without them "file" would also be
    // found inside a longer package name.
    const std::string words = " " + install.substr(0, install.find('\n')) + " ";
    for (const auto& package : GetParam().installed)
        EXPECT_TRUE(Has(words, " " + package + " ")) << package << " missing from: " << words;
    for (const auto& package : GetParam().notInstalled)
        EXPECT_FALSE(Has(words, " " + package + " ")) << package << " installed by: " << words;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SetupModes,
    ::testing::Values(
        ModeCase{"Run",
                 "",
                 {"cmake", "g++", "qt6-base-dev", "qt6-qpa-plugins", "qt6-wayland", "libssl-dev", "fonts-liberation2"},
                 {"libgtest-dev", "xvfb", "weston", "xauth", "appstream", "dpkg-dev"}},
        ModeCase{
            "Test", "--test", {"qt6-base-dev", "libgtest-dev", "xvfb", "weston", "xauth", "appstream", "busybox"}, {}},
        ModeCase{"Package", "--package", {"qt6-base-dev", "dpkg-dev", "file"}, {"libgtest-dev", "xvfb"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetupWithoutRoot, NamesThePackagesAndHowToInstallThemAndFails)
{
    for (Sudo sudo : {Sudo::None, Sudo::Refuses}) {
        TempFolder dir;
        ASSERT_FALSE(dir.path.empty());
        const auto outcome = RunSetup(dir, {false, sudo, false}, "");

        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_EQ(outcome.apt, "");
        EXPECT_TRUE(Has(outcome.err, "needs root")) << outcome.err;
        EXPECT_TRUE(Has(outcome.err, "su -c 'apt-get update && apt-get install")) << outcome.err;
        EXPECT_TRUE(Has(outcome.err, " qt6-base-dev")) << outcome.err;
        // Bash's own complaint would show that the script tried a tool without looking for it
        // first.
        EXPECT_FALSE(Has(outcome.err, "command not found")) << outcome.err;
        // Holds both ways: the sentence must appear without sudo and must not appear when sudo
        // exists but refuses.
        EXPECT_EQ(Has(outcome.err, "sudo is not installed"), sudo == Sudo::None) << outcome.err;
    }
}

TEST(SetupWithoutRoot, InstallsThroughSudoWhenItWorks)
{
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    const auto outcome = RunSetup(dir, {false, Sudo::Works, false}, "");

    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(outcome.apt.starts_with("sudo update\nsudo install -y --no-install-recommends "))
        << outcome.apt;
}

TEST(SetupWithNothingMissing, NeedsNoRootAndCallsNoApt)
{
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    // Neither root nor sudo is available, so a zero status proves that the script found out what
    // is installed before asking for rights.
    const auto outcome = RunSetup(dir, {false, Sudo::None, true}, "--test");

    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.apt, "");
    EXPECT_EQ(outcome.err, "");
}

TEST(SetupOptions, AnUnknownOneIsRefusedWithTheUsage)
{
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    // "--tests" begins with the valid "--test", so a comparison by prefix would let it through.
    // Running as root leaves the option as the only reason to refuse.
    const auto outcome = RunSetup(dir, {true, Sudo::None, false}, "--tests");

    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.apt, "");
    EXPECT_TRUE(Has(outcome.err, "unknown option --tests")) << outcome.err;
    EXPECT_TRUE(Has(outcome.err, "scripts/setup.sh --test")) << outcome.err;
}

}  // namespace
