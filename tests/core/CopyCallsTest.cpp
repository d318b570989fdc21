// Several chunks per kernel copy: positions, progress counts and Retry stay those
// of single chunks.

#include <gtest/gtest.h>

#include <climits>

#include "core/OutputNaming.h"
#include "core/PiecePlan.h"
#include "core/PieceWriter.h"
#include "tests/support/FakeView.h"
#include "tests/support/Scratch.h"
#include "tests/support/ScriptedPlatform.h"

using namespace divaro;

namespace {

// One kernel copy as the writer asked for it. Positions count from 1, so the second chunk of a
// piece starts at ChunkSize + 1, and the tests subtract 1 before they divide by ChunkSize.
struct Copy {
    int piece;
    std::int64_t to;
    std::int64_t count;
};

// Piece files whose disk runs full at a given byte of one piece, as a real disk
// does: a copy past it lands what fits, then fails with 61. It can also decline
// kernel copies from a given piece on.
class FillingDisk : public ScriptedPlatform {
public:
    FillingDisk() { use(filling_, filling_); }

    int fullPiece = 0;         // 0: never full
    std::int64_t fullAt = 0;   // the first position of that piece that does not fit
    int declineFromPiece = 0;  // 0: never declines
    std::vector<Copy> copies;  // every kernel copy asked for
    int pieces = 0;            // files created on handle 2 so far

private:
    class Filling : public ScriptedFiles {
    public:
        explicit Filling(FillingDisk& disk) : ScriptedFiles(disk), d_(disk) {}
        void createForWriting(int handle, const std::string& path) override
        {
            // The base call comes first, so a creation that throws is not counted as a piece.
            ScriptedFiles::createForWriting(handle, path);
            if (handle == 2)
                ++d_.pieces;
        }
        bool copyAt(int source, std::int64_t from, int target, std::int64_t to, std::size_t count) override
        {
            // Declining comes before the recording, so copies holds no call that was turned down,
            // and the log gets no entry from the base class for it.
            if (d_.declineFromPiece && d_.pieces >= d_.declineFromPiece)
                return false;
            // Recorded before the disk is checked for space, so a copy that fails is in the list
            // too. FullDuringACopy relies on this to find the failed call just before the message.
            d_.copies.push_back({d_.pieces, to, static_cast<std::int64_t>(count)});
            // A copy covers to up to to + count - 1, hence the strict comparison. With fullAt at
            // 131069, the fourth chunk (98302 plus 32767 bytes) just fits and the fifth, which
            // starts at 131069, fails.
            if (d_.pieces == d_.fullPiece && to + static_cast<std::int64_t>(count) > d_.fullAt) {
                // Lands the part that fits: a whole-piece copy from 1 with fullAt 163936 writes
                // 163935 bytes before it throws. When fullAt equals to, nothing fits and nothing
                // is written.
                if (d_.fullAt > to)
                    ScriptedFiles::copyAt(source, from, target, to, static_cast<std::size_t>(d_.fullAt - to));
                throw RunError(err::DiskFull);
            }
            return ScriptedFiles::copyAt(source, from, target, to, count);
        }

    private:
        FillingDisk& d_;
    };
    Filling filling_{*this};
};

// One run of the split: how many chunks a kernel copy may take, which kernel call does it, and
// where the disk runs full or the copies are declined.
struct Row {
    const char* name;
    CopyCalls calls;
    bool copyFileRange;  // false: the splice path copies
    int fullPiece;       // 0: the disk never runs full
    std::int64_t fullAt;
    int declineFromPiece;  // 0: the kernel copies every piece
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

constexpr std::int64_t PieceSize = 300000;  // 9 full chunks and a tail of 5097 bytes

class CopyCallsTest : public ::testing::TestWithParam<Row> {
protected:
    TempFolder folder;
    FillingDisk platform;
    std::vector<std::string> log;
    FakeView view{log};
    SplitRequest request;
    // 1000 bytes short of three full pieces, so the last piece is 299000 bytes: 9 full chunks and
    // a tail of 4097. Each piece therefore has 10 chunks, but the tails differ.
    std::string source = EveryByte(3 * PieceSize - 1000);
    // How many copies had been asked for when the last message came up. The failed copy is at this
    // index less one, the retried one at this index.
    std::size_t copiesAtMessage = 0;

