/*
 * Keeps one path in static storage, where a signal handler can unlink it without allocating before
 * the signal ends the program.
 */
#include "PendingFile.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace divaro::cli {

namespace {

char PendingPath[4096];
std::atomic<bool> Pending{false};

extern "C" void RemovePendingAndEnd(int signal)
{
    if (Pending.load())
        ::unlink(PendingPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void RemoveOnSignal(const std::string& path)
{
    // Cleared before the copy and set after it, so the handler does not unlink a half-written
    // path; an empty or too long path leaves it cleared.
    Pending = false;
    if (path.empty() || path.size() >= sizeof PendingPath)
        return;
    std::memcpy(PendingPath, path.c_str(), path.size() + 1);
    static const bool installed = [] {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            std::signal(signal, RemovePendingAndEnd);
        return true;
    }();
    (void)installed;
    Pending = true;
}

}  // namespace divaro::cli
