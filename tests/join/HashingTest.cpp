/*
 * Checks how the SHA-256 digests of a split's pieces are obtained and how they reach the manifest.
 * Sha256OfFile is first held against known digests; most later tests then use it on slices of the
 * source kept in memory and compare the ManifestText of those digests with the manifest SplitFile
 * wrote. Hooks on the scripted platform fail a read-back, swap a file or record what exists at a
 * chosen moment. Some hooks can run on the threads of the pass, so what they share with the test
 * is atomic or under a mutex.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <map>
#include <mutex>

#include "JoinSet.h"
#include "core/Manifest.h"
#include "core/Refused.h"
#include "platform/RunError.h"

using namespace divaro;
namespace fs = std::filesystem;

namespace {

// Five pieces; those of a few KiB the writer reads back itself, larger ones go to
// the pass's threads.
struct Split {
    TempFolder folder;
    std::int64_t pieceSize;
    std::string source;
    SplitRequest request;
    ScriptedPlatform platform;

    // The source is five whole pieces, 500000 bytes by default, so the last piece is as long as
    // the others. A test that wants another layout has to rewrite the source file and set the
    // sizes and the count in `request` itself.
    explicit Split(std::int64_t size = 100000) : pieceSize(size), source(EveryByte(static_cast<std::size_t>(5 * size)))
    {
        request.sourcePath = folder / "data.bin";
        WriteFile(request.sourcePath, source);
        request.outputBase = MakeOutputBase(request.sourcePath);
        request.pieceSize = pieceSize;
        request.pieceCount = 5;
        request.lastPieceSize = pieceSize;
    }
    std::string manifest() const { return ReadFile(ManifestFileName(request.outputBase)); }
    // Hashes slices of `source`, never the piece files, so a piece damaged or replaced on disk
    // cannot change what is expected. Piece 3 of the default split is the 100000 bytes from offset
    // 200000. The slices follow the member pieceSize, not request.pieceSize, so this fits only the
    // layout the constructor made.
    std::string expectedManifest() const
    {
        std::vector<Sha256> digests;
        // A platform of its own, so that hashing the expected bytes sets off no hook of the split
        // under test and uses up none of its answers.
        ScriptedPlatform machine;
        for (std::int64_t n = 1; n <= request.pieceCount; ++n) {
            TempFolder scratch;
            WriteFile(scratch / "piece", source.substr(static_cast<std::size_t>((n - 1) * pieceSize),
                                                       static_cast<std::size_t>(pieceSize)));
            digests.push_back(Sha256OfFile(machine, scratch / "piece", pieceSize));
        }
        return ManifestText(request.outputBase, digests);
    }
};

TEST(Hashing, AFileOfThePlannedSizeAloneGivesItsDigest)
{
    ScriptedPlatform machine;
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
    // The refused rows miss the plan by one byte either way or by a whole 262144-byte block: the
    // last plans 352263 bytes for a file of 614407. An early stop at the planned size would miss
    // the extra bytes.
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
            // A file of another size must throw and give no digest, so a cut or grown piece cannot
            // enter a manifest as if it were whole.
            EXPECT_THROW(Sha256OfFile(machine, path, row.planned), RunError);
            continue;
        }
        if (row.label == "several blocks" && tool.status != 0)
            continue;  // no sha256sum to compare with
        EXPECT_EQ(HexDigest(Sha256OfFile(machine, path, row.planned)), row.digest);
    }
}

TEST(Hashing, AFailedReadBackAsksRetryOrCancelLikeARead)
{
    // The two sizes take the two read-back paths: 100000-byte pieces go to the threads, 1000-byte
    // ones are read back by the writer. Each path is tried with both answers.
    for (const std::int64_t size : {100000, 1000})
    for (const Answer answer : {Answer::Retry, Answer::Cancel}) {
        SCOPED_TRACE((answer == Answer::Retry ? "Retry, pieces of " : "Cancel, pieces of ") + std::to_string(size));
        Split split(size);
        // Shared by both hooks, so a single failure is injected whichever path is taken. Atomic
        // because beforeReadBack can run on a thread of the pass.
        std::atomic<int> failures{0};
        // Piece 3 read back on a thread of the pass, or by the writer through its handle.
        split.platform.beforeReadBack = [&](const std::string& path, std::int64_t) {
            // The path is tested first, so other pieces do not touch the counter; the retried read
            // of piece 3 finds it at 1 and goes through.
            if (path == PieceFileName(split.request.outputBase, 3) && failures++ == 0)
                throw RunError(err::DeviceIO);
        };
        int created = 0;
        // Creates on handle 2 count the pieces, so a read on that handle while `created` is 3 is
        // the writer reading piece 3 back.
        split.platform.beforeFileOp = [&](const std::string& op, int handle, std::int64_t) {
            created += op == "create" && handle == 2;
            if (op == "read" && handle == 2 && created == 3 && failures++ == 0)
                throw RunError(err::DeviceIO);
        };
        split.platform.answers.push_back(answer);
        FakeView view;
        if (answer == Answer::Retry) {
            SplitFile(split.platform, view, split.request);
            EXPECT_EQ(split.manifest(), split.expectedManifest());
        } else {
            EXPECT_THROW(SplitFile(split.platform, view, split.request), Cancelled);
            // Cancel must leave none of the join files, not just no manifest.
            for (const std::string& joinFile : JoinFileNames(split.request.outputBase))
                EXPECT_FALSE(fs::exists(joinFile)) << joinFile << ": no manifest without every digest";
        }
        for (const auto& entry : fs::directory_iterator(split.folder.path))
            EXPECT_FALSE(entry.path().filename().string().starts_with("data.~")) << entry.path() << " left behind";
        // Exactly one message: the retry succeeded without asking again, and the cancel was not
        // followed by a second error.
        ASSERT_EQ(split.platform.messages.size(), 1u);
        EXPECT_TRUE(split.platform.messages[0].text.starts_with("Error 57: Device I/O error\r"))
            << split.platform.messages[0].text;
        EXPECT_EQ(split.platform.messages[0].buttons, Buttons::RetryCancel);
    }
}

TEST(Hashing, TheManifestVouchesForTheBytesThisRunWroteNotForAFileThatTookThePiecesName)
{
    Split split;
    const std::string piece2 = PieceFileName(split.request.outputBase, 2);
    const std::string stranger = split.folder / "stranger";
    WriteFile(stranger, std::string(1000, 'x'));
    std::atomic<bool> replaced{false};
    // Between the piece's last byte and its read-back, another file takes its name.
    split.platform.beforeReadBack = [&](const std::string& path, std::int64_t) {
        // The exchange lets the rename happen once; a second try would throw, as `stranger` has
        // moved by then.
        if (path == piece2 && !replaced.exchange(true))
            fs::rename(stranger, piece2);
    };
    split.platform.responder = [](const MessageRecord&) { return Answer::Cancel; };
    FakeView view;
    try {
        SplitFile(split.platform, view, split.request);
    } catch (const Cancelled&) {
        // A split that notices the stranger and stops vouches for nothing: as good.
    }
    // Without this check the test would pass even if the hook had never run and no file had been
    // replaced.
    ASSERT_TRUE(replaced);
    // Having no manifest is accepted. One that exists must carry the digests of the source bytes,
    // not that of the 1000 x's now under the piece's name.
    if (fs::exists(ManifestFileName(split.request.outputBase))) {
        EXPECT_EQ(split.manifest(), split.expectedManifest());
    }
}

TEST(Hashing, TheManifestIsWrittenAsThePiecesAreAndTakesItsNameOnlyWhenWhole)
{
    // Thousands of pieces: many blocks of manifest lines before the last piece.
    Split split;
    // 3000 pieces of 10 bytes. The constructor already wrote a 500000-byte source, so the file and
    // the request are both replaced before the split.
    split.source = EveryByte(3000 * 10);
    WriteFile(split.request.sourcePath, split.source);
    split.request.pieceSize = 10;
    split.request.pieceCount = 3000;
    split.request.lastPieceSize = 10;
    std::uintmax_t heldBeforeLast = 0;
    // Starts as true, and heldBeforeLast as 0, so both expectations fail if the hook never meets
    // the moment it waits for.
    bool nameBeforeLast = true;
    const std::string last = PieceFileName(split.request.outputBase, 3000);
    split.platform.beforeFileOp = [&](const std::string& op, int handle, std::int64_t) {
        // Picks out one moment: piece 2999 exists and piece 3000 is about to be created. Only then
        // are the manifest's name and the size of the largest temporary file recorded.
        if (op != "create" || handle != 2 || fs::exists(last) || !fs::exists(PieceFileName(split.request.outputBase, 2999)))
            return;
        nameBeforeLast = fs::exists(ManifestFileName(split.request.outputBase));
        for (const auto& entry : fs::directory_iterator(split.folder.path)) {
            if (entry.path().filename().string().starts_with("data.~"))
                heldBeforeLast = std::max(heldBeforeLast, fs::file_size(entry.path()));
        }
    };
    FakeView view;
    SplitFile(split.platform, view, split.request);
    EXPECT_FALSE(nameBeforeLast) << "a manifest of part of the set bore the manifest's name";
    // At 64 hex digits each, 2999 digests alone come to 191936 characters, so the bound of 100000
    // still allows for a part not yet written out.
    EXPECT_GE(heldBeforeLast, 100000u) << "the lines waited for the end in memory";
    std::vector<Sha256> digests;
    TempFolder scratch;
    ScriptedPlatform machine;
    // Digests are worked out here because expectedManifest() would cut slices of 100000 bytes, not
    // 10.
    for (std::int64_t n = 1; n <= 3000; ++n) {
        WriteFile(scratch / "piece", split.source.substr(static_cast<std::size_t>((n - 1) * 10), 10));
        digests.push_back(Sha256OfFile(machine, scratch / "piece", 10));
    }
    EXPECT_EQ(split.manifest(), ManifestText(split.request.outputBase, digests));
    for (const auto& entry : fs::directory_iterator(split.folder.path))
        EXPECT_FALSE(entry.path().filename().string().starts_with("data.~")) << entry.path() << " left behind";
}

TEST(Hashing, ClonesAreReadFromTheSourceRangeTheyShare)
{
    Split split;
    split.source = EveryByte(3 * 131072 + 70000);
    WriteFile(split.request.sourcePath, split.source);
    split.request.pieceSize = 131072;  // pieces that start on a block of the source
    split.request.pieceCount = 4;
    split.request.lastPieceSize = 70000;
    // Reports shared storage for every path but piece 4, so the first three pieces count as clones
    // and the last as an ordinary copy.
    split.platform.sharedExtents = [&](const std::string& path, std::int64_t, std::int64_t) {
        return path != PieceFileName(split.request.outputBase, 4);
    };
    // Read-backs may come from several threads at once, and a std::map must not be changed by two
    // of them together.
    std::mutex mutex;
    std::map<std::string, int> reads;
    split.platform.beforeReadBack = [&](const std::string& path, std::int64_t) {
        std::lock_guard lock(mutex);
        ++reads[path];
    };
    FakeView view;
    SplitFile(split.platform, view, split.request);
    EXPECT_EQ(reads[split.request.sourcePath], 3) << "one read of the source for each clone";
    // Looking up a path that was never read adds it with a count of 0, which is the value wanted
    // for a clone.
    for (std::int64_t n = 1; n <= 3; ++n)
        EXPECT_EQ(reads[PieceFileName(split.request.outputBase, n)], 0) << "clone " << n << " read back";
    EXPECT_EQ(reads[PieceFileName(split.request.outputBase, 4)], 1);
    std::vector<Sha256> digests;
    TempFolder scratch;
    ScriptedPlatform machine;
    for (std::int64_t n = 1; n <= 4; ++n) {
        const std::string bytes =
            split.source.substr(static_cast<std::size_t>((n - 1) * 131072), n < 4 ? 131072 : 70000);
        WriteFile(scratch / "piece", bytes);
        digests.push_back(Sha256OfFile(machine, scratch / "piece", static_cast<std::int64_t>(bytes.size())));
    }
    EXPECT_EQ(split.manifest(), ManifestText(split.request.outputBase, digests));
}

TEST(Hashing, EachPieceIsHashedBeforeItsDiskLeavesTheDrive)
{
    Split split;
    TempFolder carried;
    // The next-disk step takes the finished piece away, as a disk change does.
    FakeView view;
    split.request.direct = true;
    std::int64_t n = 0;
    // Each wait moves the next piece to another folder. A digest put off until after the wait
    // would find no file under the piece's name.
    view.onWait = [&] {
        const std::string piece = PieceFileName(split.request.outputBase, ++n);
        fs::rename(piece, carried / NamePart(piece));
    };
    SplitFile(split.platform, view, split.request);
    // A complete manifest, with no message shown, proves that every digest was taken while its
    // piece was still in place.
    EXPECT_EQ(split.manifest(), split.expectedManifest());
    EXPECT_TRUE(split.platform.messages.empty());
}

TEST(Sha256Hex, PrintsLowerCaseAndParsesOnlySixtyFourHexDigits)
{
    Sha256 digest{};
    // Gives 32 different bytes from 0x07 to 0xff: the first shows that a leading zero is printed,
    // and the values from 0x87 up that high bytes are not taken as negative.
    for (std::size_t i = 0; i < digest.size(); ++i)
        digest[i] = static_cast<unsigned char>(i * 8 + 7);
    const std::string hex = HexDigest(digest);
    EXPECT_EQ(hex, "070f171f272f373f474f575f676f777f878f979fa7afb7bfc7cfd7dfe7eff7ff");
    EXPECT_EQ(ParseHexDigest(hex), digest);
    std::string upper = hex;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ParseHexDigest(upper), digest);
    // In order: 63 digits, 65 digits, a letter outside a to f, a space as the 64th character, and
    // nothing. The third and fourth have the right length, so only a check of every character
    // turns them down.
    for (const std::string& bad :
         {hex.substr(1), hex + "0", "g" + hex.substr(1), hex.substr(0, 63) + " ", std::string()})
        EXPECT_EQ(ParseHexDigest(bad), std::nullopt) << bad;
}

}  // namespace