    void SetUp() override
    {
        const Row& row = GetParam();
        request.sourcePath = folder / "big.iso";
        WriteFile(request.sourcePath, source);
        request.outputBase = MakeOutputBase(folder / "big.iso");
        SplitJob job;
        job.sourceSize = static_cast<std::int64_t>(source.size());
        ComputePiecePlan(job, PieceSize);
        request.pieceSize = job.pieceSize;
        request.pieceCount = job.pieceCount;
        request.lastPieceSize = job.lastPieceSize;
        request.copyCalls = row.calls;
        platform.allowCopyFileRange = row.copyFileRange;
        platform.fullPiece = row.fullPiece;
        platform.fullAt = row.fullAt;
        platform.declineFromPiece = row.declineFromPiece;
        // Events and file operations go into one log, so their order relative to each other can be
        // checked.
        platform.onEvents = [this] { log.push_back("events"); };
        platform.beforeFileOp = [this](const std::string& op, int handle, std::int64_t position) {
            log.push_back(op + " " + std::to_string(handle) + " " + std::to_string(position));
        };
        platform.responder = [this](const MessageRecord&) {
            copiesAtMessage = platform.copies.size();
            // Changes the platform only. The row keeps its fullPiece, which the tests still need
            // after the run.
            platform.fullPiece = 0;  // the user makes room
            return Answer::Retry;
        };
    }

    std::string joined() const
    {
        std::string all;
        for (std::int64_t n = 1; n <= request.pieceCount; ++n)
            all += ReadFile(PieceFileName(request.outputBase, n));
        return all;
    }
};

// Each bar counts up by one from every reset: no count is lost or doubled.
void ExpectCountsByOne(const std::vector<std::pair<std::int64_t, std::int64_t>>& bar, const char* which)
{
    // back() below needs at least one entry. The assertion leaves only this function, so the
    // calling test goes on.
    ASSERT_FALSE(bar.empty());
    for (std::size_t i = 1; i < bar.size(); ++i) {
        // A step must keep the same total, while a reset to 0 may bring a new one, as when the
        // next piece starts.
        const bool step = bar[i].first == bar[i - 1].first + 1 && bar[i].second == bar[i - 1].second;
        const bool reset = bar[i].first == 0;
        ASSERT_TRUE(step || reset) << which << " at " << i << ": " << bar[i - 1].first << " then "
                                   << bar[i].first;
    }
    EXPECT_EQ(bar.back().first, bar.back().second) << which << " ends full";
}

TEST_P(CopyCallsTest, PiecesBarsAndPositionsStayThoseOfSingleChunks)
{
    const Row& row = GetParam();
    SplitFile(platform, view, request);

    EXPECT_EQ(joined(), source);
    ExpectCountsByOne(view.current, "current");
    ExpectCountsByOne(view.overall, "overall");
    // Each of the 10 chunks of a piece counts twice in the overall bar, so three pieces make 60,
    // however many chunks one call moved.
    EXPECT_EQ(view.overall.back().second, (10 + 10 + 10) * 2);

    for (const Copy& copy : platform.copies) {
        EXPECT_EQ((copy.to - 1) % ChunkSize, 0) << "a copy starts at a chunk";
        const std::int64_t length = copy.piece < 3 ? PieceSize : request.lastPieceSize;
        // The end as a count of bytes from the start of the piece. The first chunk, at 1 with
        // 32767 bytes, ends at 32767, and the tail of piece 1 ends at 300000.
        const std::int64_t end = copy.to - 1 + copy.count;
        EXPECT_TRUE(end % ChunkSize == 0 || end == length) << "a copy ends at a chunk or the piece's end";
    }
    // Every kernel copy, of however many chunks, is followed by a chance for events.
    for (std::size_t i = 0; !row.fullPiece && i < log.size(); ++i) {
        if (log[i].starts_with("copy")) {
            EXPECT_EQ(log.at(i + 1), "events") << "after " << log[i];
        }
    }
    if (row.declineFromPiece) {
        // Pieces 2 and 3 are declined, at 10 chunks each, which makes the 20 reads from handle 1.
        const auto reads = std::count_if(log.begin(), log.end(),
                                         [](const std::string& e) { return e.starts_with("read 1"); });
        EXPECT_EQ(reads, 20) << "the declined pieces go through the buffer, chunk by chunk";
    } else {
        // This holds for the full-disk rows too: a copy that fails for lack of space must not
        // switch the piece to reading through the buffer.
        EXPECT_EQ(
            std::count_if(log.begin(), log.end(), [](const std::string& e) { return e.starts_with("read"); }),
            0);
    }
    if (row.calls == CopyCalls::WholePiece && !row.fullPiece && !row.declineFromPiece) {
        EXPECT_EQ(platform.copies.size(), 3u) << "one call per piece";
    }
    if (row.calls == CopyCalls::Adaptive) {
        // All eight calls fall in piece 1, whose short tail is only its tenth chunk, so each must
        // be exactly ChunkSize.
        for (std::size_t i = 0; i < 8 && i < platform.copies.size(); ++i)
            EXPECT_EQ(platform.copies[i].count, ChunkSize) << "the first calls move one chunk each";
    }
}

// A suite of its own, so that this test gets only rows whose disk runs full.
class FullDuringACopy : public CopyCallsTest {};

TEST_P(FullDuringACopy, RetryCopiesExactlyTheChunkThatDidNotFit)
{
    const Row& row = GetParam();
    SplitFile(platform, view, request);

    // A whole-piece copy fails first as one large call. That must not reach the user: only the
    // single-chunk copy that fails after it may bring up the message.
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, "Error 61: Disk full");  // an expected state of a disk
    EXPECT_EQ(joined(), source);
    ExpectCountsByOne(view.overall, "overall");

