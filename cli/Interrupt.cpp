#include "Interrupt.h"

#include "ExitStatus.h"
#include "platform/UnfinishedFiles.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace divaro::cli {

namespace {

enum Phase : int { Pieces, Batch, Done };

std::atomic<std::int64_t> complete{0};
std::atomic<std::int64_t> total{0};
std::atomic<int> phase{Pieces};
// The thread that makes the split's files: the handler runs there, so that no file
// is made while the files of the run are removed.
pthread_t splitThread;
std::atomic<pid_t> splitThreadId{0};

// Writes the decimal digits of n at out, returns the end (no allocation: a signal may call it).
char* Digits(char* out, std::int64_t n)
{
    char reversed[24];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (count > 0)
        *out++ = reversed[--count];
    return out;
}

char* Append(char* out, const char* text)
{
    const std::size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return out + length;
}

// The line into buffer, which holds at least 256 bytes; returns its end.
char* Line(char* buffer)
{
    char* out = Append(buffer, "divaro-split: interrupted: ");
    if (phase.load() == Done)
        return Append(out, "every piece and the batch file had been written.\n");
    out = Digits(out, complete.load());
    if (total.load() > 0) {  // a stream's count is known only at its end
        out = Append(out, " of ");
        out = Digits(out, total.load());
    }
    out = Append(out, " pieces are complete, and there is no batch file.\n");
    return out;
}

extern "C" void OnSignal(int signal)
{
    if (const pid_t owner = splitThreadId.load(); owner != 0 && ::gettid() != owner) {
        ::pthread_kill(splitThread, signal);  // a worker thread took it
        return;
    }
    unfinished::RemoveAll();
    char buffer[256];
    buffer[0] = '\n';
    char* end = Line(buffer + 1);
    [[maybe_unused]] const ssize_t written =
        ::write(STDERR_FILENO, buffer, static_cast<std::size_t>(end - buffer));
    ::_exit(ExitInterrupted + signal);
}

}  // namespace

void CatchInterrupts()
{
    splitThread = ::pthread_self();
    splitThreadId = ::gettid();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void FollowProgress(const SplitProgress& progress)
{
    total = progress.pieces;
    switch (progress.phase) {
    case SplitPhase::Pieces:
        complete = progress.closed ? progress.piece : progress.piece - 1;
        phase = Pieces;
        break;
    case SplitPhase::JoinFiles:
        complete = progress.pieces;
        phase = Batch;
        break;
    case SplitPhase::Done:
        complete = progress.pieces;
        phase = Done;
        break;
    }
}

std::string InterruptedLine()
{
    char buffer[256];
    return std::string(buffer, Line(buffer));
}

}  // namespace divaro::cli
