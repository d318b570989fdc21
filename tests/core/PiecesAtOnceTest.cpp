// Big pieces copied several at once, with the manifest or without: each still
// appears whole-or-growing in turn, reports its progress and asks Retry in turn, and
// the manifest vouches for the bytes each one got; what was copied ahead of its turn
// never shows, whatever ends the run.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "core/OutputNaming.h"
#include "core/Sha256.h"
#include "tests/support/SplitFixture.h"
#include "tests/support/TmpfsMount.h"

using namespace divaro;
namespace fs = std::filesystem;

namespace {

// Serves both as the piece size and as the least size copied ahead. A source of 450000 bytes then
// gives four pieces that qualify and a last one of 50000 that does not.
constexpr std::int64_t PieceBytes = 100000;

std::string Hex(const std::string& bytes)
{
    // The digest is computed in the order start, add, finish; the short-circuit stops at the first
    // step that fails, and the test is then marked as failed.
    Sha256Digest digest;
    Sha256 out{};
    EXPECT_TRUE(digest.start() && digest.add(bytes.data(), bytes.size()) && digest.finish(out));
    return HexDigest(out);
}

// Files this process holds open in folder that have no name (deleted or never named).
int UnnamedOpenIn(const fs::path& folder)
{
    // Linux shows each open descriptor as a link under /proc/self/fd, and the target of a file
    // without a name ends in " (deleted)".
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        // Other threads may close a descriptor between the listing and this read; the error code
        // lets such an entry be skipped instead of throwing.
        std::error_code error;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        // The slash after the folder keeps out a neighbouring folder whose name merely begins the
        // same way.
        if (!error && target.starts_with(folder.string() + "/") && target.ends_with(" (deleted)"))
            ++count;
    }
    return count;
}

// The split as the terminal command makes it, with room on the disk and pieces from
// PieceBytes up copied three at once.
void AllowAhead(Split& split, CopyCalls calls)
{
    // Must be called before run(). The disk is reported with 1 << 30 bytes free, so room is not
    // what keeps pieces from being copied ahead; tests that want other limits overwrite these
    // values afterwards.
    split.request.copyCalls = calls;
    split.request.piecesAtOnce = 3;
    split.request.aheadBytes = PieceBytes;
    split.platform.diskResponder = [](const std::string&) { return ScriptedPlatform::blankDisk(1 << 30); };
}

// Checked at every pass of events: while piece n is in turn, pieces 1 … n-1 are
// whole and none after n has been written (an old entry of a piece's name, a link or
// the file to keep, is no piece).
struct Appearance {
    // A reference, so each look sees the statuses as they stand at that moment of the run.
    const Split& split;
    std::int64_t pieces;
    fs::path keep;
    // The highest number of nameless files seen at once. Tests require at least 1, since otherwise
    // they would pass without a piece having been copied ahead.
    int mostUnnamed = 0;
    // Collected rather than asserted on the spot, because look() is called from inside the run.
    std::vector<std::string> faults;

    bool written(std::int64_t n) const
    {
        const fs::path name = PieceFileName(split.request.outputBase, n);
        // The order matters: symlink_status does not follow a link, and equivalent is reached only
        // for an existing entry that is no link, as it throws when a file is missing. A hard link
        // to keep is the same file and so does not count as a piece.
        return fs::exists(fs::symlink_status(name)) && !fs::is_symlink(name) && !fs::equivalent(name, keep);
    }
    // Reads the turn from the latest status and compares the folder with it. The piece in turn
    // itself is not judged, as it may be half written.
    void look()
    {
        const fs::path out = fs::path(split.request.outputBase).parent_path();
        mostUnnamed = std::max(mostUnnamed, UnnamedOpenIn(out));
        std::int64_t turn = 0;
        // The batch file's status and the empty one at the end do not match the pattern, so turn
        // stays 0 and nothing is checked outside the pieces.
        if (!split.view.statuses.empty())
            std::sscanf(split.view.statuses.back().c_str(), "Working on file %ld", &turn);
        if (turn == 0)
            return;
        for (std::int64_t n = 1; n <= pieces; ++n) {
            const std::string name = PieceFileName(split.request.outputBase, n);
            // The size is asked for only once the piece is known to be there. Pieces before the
            // turn are never the last one, so each must have the full 100000 bytes.
            if (n < turn && (!written(n) || static_cast<std::int64_t>(fs::file_size(name)) != PieceBytes))
                faults.push_back("piece " + std::to_string(n) + " not whole in the turn of " + std::to_string(turn));
            if (n > turn && written(n))
                faults.push_back("piece " + std::to_string(n) + " there in the turn of " + std::to_string(turn));
        }
    }
};

