/*
 * Keeps the paths of unfinished files in fixed places that a signal handler can walk, and unlinks
 * those still held. Hold claims a free place, copies the path in and marks it held last; Release
 * frees it by the slot number Hold gave. RemoveAll claims a held place before unlinking, so it
 * passes over one still being filled. The states are atomic and blocks stay once made, so a walk
 * takes no lock.
 */
#include "UnfinishedFiles.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

namespace divaro::unfinished {

namespace {

// path is written only in state 1, by the thread that claimed the place.
struct Place {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 held
    char path[4096];
};

// Places come in blocks made as the files held need them and kept for the process,
// so that a handler walks them without allocating: a recovery set may hold thousands.
constexpr std::size_t BlockPlaces = 64;
struct Block {
    std::array<Place, BlockPlaces> places;
};
// Filled from the front without gaps, so the first null ends a walk. 1024 blocks of 64 places hold
// at most 65536 files.
std::array<std::atomic<Block*>, 1024> blocks{};
std::mutex growing;

template <class Visit>
void EachPlace(Visit&& visit)
{
    for (std::atomic<Block*>& block : blocks) {
        Block* made = block.load(std::memory_order_acquire);
        if (!made)
            return;
        for (Place& place : made->places)
            visit(place);
    }
}

extern "C" void RemoveAndEnd(int signal)
{
    // The signal is blocked while its handler runs, so the one raised below takes its default
    // action once this returns.
    RemoveAll();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

int Hold(const std::string& path)
{
    // The terminating null needs a byte too, so the longest path held has 4095.
    if (path.empty() || path.size() >= sizeof(Place::path))
        return -1;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        Block* block = blocks[b].load(std::memory_order_acquire);
        if (!block) {
            const std::lock_guard lock(growing);
            // Another thread may have made the block during the wait for the lock; replacing it
            // would lose the places held there.
            block = blocks[b].load(std::memory_order_acquire);
            if (!block) {
                block = new (std::nothrow) Block;
                if (!block)
                    return -1;
                blocks[b].store(block, std::memory_order_release);
            }
        }
        for (std::size_t i = 0; i < BlockPlaces; ++i) {
            Place& place = block->places[i];
            int free = 0;
            // The plain load skips taken places cheaply; the exchange decides between two threads
            // after the same one.
            if (place.state.load(std::memory_order_relaxed) != 0 || !place.state.compare_exchange_strong(free, 1))
                continue;
            std::memcpy(place.path, path.c_str(), path.size() + 1);
            place.state.store(2);
            // Block 2, place 5 is slot 133; Release divides it back into 2 and 5.
            return static_cast<int>(b * BlockPlaces + i);
        }
    }
    return -1;
}

void Release(int slot)
{
    // Takes the -1 of a failed Hold, so callers need not test for it.
    if (slot < 0 || static_cast<std::size_t>(slot) >= blocks.size() * BlockPlaces)
        return;
    if (Block* block = blocks[static_cast<std::size_t>(slot) / BlockPlaces].load(std::memory_order_acquire))
        block->places[static_cast<std::size_t>(slot) % BlockPlaces].state.store(0);
}

bool Holds(const std::string& path) noexcept
{
    bool held = false;
    EachPlace([&](const Place& place) { held = held || (place.state.load() == 2 && path == place.path); });
    return held;
}

void RemoveAll() noexcept
{
    EachPlace([](Place& place) {
        int held = 2;
        if (place.state.compare_exchange_strong(held, 1)) {
            ::unlink(place.path);
            place.state.store(0);
        }
    });
}

SignalsWait::SignalsWait() noexcept
{
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &old_);
}

// Restores the earlier mask rather than unblocking, so an inner wait leaves an outer one in force.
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
