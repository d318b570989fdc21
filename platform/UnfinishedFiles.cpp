#include "UnfinishedFiles.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace divaro::unfinished {

namespace {

struct Place {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 held
    char path[4096];
};

std::array<Place, 16> places;

extern "C" void RemoveAndEnd(int signal)
{
    RemoveAll();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

int Hold(const std::string& path)
{
    if (path.empty() || path.size() >= sizeof places[0].path)
        return -1;
    for (std::size_t i = 0; i < places.size(); ++i) {
        int free = 0;
        if (!places[i].state.compare_exchange_strong(free, 1))
            continue;
        std::memcpy(places[i].path, path.c_str(), path.size() + 1);
        places[i].state.store(2);
        return static_cast<int>(i);
    }
    return -1;
}

void Release(int slot)
{
    if (slot >= 0 && static_cast<std::size_t>(slot) < places.size())
        places[static_cast<std::size_t>(slot)].state.store(0);
}

bool Holds(const std::string& path) noexcept
{
    for (const Place& place : places) {
        if (place.state.load() == 2 && path == place.path)
            return true;
    }
    return false;
}

void RemoveAll() noexcept
{
    for (Place& place : places) {
        int held = 2;
        if (place.state.compare_exchange_strong(held, 1)) {
            ::unlink(place.path);
            place.state.store(0);
        }
    }
}

SignalsWait::SignalsWait() noexcept
{
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &old_);
}

SignalsWait::~SignalsWait() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

void RemoveOnSignals()
{
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

}  // namespace divaro::unfinished