// One way of copying: how much a call may move, whether kernel copying is used at all, whether
// copy_file_range is allowed, and whether a manifest is written.
struct AtOnceRow {
    const char* name;
    CopyCalls calls;
    bool kernelCopy;
    bool copyFileRange;
    bool checksums;
};

void PrintTo(const AtOnceRow& row, std::ostream* out) { *out << row.name; }

class AtOnce : public ::testing::TestWithParam<AtOnceRow> {};

// Splits the same size twice, one piece at a time and then with three at once, and expects the
// same statuses and bars. The hook watches the folder during the second run, and the contents and
// manifest are compared at the end.
TEST_P(AtOnce, PiecesAppearInTurnWithTheBarsAndManifestOfOneAtATime)
{
    const AtOnceRow& row = GetParam();
    // The same split one piece at a time gives the bars and statuses to match.
    Split serial(450000, PieceBytes, row.kernelCopy);
    serial.request.copyCalls = row.calls;
    serial.request.checksums = row.checksums;
    serial.platform.allowCopyFileRange = row.copyFileRange;
    serial.run();

    Split split(450000, PieceBytes, row.kernelCopy);
    AllowAhead(split, row.calls);
    split.platform.allowCopyFileRange = row.copyFileRange;
    split.request.checksums = row.checksums;
    // Old entries of two pieces' names: a hard link of a file to keep, a link to another.
    const fs::path out = fs::path(split.request.outputBase).parent_path();
    // Both old entries lead to other files. Writing through the hard link would change keep.txt,
    // and following the symbolic link would change target.txt, so the pieces must replace the
    // entries themselves; the checks after the run show it.
    WriteFile(split.path("keep.txt"), "keep me");
    WriteFile(split.path("target.txt"), "target");
    fs::create_hard_link(split.path("keep.txt"), PieceFileName(split.request.outputBase, 2));
    fs::create_symlink(split.path("target.txt"), PieceFileName(split.request.outputBase, 3));
    Appearance appearance{split, 5, split.path("keep.txt"), 0, {}};
    // The hook holds a reference, so appearance has to live until the run is over.
    split.platform.onEvents = [&] { appearance.look(); };
    split.run();

    EXPECT_EQ(appearance.faults, std::vector<std::string>{});
    EXPECT_GE(appearance.mostUnnamed, 1) << "no piece was copied ahead";
    // After the run no nameless copy may still be held open, because it would keep taking up space
    // on the disk.
    EXPECT_EQ(UnnamedOpenIn(out), 0);
    // The expected manifest is built independently: a heading with the count, then for each piece
    // its digest, two spaces and the file name without its folder.
    std::string manifest = "# Created with Divaro. Pieces: 5\n";
    for (std::int64_t n = 1; n <= 5; ++n) {
        // substr stops at the end of the source, so the same call also gives the shorter piece 5:
        // offset 400000, 50000 bytes.
        const std::string slice = split.source.substr(static_cast<std::size_t>((n - 1) * PieceBytes),
                                                      static_cast<std::size_t>(PieceBytes));
        EXPECT_EQ(split.piece(n), slice) << "piece " << n;
        manifest += Hex(slice) + "  " + fs::path(PieceFileName(split.request.outputBase, n)).filename().string() + "\n";
    }
    if (row.checksums)
        EXPECT_EQ(ReadFile(ManifestFileName(split.request.outputBase)), manifest);
    else
        EXPECT_FALSE(fs::exists(ManifestFileName(split.request.outputBase)));
    EXPECT_EQ(ReadFile(split.path("keep.txt")), "keep me");
    EXPECT_EQ(ReadFile(split.path("target.txt")), "target");
    EXPECT_FALSE(fs::is_symlink(PieceFileName(split.request.outputBase, 3)));

    // Copying ahead must not show in the display: a piece's bar and status come in its turn,
    // exactly as in the serial run.
    EXPECT_EQ(split.view.statuses, serial.view.statuses);
    EXPECT_EQ(split.view.current, serial.view.current);
    EXPECT_EQ(split.view.overall, serial.view.overall);
    EXPECT_TRUE(split.platform.messages.empty());
}

