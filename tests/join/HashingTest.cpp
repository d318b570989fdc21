#include <gtest/gtest.h>

#include <atomic>

#include "JoinSet.h"
#include "core/Manifest.h"
#include "platform/RunError.h"

using namespace divaro;
namespace fs = std::filesystem;

namespace {

// A view whose next-disk step takes the finished piece away, as a disk change does.
struct DiskChangingView : QuietView {
    std::function<void()> onNextDisk;
    bool directToDisk() override { return true; }
    void waitForNextDisk() override { onNextDisk(); }
};

struct Split {
    TempFolder folder;
    std::string source = EveryByte(5000);
    SplitRequest request;
    ScriptedPlatform platform;

    Split()
    {
        request.sourcePath = folder / "data.bin";
        WriteFile(request.sourcePath, source);
        request.outputBase = MakeOutputBase(request.sourcePath);
        request.pieceSize = 1000;
        request.pieceCount = 5;
        request.lastPieceSize = 1000;
    }
    std::string manifest() const { return ReadFile(ManifestFileName(request.outputBase)); }
    std::string expectedManifest() const
    {
        std::vector<Sha256> digests;
        for (std::int64_t n = 1; n <= request.pieceCount; ++n) {
            TempFolder scratch;
            WriteFile(scratch / "piece", source.substr(static_cast<std::size_t>((n - 1) * 1000), 1000));
            digests.push_back(Sha256OfFile(scratch / "piece", 1000));
        }
        return ManifestText(request.outputBase, digests);
    }
};

TEST(Hashing, AFailureAsksRetryOrCancelLikeARead)
{
    for (const Answer answer : {Answer::Retry, Answer::Cancel}) {
        SCOPED_TRACE(answer == Answer::Retry ? "Retry" : "Cancel");
        Split split;
        std::atomic<int> failures{0};
        split.request.pieceDigest = [&](const std::string& path, std::int64_t size) {
            if (path == PieceFileName(split.request.outputBase, 3) && failures++ == 0)
                throw RunError(err::DeviceIO);
            return Sha256OfFile(path, size);
        };
        split.platform.answers.push_back(answer);
        QuietView view;
        if (answer == Answer::Retry) {
            SplitFile(split.platform, view, split.request);
            EXPECT_EQ(split.manifest(), split.expectedManifest());
        } else {
            EXPECT_THROW(SplitFile(split.platform, view, split.request), ProgramEnded);
            for (const std::string& joinFile : JoinFileNames(split.request.outputBase))
                EXPECT_FALSE(fs::exists(joinFile)) << joinFile << ": no manifest without every digest";
        }
        ASSERT_EQ(split.platform.messages.size(), 1u);
        EXPECT_TRUE(split.platform.messages[0].text.starts_with("Error 57: Device I/O error\r"))
            << split.platform.messages[0].text;
        EXPECT_EQ(split.platform.messages[0].buttons, Buttons::RetryCancel);
    }
}

TEST(Hashing, EachPieceIsHashedBeforeItsDiskLeavesTheDrive)
{
    Split split;
    TempFolder carried;
    DiskChangingView view;
    std::int64_t n = 0;
    view.onNextDisk = [&] {
        const std::string piece = PieceFileName(split.request.outputBase, ++n);
        fs::rename(piece, carried / NamePart(piece));
    };
    SplitFile(split.platform, view, split.request);
    EXPECT_EQ(split.manifest(), split.expectedManifest());
    EXPECT_TRUE(split.platform.messages.empty());
}

}  // namespace