    // Rounds down to the start of the chunk holding fullAt. For 163936 that is 163935 / 32767 = 5,
    // so the chunk starts at 163836.
    const std::int64_t chunkStart = (row.fullAt - 1) / ChunkSize * ChunkSize + 1;
    const std::int64_t length = row.fullPiece < 3 ? PieceSize : request.lastPieceSize;
    // The tail is shorter than a chunk: in piece 3 from 294904 on, 299000 - 294903 leaves 4097
    // bytes.
    const std::int64_t chunkLength = std::min(ChunkSize, length - (chunkStart - 1));
    ASSERT_GE(copiesAtMessage, 1u);
    // There must be a copy after the failed one, or the index for retried would run past the end.
    ASSERT_LT(copiesAtMessage, platform.copies.size());
    const Copy failed = platform.copies[copiesAtMessage - 1];
    const Copy retried = platform.copies[copiesAtMessage];
    EXPECT_EQ(failed.piece, row.fullPiece);
    EXPECT_EQ(failed.to, chunkStart)
        << "the message is about the chunk holding the first byte that did not fit";
    EXPECT_EQ(failed.count, chunkLength);
    // The piece number comes from the count of files created, so this also shows that Retry did
    // not create the piece file again.
    EXPECT_EQ(retried.piece, row.fullPiece);
    EXPECT_EQ(retried.to, chunkStart) << "Retry copies that chunk again";
    EXPECT_EQ(retried.count, chunkLength);
}

INSTANTIATE_TEST_SUITE_P(Rows, CopyCallsTest,
                         ::testing::Values(Row{"OneChunk", CopyCalls::OneChunk, true, 0, 0, 0},
                                           Row{"Adaptive", CopyCalls::Adaptive, true, 0, 0, 0},
                                           Row{"WholePiece", CopyCalls::WholePiece, true, 0, 0, 0},
                                           Row{"WholePieceBySplice", CopyCalls::WholePiece, false, 0, 0, 0},
                                           Row{"AdaptiveBySplice", CopyCalls::Adaptive, false, 0, 0, 0},
                                           Row{"WholePieceDeclinedFromPiece2", CopyCalls::WholePiece, true, 0,
                                               0, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The fourth number is the piece that fills up, the fifth its first position that does not fit.
// The rows cover nothing landing at all, a stop inside a chunk, one exactly between two chunks,
// and one in the short tail.
const Row FullRows[] = {
    Row{"AdaptiveFullInTheFirstChunk", CopyCalls::Adaptive, true, 2, 1, 0},
    Row{"AdaptiveFullInTheSixthChunk", CopyCalls::Adaptive, true, 2, 5 * ChunkSize + 101, 0},
    Row{"WholePieceFullInTheSixthChunk", CopyCalls::WholePiece, true, 2, 5 * ChunkSize + 101, 0},
    Row{"WholePieceFullAtAChunkBoundary", CopyCalls::WholePiece, true, 1, 4 * ChunkSize + 1, 0},
    Row{"WholePieceFullInTheTail", CopyCalls::WholePiece, false, 3, 9 * ChunkSize + 7, 0},
    Row{"OneChunkFullInTheSixthChunk", CopyCalls::OneChunk, true, 2, 5 * ChunkSize + 101, 0}};
INSTANTIATE_TEST_SUITE_P(Rows, FullDuringACopy, ::testing::ValuesIn(FullRows),
                         [](const auto& info) { return std::string(info.param.name); });
// The full-disk rows also run through the general test, so bars and positions must come out the
// same after a failure and a Retry. The prefix differs from Rows because one suite cannot use a
// prefix twice.
INSTANTIATE_TEST_SUITE_P(FullRows, CopyCallsTest, ::testing::ValuesIn(FullRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
