#include <gtest/gtest.h>

#include "RecordingView.h"
#include "core/BatchWriter.h"
#include "core/OutputNaming.h"
#include "core/PieceWriter.h"
#include "tests/support/Scratch.h"
#include "tests/support/ScriptedPlatform.h"
#include "tests/support/TmpfsMount.h"

using namespace divaro;

namespace {

// A real disk that runs full during the split. The source lies on the same disk
// (pieces copied in the kernel) or on another one (read and written through the buffer).
class FullDisk : public ::testing::TestWithParam<bool> {};

TEST_P(FullDisk, RetryAfterMakingRoomFinishesWithCorrectPiecesAndLosesNothing)
{
    TempFolder folder;
    std::filesystem::create_directory(folder.path / "disk");
    TmpfsMount disk(folder.path / "disk", "size=1m");
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";

    const bool sourceOnDisk = GetParam();
    const std::string source = EveryByte(300000);
    const std::string sourcePath = sourceOnDisk ? disk / "big.iso" : folder / "big.iso";
    WriteFile(sourcePath, source);
    const std::string filler = disk / "filler";
    WriteFile(filler, std::string(2 << 20, 'x'));  // stops where the disk is full

    ScriptedPlatform platform;
    platform.responder = [&](const MessageRecord&) {
        std::filesystem::remove(filler);  // the user makes room, then retries
        return Answer::Retry;
    };
    std::vector<std::string> log;
    RecordingView view(log);
    const SplitRequest request{
        sourcePath, MakeOutputBase(disk / "big.iso"), 100000, 3, 100000, SplitMode::Interactive};
    SplitFile(platform, view, request);

    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text.rfind("Error 61: Disk full\r", 0), 0u) << platform.messages[0].text;
    EXPECT_EQ(platform.messages[0].buttons, Buttons::RetryCancel);
    std::string joined;
    for (int n = 1; n <= 3; ++n)
        joined += ReadFile(PieceFileName(request.outputBase, n));
    EXPECT_EQ(joined, source);
    EXPECT_EQ(ReadFile(sourcePath), source);
    EXPECT_TRUE(std::filesystem::exists(BatchFileName(request.outputBase)));
}

INSTANTIATE_TEST_SUITE_P(Source, FullDisk, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "OnTheFullDisk" : "OnAnotherDisk"; });

}  // namespace
