#pragma once
// Files a run has made but not finished: removed when the process ends before the
// run releases them, also from a signal handler (the removal allocates nothing and
// calls only unlink).

#include <signal.h>

#include <string>

namespace divaro::unfinished {

// Holds path until released; -1 when every place is taken or the path is too long
// (the file is then removed only by the run itself).
int Hold(const std::string& path);
void Release(int slot);
// Whether path is held, so a signal would remove it.
bool Holds(const std::string& path) noexcept;
// Removes every file still held and releases it. Safe in a signal handler.
void RemoveAll() noexcept;
// While it lives, SIGINT, SIGTERM and SIGHUP wait on this thread: a handler then
// sees files released and what the run says of them as one step.
class SignalsWait {
public:
    SignalsWait() noexcept;
    ~SignalsWait();
    SignalsWait(const SignalsWait&) = delete;
    SignalsWait& operator=(const SignalsWait&) = delete;

private:
    sigset_t old_;
};

// For a front-end: SIGINT, SIGTERM and SIGHUP remove every file still held, then
// end the process as the signal would have.
void RemoveOnSignals();

}  // namespace divaro::unfinished
