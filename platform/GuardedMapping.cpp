#include "GuardedMapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>

namespace divaro {

namespace {

struct Guard {
    const char* first = nullptr;
    const char* end = nullptr;
    sigjmp_buf resume;
};

thread_local Guard* armed = nullptr;
struct sigaction before {};

void OnBusError(int signal, siginfo_t* info, void* context)
{
    Guard* guard = armed;
    const auto* address = static_cast<const char*>(info->si_addr);
    if (guard && address >= guard->first && address < guard->end) {
        armed = nullptr;
        siglongjmp(guard->resume, 1);
    }
    // Not a guarded page: what was there before.
    if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
        before.sa_sigaction(signal, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(signal);
    } else {
        // Returning runs the faulting access again, which now ends the program.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        ::sigaction(SIGBUS, &fallback, nullptr);
    }
}

bool InstallGuard()
{
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &before) == 0;
    }();
    return installed;
}

}  // namespace

bool UseMapped(int fd, off_t offset, std::size_t count,
               void (*use)(void* context, const char* bytes, std::size_t count), void* context)
{
    if (count == 0 || offset < 0 || !InstallGuard())
        return false;
    static const auto page = static_cast<off_t>(::sysconf(_SC_PAGESIZE));
    const off_t start = offset - offset % page;
    const auto shift = static_cast<std::size_t>(offset - start);
    const std::size_t length = shift + count;
    void* base = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, start);
    if (base == MAP_FAILED)
        return false;
    // Read once, in order: unmapping then leaves the pages' recency as it was (no
    // activation under the page lists' lock), which costs as much as a copy here.
    ::madvise(base, length, MADV_SEQUENTIAL);
    Guard guard;
    guard.first = static_cast<const char*>(base);
    guard.end = guard.first + length;
    volatile bool seen = false;
    if (sigsetjmp(guard.resume, 1) == 0) {
        armed = &guard;
        use(context, guard.first + shift, count);
        armed = nullptr;
        seen = true;
    }
    ::munmap(base, length);
    return seen;
}

}  // namespace divaro
