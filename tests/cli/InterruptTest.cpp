// The interrupt line follows the writer's progress, whatever the status text says.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/Interrupt.h"
#include "core/OutputNaming.h"
#include "core/StreamSplit.h"
#include "platform/UnfinishedFiles.h"
#include "tests/support/SplitFixture.h"

using namespace divaro;
using divaro::cli::FollowProgress;
using divaro::cli::InterruptedLine;

namespace {

struct Case {
    std::vector<SplitProgress> steps;
    std::string line;
};

TEST(InterruptedLine, CountsThePiecesCompleteAtEachPhase)
{
    const std::string none = " pieces are complete, and there is no batch file.\n";
    const std::vector<Case> cases = {
        {{{SplitPhase::Pieces, 1, 5}}, "divaro-split: interrupted: 0 of 5" + none},
        {{{SplitPhase::Pieces, 1, 5}, {SplitPhase::Pieces, 4, 5}},
         "divaro-split: interrupted: 3 of 5" + none},
        {{{SplitPhase::Pieces, 1000, 1000}, {SplitPhase::JoinFiles, 1000, 1000}},
         "divaro-split: interrupted: 1000 of 1000" + none},
        {{{SplitPhase::JoinFiles, 2, 2}, {SplitPhase::Done, 2, 2}},
         "divaro-split: interrupted: every piece and the batch file had been written.\n"},
    };
    for (const Case& c : cases) {
        for (const SplitProgress& step : c.steps)
            FollowProgress(step);
        EXPECT_EQ(InterruptedLine(), c.line);
    }
}

// Once the batch file is kept a signal leaves it, so from then on, up to the
// writer's return, the line must say it was written.
struct Following : FakeView {
    std::function<void()> onBusy;
    void setProgress(const SplitProgress& step) override { FollowProgress(step); }
    void setBusy(bool on) override
    {
        if (!on && onBusy)
            onBusy();
    }
};

TEST(InterruptedLine, CountsEveryPieceCompleteWhileTheRecoveryFilesAreWritten)
{
    Split split(3000000, 1000000);
    split.request.recovery = 1;
    Following view;
    std::vector<std::string> lines;  // at each step while the first join file is being made
    split.platform.beforeFileOp = [&](const std::string&, int, std::int64_t) {
        if (std::filesystem::exists(split.request.outputBase + "~00"))
            lines.push_back(InterruptedLine());
    };
    SplitFile(split.platform, view, split.request);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
        EXPECT_EQ(line, "divaro-split: interrupted: 3 of 3 pieces are complete, and there is no batch file.\n");
}

// Whether a descriptor of this process is open on path.
bool OpenHere(const std::filesystem::path& path)
{
    const std::filesystem::path target = std::filesystem::canonical(path);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == target)
            return true;
    }
    return false;
}

TEST(InterruptedLine, CountsTheLastPieceCompleteWhileItIsStillReadBack)
{
    Split split(3000000, 1000000);
    Following view;
    const std::string last = PieceFileName(split.request.outputBase, 3);
    std::mutex mutex;
    std::vector<std::string> lines;
    // The reading of the last piece held until the writer has closed it and the source
    // after it, so the line is read with every byte of every piece written and closed.
    split.platform.beforeReadBack = [&](const std::string& path, std::int64_t) {
        if (path != last)
            return;
        while (OpenHere(split.request.sourcePath))
            std::this_thread::yield();
        const std::lock_guard lock(mutex);
        lines.push_back(InterruptedLine());
    };
    SplitFile(split.platform, view, split.request);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines)
        EXPECT_EQ(line, "divaro-split: interrupted: 3 of 3 pieces are complete, and there is no batch file.\n");
}

const std::string Written = "divaro-split: interrupted: every piece and the batch file had been written.\n";

TEST(InterruptedLine, SaysTheBatchFileIsWrittenOnceItIsKept)
{
    Split split(3000000, 1457664);
    Following view;
    std::vector<std::string> late;  // lines seen while a signal would leave the batch file
    const std::string batch = BatchFileName(split.request.outputBase);
    const auto look = [&] {
        if (std::filesystem::exists(batch) && !unfinished::Holds(batch) && InterruptedLine() != Written)
            late.push_back(InterruptedLine());
    };
    split.platform.beforeFileOp = [&](const std::string&, int, std::int64_t) { look(); };
    view.onBusy = look;
    SplitFile(split.platform, view, split.request);
    EXPECT_TRUE(late.empty()) << late.front();
}

TEST(InterruptedLine, SaysTheStreamsBatchFileIsWrittenOnceItIsKept)
{
    TempFolder dir;
    WriteFile(dir.path / "in", std::string(2500, 'y'));
    ScriptedPlatform platform;
    platform.standardInput = dir / "in";
    StreamRequest request;
    request.outputBase = dir / "backup.";
    request.sourceName = "backup.dat";
    request.pieceSize = 1000;
    request.flush = true;  // as on a removable drive: the file system is flushed after the join files
    Following view;
    std::vector<std::string> late;
    const std::string batch = dir / "backup.BAT";
    const auto look = [&] {
        if (std::filesystem::exists(batch) && !unfinished::Holds(batch) && InterruptedLine() != Written)
            late.push_back(InterruptedLine());
    };
    platform.beforeFileOp = [&](const std::string&, int, std::int64_t) { look(); };
    view.onBusy = look;
    SplitStream(platform, view, request);
    EXPECT_TRUE(late.empty()) << late.front();
}

}  // namespace
