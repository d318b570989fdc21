#include <gtest/gtest.h>

#include "core/BatchWriter.h"
#include "core/OutputNaming.h"
#include "core/PieceWriter.h"
#include "tests/support/FakeView.h"
#include "tests/support/Scratch.h"
#include "tests/support/ScriptedPlatform.h"
#include "tests/support/TmpfsMount.h"

using namespace divaro;

namespace {

// A real disk that runs full during the split, for every copy path: the source on
// the same disk (copy_file_range) or on another one (splice), kernel copies
// refused (the buffer), one chunk or whole pieces per call.
struct FullDiskRow {
    const char* name;
    bool sourceOnDisk;
    CopyCalls calls;
    bool kernelCopy;
    bool copyFileRange;
};

void PrintTo(const FullDiskRow& row, std::ostream* out) { *out << row.name; }

class FullDisk : public ::testing::TestWithParam<FullDiskRow> {};

TEST_P(FullDisk, RetryAfterMakingRoomFinishesWithCorrectPiecesAndLosesNothing)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.path / "disk");
    TmpfsMount disk(folder.path / "disk", "size=1m");
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";

    const FullDiskRow& row = GetParam();
    const bool sourceOnDisk = row.sourceOnDisk;
    const std::string source = EveryByte(300000);
    const std::string sourcePath = sourceOnDisk ? disk / "big.iso" : folder / "big.iso";
    WriteFile(sourcePath, source);
    const std::string filler = disk / "filler";
    WriteFile(filler, std::string(2 << 20, 'x'));  // stops where the disk is full

    ScriptedPlatform platform;
    platform.allowKernelCopy = row.kernelCopy;
    platform.allowCopyFileRange = row.copyFileRange;
    std::vector<std::string> log;
    FakeView view(log);
    SplitRequest request{sourcePath, MakeOutputBase(disk / "big.iso"), 100000, 3, 100000};
    request.copyCalls = row.calls;
    // Where the piece ended when the disk ran full, and the first transfer after Retry.
    std::int64_t landed = -1;
    std::int64_t retriedAt = 0;
    platform.beforeFileOp = [&](const std::string& op, int handle, std::int64_t position) {
        if (landed >= 0 && !retriedAt && handle == 2 && (op == "copy" || op == "write"))
            retriedAt = position;
    };
    platform.responder = [&](const MessageRecord&) {
        for (int n = 3; n >= 1 && landed < 0; --n)
            if (std::filesystem::exists(PieceFileName(request.outputBase, n)))
                landed = static_cast<std::int64_t>(
                    std::filesystem::file_size(PieceFileName(request.outputBase, n)));
        std::filesystem::remove(filler);  // the user makes room, then retries
        return Answer::Retry;
    };
    SplitFile(platform, view, request);

    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, "Error 61: Disk full");  // an expected state of a disk
    EXPECT_EQ(platform.messages[0].buttons, Buttons::RetryCancel);
    std::string joined;
    for (int n = 1; n <= 3; ++n)
        joined += ReadFile(PieceFileName(request.outputBase, n));
    EXPECT_EQ(joined, source);
    EXPECT_EQ(ReadFile(sourcePath), source);
    EXPECT_TRUE(std::filesystem::exists(BatchFileName(request.outputBase)));
    // Retry starts at the chunk that holds the first byte that did not land.
    EXPECT_EQ(retriedAt, landed / ChunkSize * ChunkSize + 1) << "landed " << landed;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FullDisk,
    ::testing::Values(FullDiskRow{"OnTheFullDisk", true, CopyCalls::OneChunk, true, true},
                      FullDiskRow{"OnAnotherDiskBySplice", false, CopyCalls::OneChunk, true, true},
                      FullDiskRow{"OnAnotherDiskThroughTheBuffer", false, CopyCalls::OneChunk, false, true},
                      FullDiskRow{"WholePiecesOnTheFullDisk", true, CopyCalls::WholePiece, true, true},
                      FullDiskRow{"WholePiecesBySplice", false, CopyCalls::WholePiece, true, true},
                      FullDiskRow{"SeveralChunksBySpliceOnOneDisk", true, CopyCalls::Adaptive, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
