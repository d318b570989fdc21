#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "core/BatchWriter.h"
#include "core/OutputNaming.h"
#include "core/PieceWriter.h"
#include "core/StreamSplit.h"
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

// Fills the disk holding path, then frees `pages` pages of 4096 bytes again.
void FillLeaving(const std::string& path, int pages)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    off_t size = 0;
    for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;)
        size += n;
    ASSERT_GE(size, pages * 4096);
    ASSERT_EQ(::ftruncate(fd, size / 4096 * 4096 - pages * 4096), 0);
    ::close(fd);
}

// The disk runs full at one join file: the message names that file, never the
// temporary name it is written under. Pages the join files take: big.BAT 1,
// big.sha256 1, big.sh 3, big.par2 1, big.vol0+1.par2 25.
struct JoinFileRow {
    const char* name;
    bool stream;
    std::int64_t recovery;
    int freePages;  // when the join files begin
    const char* file;
};

void PrintTo(const JoinFileRow& row, std::ostream* out) { *out << row.name; }

class FullAtAJoinFile : public ::testing::TestWithParam<JoinFileRow> {};

TEST_P(FullAtAJoinFile, TheMessageNamesTheFileByItsOwnName)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.path / "disk");
    TmpfsMount disk(folder.path / "disk", "size=1m");
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";

    const JoinFileRow& row = GetParam();
    const std::string sourcePath = folder / "big.iso";
    WriteFile(sourcePath, EveryByte(250000));
    ScriptedPlatform platform;
    platform.withPaths = true;
    platform.standardInput = sourcePath;
    std::vector<std::string> log;
    FakeView view(log);
    bool filled = false;
    platform.beforeFileOp = [&](const std::string&, int, std::int64_t) {
        if (!filled && !view.progress.empty() && view.progress.back().phase == SplitPhase::JoinFiles) {
            filled = true;
            FillLeaving(disk / "filler", row.freePages);
        }
    };
    platform.answers = {Answer::Cancel};

    const std::string outputBase = MakeOutputBase(disk / "big.iso");
    std::string shown;
    if (row.stream) {
        StreamRequest request{outputBase, "big.iso", 100000};
        try {
            SplitStream(platform, view, request);
        } catch (const RunError& error) {
            shown = errorText(error, true);
        }
    } else {
        SplitRequest request{sourcePath, outputBase, 100000, 3, 50000};
        request.recovery = row.recovery;
        EXPECT_THROW(SplitFile(platform, view, request), Cancelled);
        ASSERT_EQ(platform.messages.size(), 1u);
        shown = platform.messages[0].text;
    }
    EXPECT_TRUE(filled);
    EXPECT_EQ(shown, "Error 61: Disk full (" + (disk / row.file) + ")");
}

INSTANTIATE_TEST_SUITE_P(
    Files, FullAtAJoinFile,
    ::testing::Values(JoinFileRow{"Batch", false, 0, 0, "big.BAT"},
                      JoinFileRow{"Manifest", false, 0, 1, "big.sha256"},
                      JoinFileRow{"Script", false, 0, 2, "big.sh"},
                      JoinFileRow{"RecoveryIndex", false, 1, 0, "big.par2"},
                      JoinFileRow{"RecoveryVolume", false, 1, 1, "big.vol0+1.par2"},
                      JoinFileRow{"StreamBatch", true, 0, 0, "big.BAT"},
                      JoinFileRow{"StreamManifest", true, 0, 1, "big.sha256"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