// The manifest and its absence are both covered for whole pieces, for several chunks per call and
// without kernel copying, while the splice way is run with the manifest only.
INSTANTIATE_TEST_SUITE_P(
    Paths, AtOnce,
    ::testing::Values(AtOnceRow{"WholePieces", CopyCalls::WholePiece, true, true, true},
                      AtOnceRow{"WholePiecesBySplice", CopyCalls::WholePiece, true, false, true},
                      AtOnceRow{"SeveralChunksPerCall", CopyCalls::Adaptive, true, true, true},
                      AtOnceRow{"NoKernelCopy", CopyCalls::WholePiece, false, true, true},
                      AtOnceRow{"WholePiecesWithoutTheManifest", CopyCalls::WholePiece, true, true, false},
                      AtOnceRow{"SeveralChunksPerCallWithoutTheManifest", CopyCalls::Adaptive, true, true, false},
                      AtOnceRow{"NoKernelCopyWithoutTheManifest", CopyCalls::WholePiece, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Pieces long enough to be read back while written, more at once than the pass keeps
// threads for by default: each one's digest is still its own bytes'.
TEST(PiecesAtOnce, ManyLongPiecesAtOnceEachGetTheirOwnDigest)
{
    // 9449529 bytes, so six full pieces and 777 bytes more make seven.
    constexpr std::int64_t Long = 9 * 1024 * 1024 + 12345;
    Split split(6 * Long + 777, Long, true);
    AllowAhead(split, CopyCalls::Adaptive);
    // Replaces the values AllowAhead has just set: seven at once instead of three, and only pieces
    // of the full length ahead.
    split.request.piecesAtOnce = 7;
    split.request.aheadBytes = Long;
    split.run();

    std::string manifest = "# Created with Divaro. Pieces: 7\n";
    for (std::int64_t n = 1; n <= 7; ++n) {
        const std::string slice =
            split.source.substr(static_cast<std::size_t>((n - 1) * Long), static_cast<std::size_t>(Long));
        // Compared with == inside EXPECT_TRUE, so a mismatch does not print megabytes of content.
        EXPECT_TRUE(split.piece(n) == slice) << "piece " << n;
        manifest += Hex(slice) + "  " + fs::path(PieceFileName(split.request.outputBase, n)).filename().string() + "\n";
    }
    EXPECT_EQ(ReadFile(ManifestFileName(split.request.outputBase)), manifest);
    EXPECT_EQ(UnnamedOpenIn(fs::path(split.request.outputBase).parent_path()), 0);
    EXPECT_TRUE(split.platform.messages.empty());
}

// A disk that takes 30 ms a chunk: the process's end waits for the copies under way, so
// none moves more than one chunk (a copying thread's first calls included), and the
// pieces not begun when that shows go one at a time; every piece and digest is right.
TEST(PiecesAtOnce, ADiskTooSlowForPiecesAtOnceGetsCallsOfOneChunkAndThenOnePieceAtATime)
{
    // Both ways of sizing a call must come down to one chunk on a slow disk, though they start
    // from different lengths.
    for (const CopyCalls calls : {CopyCalls::WholePiece, CopyCalls::Adaptive}) {
        SCOPED_TRACE(calls == CopyCalls::WholePiece ? "whole pieces" : "several chunks per call");
        Split split(450000, PieceBytes);
        AllowAhead(split, calls);
        // The copy hook runs on the copying threads, so the two records below are changed only
        // under this lock.
        std::mutex mutex;
        std::vector<std::size_t> longer;  // calls of more than a chunk
        std::int64_t atTurn = 0;          // bytes copied into pieces named from their start
        split.platform.onKernelCopy = [&](int target, std::int64_t, std::size_t count) {
            // Rounded up, so a call of one byte more than a chunk counts as two and sleeps for 60
            // ms.
            const auto chunks = static_cast<int>((static_cast<std::int64_t>(count) + ChunkSize - 1) / ChunkSize);
            // Sleeps before taking the lock; otherwise the copies would wait for each other and no
            // longer run side by side.
            std::this_thread::sleep_for(std::chrono::milliseconds(30) * chunks);
            const std::lock_guard lock(mutex);
            if (chunks > 1)
                longer.push_back(count);
            // Handle 2 belongs to a piece that has its name from the start. Pieces copied ahead
            // use other handles, so this adds up only what was copied in turn.
            if (target == 2)
                atTurn += static_cast<std::int64_t>(count);
        };
        const fs::path out = fs::path(split.request.outputBase).parent_path();
        int mostUnnamed = 0;
        split.platform.onEvents = [&] { mostUnnamed = std::max(mostUnnamed, UnnamedOpenIn(out)); };
        split.run();

        EXPECT_EQ(longer, std::vector<std::size_t>{});
        EXPECT_GE(mostUnnamed, 1) << "no piece was begun ahead";
        // Exactly one piece's bytes. Pieces 1 to 3 were already under way when the slowness
        // showed, piece 4 waited for its turn, and the last 50000 bytes do not pass through a
        // kernel copy.
        EXPECT_EQ(atTurn, PieceBytes) << "piece 4 at its turn (piece 5 is written from a block)";
        std::string manifest = "# Created with Divaro. Pieces: 5\n";
        for (std::int64_t n = 1; n <= 5; ++n) {
            EXPECT_EQ(split.piece(n), split.slice(n)) << "piece " << n;
            manifest += Hex(split.slice(n)) + "  " +
                        fs::path(PieceFileName(split.request.outputBase, n)).filename().string() + "\n";
        }
        EXPECT_EQ(ReadFile(ManifestFileName(split.request.outputBase)), manifest);
        EXPECT_EQ(split.view.overall.back().first, split.view.overall.back().second);
        EXPECT_EQ(UnnamedOpenIn(out), 0);
        EXPECT_TRUE(split.platform.messages.empty());
    }
}

// Pieces are allowed ahead in each case, yet none may be begun early: either the free space is too
// small or the pieces share the source's blocks.
TEST(PiecesAtOnce, OnePieceAtATimeWhereTheDiskHasNoRoomForAllOrThePiecesAreClones)
{
    struct Case {
        const char* name;
        bool checksums;
        std::int64_t freeBytes;
        std::int64_t pieceBytes;
        bool clones;
    };
    // The 500000 free bytes exceed the 450000 of the source and still do not suffice for copying
    // ahead. The clone case uses 25 * 4096 = 102400 bytes, whole blocks of 4096 and above the
    // 100000 from which pieces qualify, so size is not the reason.
    for (const Case& c : {Case{"no room for all", true, 500000, PieceBytes, false},
                          Case{"no room for all, no manifest", false, 500000, PieceBytes, false},
                          Case{"clones of the source, no manifest", false, 1 << 30, 25 * 4096, true}}) {
        Split split(450000, c.pieceBytes);
        AllowAhead(split, CopyCalls::WholePiece);
        split.request.checksums = c.checksums;
        const std::int64_t freeBytes = c.freeBytes;
        split.platform.diskResponder = [freeBytes](const std::string&) {
            return ScriptedPlatform::blankDisk(freeBytes);
        };
        // Answers that each range asked about is shared, which makes the pieces look like clones
        // whatever the real file system does.
        if (c.clones)
            split.platform.sharedExtents = [](const std::string&, std::int64_t, std::int64_t) { return true; };
        int mostUnnamed = 0;
        const fs::path out = fs::path(split.request.outputBase).parent_path();
        split.platform.onEvents = [&] { mostUnnamed = std::max(mostUnnamed, UnnamedOpenIn(out)); };
        split.run();
        // Not a single nameless file was seen at a pass of events, so no piece was begun before
        // its turn.
        EXPECT_EQ(mostUnnamed, 0) << c.name;
        for (std::int64_t n = 1; n <= split.request.pieceCount; ++n)
            EXPECT_EQ(split.piece(n), split.slice(n)) << c.name << ", piece " << n;
    }
}

// Swaps piece 2 for a foreign file during the run. The run must end with one message, leave that
// file alone and give no name to the pieces already copied ahead.
TEST(PiecesAtOnce, APieceNameTakenMeanwhileEndsTheRunAndNothingCopiedAheadIsLeft)
{
    for (const bool checksums : {true, false}) {
        SCOPED_TRACE(checksums ? "with the manifest" : "without the manifest");
        Split split(450000, PieceBytes);
        AllowAhead(split, CopyCalls::WholePiece);
        split.request.checksums = checksums;
        const fs::path out = fs::path(split.request.outputBase).parent_path();
        const std::string second = PieceFileName(split.request.outputBase, 2);
        bool taken = false;
        int mostUnnamed = 0;
        split.platform.onEvents = [&] {
            mostUnnamed = std::max(mostUnnamed, UnnamedOpenIn(out));
            // The name still exists after the swap, so without the flag the hook would replace the
            // file again at later events.
            if (!taken && fs::exists(second)) {  // another program puts its file in its place
                taken = true;
                // Written under another name first and then renamed, so piece 2's name passes in
                // one step to a different file instead of the piece itself being overwritten.
                WriteFile(out / "other", "other");
                fs::rename(out / "other", second);
            }
        };
        split.platform.answers = {Answer::Ok};
        EXPECT_THROW(split.run(), Cancelled);

        EXPECT_GE(mostUnnamed, 1) << "no piece was copied ahead";
        ASSERT_EQ(split.platform.messages.size(), 1u);
        EXPECT_EQ(ReadFile(second), "other");
        // Later pieces may have been copied already, but their names must not appear once the run
        // has failed.
        for (std::int64_t n = 3; n <= 5; ++n)
            EXPECT_FALSE(fs::exists(PieceFileName(split.request.outputBase, n))) << n;
        EXPECT_FALSE(split.hasBatch());
        EXPECT_EQ(UnnamedOpenIn(out), 0);
    }
}

// Uses a real small file system, so the disk-full error comes from the kernel and not from a hook.
// Several copies may run out of room, but the user is asked once, and after Retry the pieces and
// digests must be right.
TEST(PiecesAtOnce, ADiskThatRunsFullAsksRetryOnceAndThePiecesAreWhole)
{
    for (const bool checksums : {true, false}) {
        SCOPED_TRACE(checksums ? "with the manifest" : "without the manifest");
        TempFolder folder;
        fs::create_directory(folder.path / "disk");
        // Declared after the folder that holds its mount point, so it is destroyed before the
        // folder.
        TmpfsMount disk(folder.path / "disk", "size=4m");
        if (!disk.mounted())
            GTEST_SKIP() << "mounting a tmpfs needs root";
        const std::string source = EveryByte(1500000);
        WriteFile(folder / "big.iso", source);

        ScriptedPlatform platform;
        std::vector<std::string> log;
        FakeView view(log);
        // 1500000 bytes are exactly five pieces of 300000, so the last piece is as long as the
        // others and also qualifies for copying ahead.
        SplitRequest request{folder / "big.iso", MakeOutputBase(disk / "big.iso"), 300000, 5, 300000};
        request.copyCalls = CopyCalls::WholePiece;
        request.piecesAtOnce = 3;
        request.aheadBytes = 300000;
        request.checksums = checksums;
        // The disk had room when it was asked; since then another program took all but 400 KB.
        platform.diskResponder = [](const std::string&) { return ScriptedPlatform::blankDisk(1 << 30); };
        const std::string filler = disk / "filler";
        // Of 4194304 bytes the filler takes 3794304 and leaves 400000, enough for one piece of
        // 300000 but not for two.
        WriteFile(filler, std::string((4 << 20) - 400000, 'x'));
        int mostUnnamed = 0;
        platform.onEvents = [&] { mostUnnamed = std::max(mostUnnamed, UnnamedOpenIn(disk.at())); };
        // Makes room before answering, so the retry can succeed. A second question would show up
        // in the count of messages below.
        platform.responder = [&](const MessageRecord&) {
            fs::remove(filler);
            return Answer::Retry;
        };
        // Called directly instead of through the fixture, because the output has to lie on the
        // mounted disk while the source stays outside it.
        SplitFile(platform, view, request);

        EXPECT_GE(mostUnnamed, 1) << "no piece was copied ahead";
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.messages[0].text, "Error 61: Disk full");
        std::string joined;
        for (int n = 1; n <= 5; ++n)
            joined += ReadFile(PieceFileName(request.outputBase, n));
        EXPECT_EQ(joined, source);
        // Without checksums no manifest may exist, and the comparison below is skipped.
        if (!checksums) {
            EXPECT_FALSE(fs::exists(ManifestFileName(request.outputBase)));
            continue;
        }
        std::string manifest = "# Created with Divaro. Pieces: 5\n";
        for (int n = 1; n <= 5; ++n)
            manifest += Hex(source.substr(static_cast<std::size_t>((n - 1) * 300000), 300000)) + "  " +
                        fs::path(PieceFileName(request.outputBase, n)).filename().string() + "\n";
        EXPECT_EQ(ReadFile(ManifestFileName(request.outputBase)), manifest);
    }
}

}  // namespace
