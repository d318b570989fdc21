#include <gtest/gtest.h>

#include <atomic>
#include <cctype>

#include "JoinSet.h"
#include "core/Refused.h"
#include "core/Manifest.h"
#include "platform/PosixFiles.h"
#include "platform/RunError.h"

using namespace divaro;
namespace fs = std::filesystem;

namespace {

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
        PosixFiles files;
        for (std::int64_t n = 1; n <= request.pieceCount; ++n) {
            TempFolder scratch;
            WriteFile(scratch / "piece", source.substr(static_cast<std::size_t>((n - 1) * 1000), 1000));
            digests.push_back(Sha256OfFile(files, scratch / "piece", 1000));
        }
        return ManifestText(request.outputBase, digests);
    }
};

TEST(Hashing, AFileOfThePlannedSizeAloneGivesItsDigest)
{
    PosixFiles files;
    TempFolder folder;
    const std::string big = EveryByte(600 * 1024 + 7);  // across several read blocks
    const std::string bigPath = folder / "big";
    WriteFile(bigPath, big);
    const Ran tool = RunCommand("sha256sum " + ShellQuoted(bigPath));
    struct Row {
        std::string label;
        std::string contents;
        std::int64_t planned;
        std::string digest;  // empty: refused as another size
    };
    const Row rows[] = {
        {"several blocks", big, static_cast<std::int64_t>(big.size()), tool.out.substr(0, 64)},
        {"a short one after a long one", "abc", 3,
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"empty", "", 0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"one byte longer", "abcd", 3, ""},
        {"one byte shorter", "ab", 3, ""},
        {"a block longer", big, static_cast<std::int64_t>(big.size()) - 256 * 1024, ""},
    };
    // One thread in turn, as a worker hashes its pieces: nothing of one file stays for the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string path = folder / "piece";
        WriteFile(path, row.contents);
        if (row.digest.empty()) {
            EXPECT_THROW(Sha256OfFile(files, path, row.planned), RunError);
            continue;
        }
        if (row.label == "several blocks" && tool.status != 0)
            continue;  // no sha256sum to compare with
        EXPECT_EQ(HexDigest(Sha256OfFile(files, path, row.planned)), row.digest);
    }
}

TEST(Hashing, EveryPieceAddedIsHashedByTheWaitAndAFailureOnlyUntilRetried)
{
    // Few small pieces (no thread woken), many small ones, and large ones (threads started).
    const std::vector<std::pair<std::int64_t, std::int64_t>> shapes = {{5, 10}, {1000, 10}, {40, 2000000}};
    for (const auto& shape : shapes) {
        const std::int64_t count = shape.first;  // a plain variable: lambdas capture it in any compiler
        const std::int64_t size = shape.second;
        SCOPED_TRACE(std::to_string(count) + " pieces of " + std::to_string(size));
        std::atomic<int> calls{0};
        const auto digestOf = [&](const std::string& path, std::int64_t length) {
            ++calls;
            if (path == "piece 3" && calls < 2 * count)
                throw RunError(err::DeviceIO);
            Sha256 digest{};
            digest[0] = static_cast<unsigned char>(std::stoi(path.substr(6)) % 251);
            digest[1] = static_cast<unsigned char>(length % 251);
            return digest;
        };
        PieceHasher hasher(digestOf);
        for (std::int64_t n = 1; n <= count; ++n)
            hasher.add(n, "piece " + std::to_string(n), size);
        EXPECT_THROW(hasher.wait(), RunError);
        calls = 2 * static_cast<int>(count);  // the Retry succeeds
        hasher.wait();
        ASSERT_EQ(hasher.digests().size(), static_cast<std::size_t>(count));
        for (std::int64_t n = 1; n <= count; ++n) {
            EXPECT_EQ(hasher.digests()[static_cast<std::size_t>(n - 1)][0], n % 251) << "piece " << n;
            EXPECT_EQ(hasher.digests()[static_cast<std::size_t>(n - 1)][1], size % 251) << "piece " << n;
        }
    }
}

TEST(Hashing, AFailureAsksRetryOrCancelLikeARead)
{
    for (const Answer answer : {Answer::Retry, Answer::Cancel}) {
        SCOPED_TRACE(answer == Answer::Retry ? "Retry" : "Cancel");
        Split split;
        std::atomic<int> failures{0};
        split.request.pieceDigest = [&](const std::string& path, std::int64_t size) {
            if (path == PieceFileName(split.request.outputBase, 3) && failures++ == 0)
                throw RunError(err::DeviceIO);
            return Sha256OfFile(split.platform.files(), path, size);
        };
        split.platform.answers.push_back(answer);
        FakeView view;
        if (answer == Answer::Retry) {
            SplitFile(split.platform, view, split.request);
            EXPECT_EQ(split.manifest(), split.expectedManifest());
        } else {
            EXPECT_THROW(SplitFile(split.platform, view, split.request), SplitCancelled);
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
    // The next-disk step takes the finished piece away, as a disk change does.
    FakeView view;
    split.request.direct = true;
    std::int64_t n = 0;
    view.onWait = [&] {
        const std::string piece = PieceFileName(split.request.outputBase, ++n);
        fs::rename(piece, carried / NamePart(piece));
    };
    SplitFile(split.platform, view, split.request);
    EXPECT_EQ(split.manifest(), split.expectedManifest());
    EXPECT_TRUE(split.platform.messages.empty());
}

TEST(Sha256Hex, PrintsLowerCaseAndParsesOnlySixtyFourHexDigits)
{
    Sha256 digest{};
    for (std::size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<unsigned char>(i * 8 + 7);
    const std::string hex = HexDigest(digest);
    EXPECT_EQ(hex, "070f171f272f373f474f575f676f777f878f979fa7afb7bfc7cfd7dfe7eff7ff");
    EXPECT_EQ(ParseHexDigest(hex), digest);
    std::string upper = hex;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ParseHexDigest(upper), digest);
    for (const std::string& bad :
         {hex.substr(1), hex + "0", "g" + hex.substr(1), hex.substr(0, 63) + " ", std::string()})
        EXPECT_EQ(ParseHexDigest(bad), std::nullopt) << bad;
}

}  // namespace
