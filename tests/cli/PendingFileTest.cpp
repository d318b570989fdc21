// The join's temporary file does not outlive a signal that ends divaro-join.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "cli/PendingFile.h"
#include "tests/support/Scratch.h"

namespace {

// In a child: the file is pending (or forgotten again), then the signal comes.
int EndBySignal(const std::string& path, bool forget, int signal)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        divaro::cli::RemoveOnSignal(path);
        if (forget)
            divaro::cli::RemoveOnSignal("");
        ::raise(signal);
        ::_exit(0);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    return WIFSIGNALED(raw) ? WTERMSIG(raw) : -1;
}

TEST(PendingFile, ASignalRemovesItAndStillEndsTheProgram)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempFolder folder;
        const std::string pending = folder / ".divaro-join-abc123";
        WriteFile(pending, "half a join");
        EXPECT_EQ(EndBySignal(pending, false, signal), signal) << "ended by the signal itself";
        EXPECT_FALSE(std::filesystem::exists(pending));
    }
}

TEST(PendingFile, AFileNoLongerPendingIsLeftAlone)
{
    TempFolder folder;
    const std::string joined = folder / "joined.bin";
    WriteFile(joined, "renamed into place");
    EXPECT_EQ(EndBySignal(joined, true, SIGTERM), SIGTERM);
    EXPECT_EQ(ReadFile(joined), "renamed into place");
}

}  // namespace
