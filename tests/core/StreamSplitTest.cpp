// The split of a stream in core: a write that fails part way leaves the complete
// pieces and no join file; the progress names pieces without a count until the end.

#include <gtest/gtest.h>

#include "core/StreamSplit.h"
#include "platform/RunError.h"
#include "tests/support/FakeView.h"
#include "tests/support/Scratch.h"
#include "tests/support/ScriptedPlatform.h"

using namespace divaro;

namespace {

// The base ends in a dot, so the piece number or the join file's extension follows it directly, as
// in backup.002 and backup.sha256.
StreamRequest Request(const TempFolder& dir)
{
    StreamRequest request;
    request.outputBase = dir / "backup.";
    request.sourceName = "backup.dat";
    request.pieceSize = 1000;
    return request;
}

TEST(StreamSplitCore, AWriteFailurePartWayKeepsTheCompletePiecesAndWritesNoJoinFile)
{
    TempFolder dir;
    WriteFile(dir.path / "in", std::string(3500, 'x'));
    ScriptedPlatform platform;
    platform.standardInput = dir / "in";
    int creates = 0;
    platform.beforeFileOp = [&](const std::string& op, int handle, std::int64_t) {
        // Counting creates on handle 2 tells which piece is being written. The 3500 bytes would
        // make four pieces; the disk fills up on the first write to the third, leaving two
        // complete.
        if (op == "create" && handle == 2)
            ++creates;
        if (op == "write" && handle == 2 && creates == 3)
            throw RunError(err::DiskFull);
    };
    FakeView view;

    EXPECT_THROW(SplitStream(platform, view, Request(dir)), RunError);

    EXPECT_EQ(ReadFile(dir.path / "backup.002").size(), 1000u);
    for (const char* name : {"backup.BAT", "backup.sh", "backup.sha256"})
        EXPECT_FALSE(std::filesystem::exists(dir.path / name)) << name;
    // Handle 1 must be closed even though the error left SplitStream as an exception.
    EXPECT_FALSE(platform.handles().isOpen(1));
}

TEST(StreamSplitCore, ProgressHasNoCountUntilTheEndWhichSaysHowManyPieces)
{
    TempFolder dir;
    WriteFile(dir.path / "in", std::string(2500, 'y'));
    ScriptedPlatform platform;
    platform.standardInput = dir / "in";
    std::vector<std::string> log;
    FakeView view(log);

    const StreamSplitDone done = SplitStream(platform, view, Request(dir));

    EXPECT_EQ(done.pieceCount, 3);
    EXPECT_EQ(done.lastPieceSize, 500);
    EXPECT_EQ(done.bytes, 2500);
    // An empty list would let the loop pass unchecked and make back() below invalid.
    ASSERT_FALSE(view.progress.empty());
    for (const SplitProgress& step : view.progress) {
        if (step.phase == SplitPhase::Pieces) {
            // The length of a stream is unknown while it is read, so 0 stands for no count. Only
            // the final step can say 3, for pieces of 1000, 1000 and 500 bytes.
            EXPECT_EQ(step.pieces, 0) << "piece " << step.piece;
        }
    }
    EXPECT_EQ(view.progress.back().phase, SplitPhase::Done);
    EXPECT_EQ(view.progress.back().pieces, 3);
    EXPECT_EQ(view.statuses.front(), "Working on file 1.");
    EXPECT_NE(ReadFile(dir.path / "backup.sha256").find("Pieces: 3"), std::string::npos);
}

}  // namespace
