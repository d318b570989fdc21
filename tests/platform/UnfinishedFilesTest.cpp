// Files a run made and has not finished: a signal that ends the process takes
// them along, and nothing else; a released file stays.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/UnfinishedFiles.h"
#include "tests/support/Scratch.h"

namespace fs = std::filesystem;
using namespace divaro;

namespace {

TEST(UnfinishedFiles, ASignalRemovesTheFilesStillHeldAndEndsAsTheSignalWould)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempFolder folder;
        const std::string held = folder / "big.000", released = folder / "big.BAT", other = folder / "big.~00";
        for (const std::string& name : {held, released, other})
            WriteFile(name, "x");
        // The signal is raised in a forked child, so that it ends the child and the parent stays
        // to look at the files.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            unfinished::RemoveOnSignals();
            unfinished::Hold(held);
            // Release takes what Hold returned, so this file was held for a moment; it must
            // survive just like the one never held.
            unfinished::Release(unfinished::Hold(released));
            ::raise(signal);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child that outlives the signal reaches _exit(0), which makes WIFSIGNALED false; so
        // does a handler that cleans up and then exits normally.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_FALSE(fs::exists(held));
        EXPECT_TRUE(fs::exists(released));
        EXPECT_TRUE(fs::exists(other)) << "never held";
    }
}

// A recovery set may hold thousands of files at once: a signal takes every one.
TEST(UnfinishedFiles, ASignalRemovesEveryFileOfALargeSet)
{
    TempFolder folder;
    constexpr int Files = 3000;
    for (int n = 0; n < Files; ++n)
        WriteFile(folder / ("big.~" + std::to_string(n)), "x");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        unfinished::RemoveOnSignals();
        // Hold reports failure with a negative number; the child then exits with 1, so a refused
        // hold shows up in the status and not just as leftover files.
        for (int n = 0; n < Files; ++n)
            if (unfinished::Hold(folder / ("big.~" + std::to_string(n))) < 0)
                ::_exit(1);
        ::raise(SIGTERM);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    int left = 0;
    for (int n = 0; n < Files; ++n)
        left += fs::exists(folder / ("big.~" + std::to_string(n)));
    EXPECT_EQ(left, 0);
}

}  // namespace
