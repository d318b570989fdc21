// divaro-split's refusals and failures: stale join files, a source
// that is no file, existing pieces, a read-only disk, names MS-DOS refuses, and
// an interrupted split. Each run is a child process, so a signal can reach it.

#include <gtest/gtest.h>

#include <ostream>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/Scratch.h"
#include "tests/support/TmpfsMount.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// In a child on a pseudo-terminal: runs divaro-split with the arguments in the work folder.
[[noreturn]] void ExecSplit(const fs::path& work, const std::vector<std::string>& args)
{
    if (::chdir(work.c_str()) != 0)
        ::_exit(127);
    std::vector<char*> argv{const_cast<char*>(DIVARO_SPLIT_BIN)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(DIVARO_SPLIT_BIN, argv.data());
    ::_exit(127);
}

class SafetyCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.path.empty());
        work_ = dir_.path / "work";
        fs::create_directory(work_);
    }

    // divaro-split in the work folder, stdin from /dev/null.
    Ran Run(const std::vector<std::string>& args) { return RunChild(DIVARO_SPLIT_BIN, args, work_); }

    TempFolder dir_;
    fs::path work_;
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(SafetyCommand, ASplitThatFailsOnAFullDiskLeavesNoBatchFileOfAnEarlierRun)
{
    fs::path disk = dir_.path / "disk";
    fs::create_directory(disk);
    TmpfsMount volume(disk, "size=4m");
    if (!volume.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    WriteFile(work_ / "data.zip", EveryByte(3000000));
    ASSERT_EQ(Run({"--size", "1000000", "--out", volume / "data", "data.zip"}).status, 0);
    ASSERT_TRUE(fs::exists(volume / "data.BAT"));
    WriteFile(volume / "other", std::string(500000, 'o'));
    WriteFile(work_ / "data.zip", EveryByte(3000001).substr(1));

    const Ran second = Run({"--size", "1400000", "--force", "--out", volume / "data", "data.zip"});

    EXPECT_EQ(second.status, 1) << second.err;
    EXPECT_TRUE(Contains(second.err, "Error 61: Disk full (" + volume / "data.00")) << second.err;
    EXPECT_FALSE(fs::exists(volume / "data.BAT"));
    EXPECT_EQ(ReadFile(volume / "other"), std::string(500000, 'o'));
}

TEST_F(SafetyCommand, AFifoIsRefusedAtOnce)
{
    ASSERT_EQ(::mkfifo((work_ / "pipe").c_str(), 0600), 0);
    const Ran run = Run({"--size", "10", "pipe"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Contains(run.err, "\"pipe\" is a named pipe (FIFO), not a file")) << run.err;
    EXPECT_EQ(FileNames(work_), std::vector<std::string>{"pipe"});
}

struct ExistingCase {
    const char* name;
    std::vector<std::string> extra;
    int status;
    const char* says;
};

void PrintTo(const ExistingCase& c, std::ostream* os) { *os << c.name; }

class ExistingPieces : public SafetyCommand, public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(ExistingPieces, AreReplacedOnlyWithForce)
{
    // photos.2023.zip and photos.2024.zip both give the prefix photos.
    WriteFile(work_ / "photos.2023.zip", EveryByte(3000));
    ASSERT_EQ(Run({"--size", "1000", "photos.2023.zip"}).status, 0);
    const std::string earlier = ReadFile(work_ / "photos.001");
    WriteFile(work_ / "photos.2024.zip", std::string(3000, 'n'));

    std::vector<std::string> args{"--size", "1000"};
    args.insert(args.end(), GetParam().extra.begin(), GetParam().extra.end());
    args.push_back("photos.2024.zip");
    const Ran run = Run(args);

    EXPECT_EQ(run.status, GetParam().status) << run.err;
    EXPECT_TRUE(Contains(run.err + run.out, GetParam().says)) << run.err;
    EXPECT_EQ(ReadFile(work_ / "photos.001"), GetParam().status == 0 ? std::string(1000, 'n') : earlier);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExistingPieces,
    ::testing::Values(ExistingCase{"WithoutATerminal",
                                   {},
                                   2,
                                   "photos.001 and 5 other files of this split already exist; give --force"},
                      ExistingCase{"WithForce", {"--force"}, 0, "3 pieces written"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SafetyCommand, AReadOnlyDiskIsNamed)
{
    fs::path disk = dir_.path / "disk";
    fs::create_directory(disk);
    TmpfsMount volume(disk, "size=1m", MS_RDONLY);
    if (!volume.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    WriteFile(work_ / "big.zip", EveryByte(3000));
    const Ran run = Run({"--size", "1000", "--out", volume / "big", "big.zip"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "Error 70: Permission denied (" + volume / "big.000)")) << run.err;
}

TEST_F(SafetyCommand, DosRefusalSaysWhichNameAndWhy)
{
    WriteFile(work_ / "c++.zip", EveryByte(3000));
    const Ran run = Run({"--size", "1000", "--dos", "--out", "pkg", "c++.zip"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Contains(run.err, "\"c++.zip\" of the file to split holds \"+\"")) << run.err;
    EXPECT_EQ(FileNames(work_), std::vector<std::string>{"c++.zip"});
}

TEST_F(SafetyCommand, HelpStatesEveryExitStatus)
{
    const Ran run = Run({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* line : {"  0    every piece", "  1    the split failed", "  2    refused",
                             "  130  interrupted by Ctrl-C, 143 by SIGTERM", "--force"})
        EXPECT_TRUE(Contains(run.out, line)) << line;
}

class Interrupted : public SafetyCommand, public ::testing::WithParamInterface<int> {};

TEST_P(Interrupted, SaysHowManyPiecesAreCompleteAndLeavesNoBatchFile)
{
    WriteFile(work_ / "many.zip", EveryByte(2000000));
    Child split(DIVARO_SPLIT_BIN, {"--size", "1", "many.zip"}, work_);
    for (auto waited = 0ms; !fs::exists(work_ / "many.020") && waited < 10s; waited += 1ms)
        std::this_thread::sleep_for(1ms);
    ::kill(split.pid(), GetParam());
    const Ran run = split.finish(10s);

    EXPECT_EQ(run.status, 128 + GetParam());
    const std::string said = "interrupted: ";
    const auto at = run.err.find(said);
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::int64_t complete = std::stoll(run.err.substr(at + said.size()));
    EXPECT_TRUE(Contains(run.err, " of 2000000 pieces are complete, and there is no batch file.")) << run.err;
    EXPECT_GE(complete, 19);
    EXPECT_FALSE(fs::exists(work_ / "many.BAT"));
    for (std::int64_t n = 1; n <= complete; n += complete / 7 + 1)
        EXPECT_EQ(fs::file_size(work_ / ("many." +
                                         std::string(n < 10    ? "00"
                                                     : n < 100 ? "0"
                                                               : "") +
                                         std::to_string(n))),
                  1u);
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::Values(SIGINT, SIGTERM), [](const auto& info) {
    return std::string(info.param == SIGINT ? "CtrlC" : "Sigterm");
});

// --- the join files: whole beside a whole set, or none ----------------------------

// The join files of base in folder: none, or all of them whole for `pieces` pieces.
void ExpectWholeJoinFilesOrNone(const fs::path& folder, const std::string& base, std::int64_t pieces)
{
    const bool bat = fs::exists(folder / (base + "BAT"));
    const bool script = fs::exists(folder / (base + "sh"));
    const bool manifest = fs::exists(folder / (base + "sha256"));
    EXPECT_TRUE(bat == script && script == manifest) << bat << script << manifest;
    if (!bat)
        return;
    EXPECT_TRUE(ReadFile(folder / (base + "BAT")).ends_with("\r\nPAUSE"));
    const std::string sums = ReadFile(folder / (base + "sha256"));
    char last[32];
    std::snprintf(last, sizeof last, "%03lld\n", static_cast<long long>(pieces));
    EXPECT_TRUE(sums.ends_with("  " + base + last)) << "the manifest's last line names the last piece";
    EXPECT_TRUE(ReadFile(folder / (base + "sh")).ends_with("\n"));
}

// Names of the temporary join files ("BASE~NN") left in folder.
int TemporaryFiles(const fs::path& folder)
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().find('~') != std::string::npos;
    return count;
}

TEST_F(SafetyCommand, ASignalWhileTheJoinFilesAreWrittenLeavesThemWholeOrNone)
{
    constexpr std::int64_t Pieces = 5000;
    WriteFile(work_ / "many.zip", EveryByte(Pieces * 100));
    struct Moment {
        int signal;
        std::chrono::microseconds after;  // once the first temporary join file is there
    };
    for (const Moment moment : {Moment{SIGINT, 0us}, Moment{SIGINT, 1000us}, Moment{SIGKILL, 0us},
                                Moment{SIGKILL, 1000us}}) {
        SCOPED_TRACE(std::to_string(moment.signal) + " after " + std::to_string(moment.after.count()) + " us");
        fs::remove_all(work_ / "out");
        fs::create_directory(work_ / "out");
        Child split(DIVARO_SPLIT_BIN, {"--size", "100", "--out", "out/", "many.zip"}, work_);
        for (auto waited = 0ms; !fs::exists(work_ / "out/many.~00") && waited < 30s; waited += 1ms)
            std::this_thread::sleep_for(100us);
        std::this_thread::sleep_for(moment.after);
        ::kill(split.pid(), moment.signal);
        const Ran run = split.finish(30s);
        EXPECT_TRUE(fs::exists(work_ / "out/many.5000"));
        ExpectWholeJoinFilesOrNone(work_ / "out", "many.", Pieces);
        if (moment.signal == SIGINT) {
            EXPECT_TRUE(run.status == 130 || run.status == 0) << run.status;
            EXPECT_EQ(TemporaryFiles(work_ / "out"), 0) << run.err;
        }
    }
}

TEST_F(SafetyCommand, ADiskThatFillsWhileTheJoinFilesAreWrittenLeavesNoneOfThem)
{
    // 50 pieces of a page each, then room for 0 to 5 pages of join files.
    constexpr std::int64_t Pieces = 50;
    WriteFile(work_ / "data.zip", EveryByte(Pieces * 4096));
    int failed = 0;
    int done = 0;
    for (int spare = 0; spare <= 5; ++spare) {
        SCOPED_TRACE(std::to_string(spare) + " pages spare");
        fs::create_directories(work_ / "disk");
        TmpfsMount disk(work_ / "disk", "size=" + std::to_string((Pieces + spare) * 4096));
        if (!disk.mounted())
            GTEST_SKIP() << "mounting a small tmpfs needs root";
        const Ran run = Run({"--size", "4096", "--out", "disk/", "data.zip"});
        ASSERT_TRUE(fs::exists(work_ / "disk/data.050")) << run.err;
        ExpectWholeJoinFilesOrNone(work_ / "disk", "data.", Pieces);
        EXPECT_EQ(TemporaryFiles(work_ / "disk"), 0);
        if (run.status == 0) {
            ++done;
            EXPECT_TRUE(fs::exists(work_ / "disk/data.BAT"));
        } else {
            ++failed;
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_TRUE(Contains(run.err, "Error 61: Disk full")) << run.err;
            EXPECT_FALSE(fs::exists(work_ / "disk/data.BAT"));
        }
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(done, 0);
}

// --- on a terminal ---------------------------------------------------------------

// divaro-split on a pseudo-terminal: waits for each prompt, does what the step
// says, types its answer; returns everything shown and the exit status.
struct TerminalStep {
    const char* prompt;
    std::function<void()> meanwhile;
    const char* answer;
};

Ran RunOnTerminal(const fs::path& work, const std::vector<std::string>& args,
                      const std::vector<TerminalStep>& steps)
{
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0)
        ExecSplit(work, args);
    Ran outcome;
    std::size_t next = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        pollfd wait{terminal, POLLIN, 0};
        if (::poll(&wait, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n <= 0)
                break;
            outcome.err.append(buffer, static_cast<std::size_t>(n));
        }
        if (next < steps.size() && outcome.err.find(steps[next].prompt) != std::string::npos) {
            outcome.err += "<answered>";  // the next prompt is looked for after this one
            if (steps[next].meanwhile)
                steps[next].meanwhile();
            const std::size_t length = std::strlen(steps[next].answer);
            EXPECT_EQ(::write(terminal, steps[next].answer, length), static_cast<ssize_t>(length));
            ++next;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ADD_FAILURE() << "divaro-split hung:\n" << outcome.err;
            break;
        }
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    ::close(terminal);
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return outcome;
}

TEST_F(SafetyCommand, ASourceThatGrowsWhileRetryWaitsEndsInAFailureWithoutABatchFile)
{
    fs::path disk = dir_.path / "disk";
    fs::create_directory(disk);
    TmpfsMount volume(disk, "size=4m");
    if (!volume.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    WriteFile(volume / "filler", std::string(2500000, 'f'));  // piece 2 meets a full disk
    WriteFile(work_ / "data.zip", EveryByte(3000000));

    const Ran run = RunOnTerminal(
        work_, {"--size", "1000000", "--out", volume / "data", "data.zip"},
        {{"Retry or Cancel? [r/c] ",
          [&] {
              fs::remove(volume / "filler");
              std::ofstream(work_ / "data.zip", std::ios::app | std::ios::binary) << std::string(700000, 'g');
          },
          "r\n"}});

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "changed while it was split: it was 3000000 bytes long and is now 3700000"))
        << run.err;
    EXPECT_FALSE(fs::exists(volume / "data.BAT"));
}

TEST_F(SafetyCommand, ASecondRunOnTheSameBaseIsRefusedAtOnceAndWritesNothing)
{
    WriteFile(work_ / "x.zip", EveryByte(3000));
    ASSERT_EQ(Run({"--size", "1000", "x.zip"}).status, 0);
    WriteFile(work_ / "x.002", "kept");
    Ran second;
    // The first run holds the base while it waits for its answer.
    const Ran first = RunOnTerminal(work_, {"--size", "1000", "x.zip"},
                                    {{"Yes or No? [y/n] ",
                                      [&] { second = Run({"--force", "--size", "500", "x.zip"}); }, "n\n"}});
    EXPECT_EQ(second.status, 2);
    EXPECT_EQ(second.err, "divaro-split: Another split is writing the pieces x.XXX right now.  Please wait until "
                          "it has finished, or choose a different output name. Nothing was written.\n");
    EXPECT_EQ(ReadFile(work_ / "x.002"), "kept");
    EXPECT_FALSE(fs::exists(work_ / "x.004"));
    EXPECT_EQ(first.status, 2) << first.err;
    EXPECT_EQ(Run({"--force", "--size", "500", "x.zip"}).status, 0) << "the lock ends with its run";
}

TEST_F(SafetyCommand, OnATerminalExistingPiecesAreReplacedOnlyAfterAYes)
{
    WriteFile(work_ / "x.zip", EveryByte(3000));
    ASSERT_EQ(Run({"--size", "1000", "x.zip"}).status, 0);
    WriteFile(work_ / "x.002", "kept");
    const std::string question = "\"x.001\" and 5 other files of this split already exist.";

    const Ran no =
        RunOnTerminal(work_, {"--size", "1000", "x.zip"}, {{"Yes or No? [y/n] ", nullptr, "n\n"}});
    EXPECT_EQ(no.status, 2) << no.err;
    EXPECT_TRUE(Contains(no.err, question)) << no.err;
    EXPECT_EQ(ReadFile(work_ / "x.002"), "kept");

    const Ran yes =
        RunOnTerminal(work_, {"--size", "1000", "x.zip"}, {{"Yes or No? [y/n] ", nullptr, "y\n"}});
    EXPECT_EQ(yes.status, 0) << yes.err;
    EXPECT_EQ(ReadFile(work_ / "x.002"), EveryByte(3000).substr(1000, 1000));
}

}  // namespace
