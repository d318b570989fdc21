// divaro_first_piece_bench DIVARO_SPLIT FOLDER [PIECES]: how long a plan of very
// many pieces (10,000,000 by default: a source of that many bytes at --size 1)
// takes from the start of divaro-split to its first piece, and how much memory it
// holds then and a second later. Then, in this process, the checks before the
// first piece and the streamed batch file of that plan, with the memory they add.
// The split is ended with SIGTERM after that second; FOLDER is left empty.

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/BatchWriter.h"
#include "core/OutputNaming.h"
#include "core/SafetyChecks.h"
#include "platform/MachineServices.h"
#include "platform/Platform.h"
#include "platform/PosixFiles.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Peak resident KiB of a process (VmHWM), 0 when unreadable.
long PeakKiB(const std::string& pid)
{
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// The machine with no one to answer questions (none is asked here).
struct Silent : divaro::Dialogs {
    divaro::Answer messageBox(const std::string&, divaro::Buttons, divaro::Icon) override
    {
        return divaro::Answer::Cancel;
    }
};
class Machine : public divaro::Platform {
public:
    explicit Machine(std::string commandLine)
        : Platform(files_, files_, paths_, folders_, dialogs_, disks_, settings_, process_, events_),
          process_(std::move(commandLine))
    {
    }

private:
    divaro::PosixFiles files_;
    divaro::PosixPaths paths_;
    divaro::PosixFolders folders_;
    Silent dialogs_;
    divaro::MachineDisks disks_;
    divaro::MachineSettings settings_;
    divaro::MachineProcess process_;
    divaro::MachineEvents events_{false};
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: divaro_first_piece_bench DIVARO_SPLIT FOLDER [PIECES]\n");
        return 2;
    }
    const std::string split = argv[1];
    const fs::path folder = argv[2];
    const long long pieces = argc > 3 ? std::stoll(argv[3]) : 10000000;
    const fs::path source = folder / "many.bin";
    {
        std::ofstream out(source, std::ios::binary);
        const std::string block(1 << 20, 'm');
        for (long long left = pieces; left > 0; left -= static_cast<long long>(block.size()))
            out.write(block.data(), static_cast<std::streamsize>(std::min<long long>(left, block.size())));
    }

    const int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, folder.c_str(), IN_CREATE);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        execl(split.c_str(), split.c_str(), "--size", "1", "--quiet", "--force", "many.bin", nullptr);
        _exit(127);
    }
    // Wait for many.001 to be created.
    alignas(inotify_event) char events[4096];
    bool seen = false;
    while (!seen) {
        pollfd ready{watch, POLLIN, 0};
        if (poll(&ready, 1, 100) == 0) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                std::fprintf(stderr, "%s ended before its first piece (exit status %d)\n", split.c_str(),
                             WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
                return 1;
            }
            continue;
        }
        const ssize_t n = read(watch, events, sizeof events);
        if (n <= 0)
            break;
        for (char* p = events; p < events + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if (event->len && std::string(event->name) == "many.001")
                seen = true;
            p += sizeof(inotify_event) + event->len;
        }
    }
    const double firstPiece = Seconds(Clock::now() - start);
    const std::string pid = std::to_string(child);
    const long atFirst = PeakKiB(pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long afterSecond = PeakKiB(pid);
    std::size_t written = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        written += entry.path().extension() != ".bin";
    kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    close(watch);

    std::printf("divaro-split --size 1 on %lld bytes (%lld pieces):\n", pieces, pieces);
    std::printf("  start to first piece      %.3f s\n", firstPiece);
    std::printf("  peak memory at piece 1    %ld KiB\n", atFirst);
    std::printf("  peak memory 1 s later     %ld KiB (%zu pieces written by then)\n", afterSecond, written);
    std::printf("  peak memory of the run    %ld KiB\n", usage.ru_maxrss);
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path() != source)
            fs::remove(entry.path());

    // The same plan's checks and batch file, in this process.
    Machine platform("");
    const std::string base = divaro::MakeOutputBase(source.string());
    const long before = PeakKiB("self");
    auto t = Clock::now();
    divaro::CheckSplitIsSafe(platform, source.string(), base, pieces, false);
    const double checks = Seconds(Clock::now() - t);
    t = Clock::now();
    std::ofstream batch(folder / "many.BAT", std::ios::binary);
    std::size_t bytes = 0;
    divaro::StreamRecombineBatch(base, source.string(), pieces, false, [&](std::string_view block) {
        batch.write(block.data(), static_cast<std::streamsize>(block.size()));
        bytes += block.size();
    });
    batch.close();
    const double stream = Seconds(Clock::now() - t);
    const long after = PeakKiB("self");
    std::printf("checks before the first piece  %.3f s\n", checks);
    std::printf("batch file streamed            %.3f s, %zu bytes\n", stream, bytes);
    std::printf("memory both added              %ld KiB (peak %ld KiB before, %ld after)\n", after - before,
                before, after);
    fs::remove(folder / "many.BAT");
    fs::remove(source);
    return 0;
}
