/*
 * Runs a read-back pass over pieces held in memory and checks that each piece gets the right
 * digest, in piece order, and that sinks receive its bytes once and in sequence. The in-memory
 * files can fail a read once, claim to share data with the source, or hand out bytes in place, and
 * they record how far they were read. A piece goes through makeRoom, begin, written and ended,
 * with take collecting finished digests; wait at the end brings in the rest or throws the first
 * failure. The counters are atomic because the pass may read on threads of its own while the test
 * looks on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "core/PieceHasher.h"
#include "core/ReadBackPass.h"
#include "platform/RunError.h"

using namespace divaro;

namespace {

// Bytes as a file holds them; reads may be made to fail once, and the answer to
// whether a range is shared is given.
class MemoryFile final : public HeldFile {
public:
    explicit MemoryFile(std::string bytes, std::string name = "memory") : bytes_(std::move(bytes)), name_(std::move(name)) {}
    // Positions count from 1, so position 1 is offset 0. A range that runs past the end gives a
    // short count, and one that starts there gives 0.
    std::size_t readAt(std::int64_t position, char* buffer, std::size_t count) override
    {
        const auto offset = static_cast<std::size_t>(position - 1);
        // Fails when the marked byte lies within the requested range, wherever reads happen to
        // begin: a mark at 5 is hit by a read of offsets 0 to 99.
        if (failAt >= 0 && offset <= static_cast<std::size_t>(failAt) &&
            static_cast<std::size_t>(failAt) < offset + count) {
            // Cleared before the throw, so a second attempt at the same range succeeds, as a Retry
            // needs.
            failAt = -1;
            throw RunError(err::DeviceIO).at(name_);
        }
        const std::size_t got = offset >= bytes_.size() ? 0 : std::min(count, bytes_.size() - offset);
        bytes_.copy(buffer, got, offset);
        readUpTo = std::max<std::int64_t>(readUpTo, static_cast<std::int64_t>(offset + got));
        // Counts reads that delivered; the failing one left by the throw above.
        ++reads;
        return got;
    }
    // All or nothing, unlike readAt: a range that reaches past the end is declined instead of
    // shortened. After false the caller has to get the bytes by reading.
    bool useInPlace(std::int64_t position, std::size_t count, InPlace use, void* context) override
    {
        const auto offset = static_cast<std::size_t>(position - 1);
        if (!inPlace || offset + count > bytes_.size())
            return false;
        // exchange tests and clears in one step, so two threads can't both take the failure.
        if (failInPlace.exchange(false)) {
            // Half the bytes reach the callback before the failure shows. A caller that kept them
            // would count them twice once it reads the range, so it must go back to its state
            // before the call.
            use(context, bytes_.data() + offset, count / 2);  // a page failed halfway
            return false;
        }
        use(context, bytes_.data() + offset, count);
        inPlaceUpTo = std::max<std::int64_t>(inPlaceUpTo, static_cast<std::int64_t>(offset + count));
        return true;
    }
    // The range is ignored; a file is shared as a whole or not at all.
    bool sharesExtents(std::int64_t, std::int64_t) override { return shared; }
    // One value for all files, so the shared flag alone tells a clone from an ordinary piece.
    std::uint64_t cloneDomain() override { return 1; }
    const std::string& path() const override { return name_; }

    std::atomic<std::int64_t> failAt{-1};  // offset whose read fails once
    std::atomic<bool> shared{false};
    std::atomic<std::int64_t> readUpTo{0};
    std::atomic<int> reads{0};
    std::atomic<bool> inPlace{false};      // bytes handed in place
    std::atomic<bool> failInPlace{false};  // once, halfway
    std::atomic<std::int64_t> inPlaceUpTo{0};

private:
    std::string bytes_;
    std::string name_;
};

// The product with 131 repeats after 256 bytes; the slow term i / 251 shifts it, so blocks of
// equal size differ. With seed 1, offset 0 holds 7 and offset 256 holds 8. Swapped or repeated
// blocks therefore change the digest.
std::string Bytes(std::size_t length, unsigned seed)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xff);
    return bytes;
}

// The expected digest, computed in one go over the whole string, with none of the pass's ranges or
// lanes involved.
std::string Hex(const std::string& bytes)
{
    Sha256Digest digest;
    Sha256 out{};
    EXPECT_TRUE(digest.start() && digest.add(bytes.data(), bytes.size()) && digest.finish(out));
    return HexDigest(out);
}

// Every byte a sink is handed, piece by piece, checked to come in order and once.
struct Collecting : PieceBytesSink {
    // Guards the maps and the order count, since calls may come from several threads.
    std::mutex mutex;
    std::map<std::int64_t, std::string> bytes;
    std::map<std::int64_t, std::int64_t> done;
    int outOfOrder = 0;
    // The offset must equal the bytes already held for the piece: after 100 bytes the next call
    // has to start at 100. A gap, a repeat, or bytes after the piece was done count as out of
    // order. The bytes are appended even then, so the comparison of contents fails too.
    void pieceBytes(std::int64_t n, std::int64_t offset, const char* data, std::size_t count) override
    {
        std::lock_guard lock(mutex);
        std::string& piece = bytes[n];
        if (static_cast<std::int64_t>(piece.size()) != offset || done.count(n))
            ++outOfOrder;
        piece.append(data, count);
    }
    // Counts the calls that carry several ranges, then leaves their handling to the base class.
    // The mutex is not taken here, because pieceBytes locks it itself and a std::mutex can't be
    // locked twice by one thread.
    void piecesBytes(const PieceRange* ranges, std::size_t count) override
    {
        if (count > 1)
            ++together;
        PieceBytesSink::piecesBytes(ranges, count);
    }
    void pieceDone(std::int64_t n, std::int64_t length) override
    {
        std::lock_guard lock(mutex);
        done[n] = length;
    }
    std::atomic<int> together{0};  // calls with ranges of several pieces
};

// Pieces read one at a time, and read side by side once written whole.
struct Readers {
    const char* label;
    unsigned lanes;
    // Whether sinks are expected to get ranges of several pieces in one call.
    bool sideBySide;
};
const Readers ReaderShapes[] = {{"one piece at a time", 1, false}, {"side by side", 16, true}};

// Writes the pieces into the pass as a split does: begun in turn, written in ranges.
std::vector<std::string> Follow(ReadBackPass& pass, const std::vector<std::shared_ptr<MemoryFile>>& files,
                                const std::vector<std::string>& contents, std::int64_t range)
{
    std::vector<std::string> digests;
    // Digests are appended in the order the pass gives them out, so the index in the list is the
    // piece number less one.
    const auto take = [&] { pass.take([&](const Sha256& digest) { digests.push_back(HexDigest(digest)); }); };
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Called before each begin, so the pass can limit how many pieces it follows at once.
        pass.makeRoom();
        const auto length = static_cast<std::int64_t>(contents[i].size());
        pass.begin(static_cast<std::int64_t>(i + 1), files[i], length);
        // The figure reported is the total written so far, not the size of the last range. The
        // final stretch is left to ended(): 3 bytes in ranges of 1 report 1 and 2, and a piece no
        // longer than a range reports nothing before its end.
        for (std::int64_t at = range; at < length; at += range)
            pass.written(at);
        pass.ended();
        take();
    }
    // Pieces may still be unread when the last one ends. wait finishes them, and the take after it
    // collects the digests the loop could not get.
    pass.wait();
    take();
    return digests;
}

TEST(ReadBackPass, EveryPieceItsDigestInOrderAndEverySinkEveryByteOnce)
{
    struct Shape {
        const char* label;
        std::size_t pieces;
        std::size_t length;
        std::int64_t range;  // bytes written between two reports
        // With 0 there is no helper thread, and the work has to be done within the caller's own
        // calls.
        unsigned threads;
        unsigned lanes = 16;  // pieces read side by side at most
    };
    // Many more pieces than are followed at once, pieces far larger than a read, and
    // the caller reading alone.
    const Shape shapes[] = {
        {"one short piece", 1, 3, 1, 2},
        {"thousands of tiny pieces", 5000, 7, 7, 2},
        {"large pieces in ranges", 6, 3 * 1024 * 1024 + 17, 1024 * 1024 - 5, 2},
        {"no thread of its own", 300, 70000, 32767, 0},
        {"large pieces read while written", 6, 9 * 1024 * 1024 + 1, 1024 * 1024 - 5, 2},
        {"one piece at a time", 300, 70000, 32767, 2, 1},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.label);
        std::vector<std::string> contents;
        std::vector<std::shared_ptr<MemoryFile>> files;
        for (std::size_t i = 0; i < shape.pieces; ++i) {
            // Lengths differ by up to two bytes, so pieces read side by side do not all end at the
            // same place: 7, 8, 9, then 7 again.
            contents.push_back(Bytes(shape.length + i % 3, static_cast<unsigned>(i)));
            files.push_back(std::make_shared<MemoryFile>(contents.back()));
        }
        ReadBackSettings settings;
        settings.threads = shape.threads;
        settings.lanes = shape.lanes;
        ReadBackPass pass(settings);
        Collecting sink;
        pass.addSink(sink);
        const std::vector<std::string> digests = Follow(pass, files, contents, shape.range);
        ASSERT_EQ(digests.size(), shape.pieces);
        for (std::size_t i = 0; i < shape.pieces; ++i) {
            ASSERT_EQ(digests[i], Hex(contents[i])) << "piece " << i + 1;
            ASSERT_EQ(sink.bytes[static_cast<std::int64_t>(i + 1)], contents[i]) << "piece " << i + 1;
            ASSERT_EQ(sink.done[static_cast<std::int64_t>(i + 1)], static_cast<std::int64_t>(contents[i].size()));
        }
        EXPECT_EQ(sink.outOfOrder, 0);
    }
}

// Pieces 3 and 7 both fail. Whichever is met first, the error must name piece 3, because digests
// are given out in order and can't go past it.
TEST(ReadBackPass, AFailedReadIsReportedForTheLowestPieceAndGoesOnFromThereAfterRetry)
{
    for (const Readers& readers : ReaderShapes) {
        SCOPED_TRACE(readers.label);
        std::vector<std::string> contents;
        std::vector<std::shared_ptr<MemoryFile>> files;
        for (unsigned i = 0; i < 8; ++i) {
            contents.push_back(Bytes(600 * 1024 + i, i));
            files.push_back(std::make_shared<MemoryFile>(contents.back(), "piece " + std::to_string(i + 1)));
        }
        files[6]->failAt = 300 * 1024;  // in the middle of a read
        files[2]->failAt = 5;
        ReadBackSettings settings;
        settings.lanes = readers.lanes;
        settings.leastLanes = 2;
        ReadBackPass pass(settings);
        Collecting sink;
        pass.addSink(sink);
        std::vector<std::string> digests;
        const auto take = [&] {
            pass.take([&](const Sha256& digest) { digests.push_back(HexDigest(digest)); });
        };
        for (std::size_t i = 0; i < files.size(); ++i) {
            pass.makeRoom();
            pass.begin(static_cast<std::int64_t>(i + 1), files[i],
                       static_cast<std::int64_t>(contents[i].size()));
            // No written() comes before this, so the whole piece is released at once, the state in
            // which pieces can be read side by side. These calls stand outside the try block: a
            // failure has to be kept until wait.
            pass.ended();
            take();
        }
        try {
            pass.wait();
            FAIL() << "a failed read passed";
        } catch (const RunError& error) {
            EXPECT_EQ(error.number(), err::DeviceIO);
            EXPECT_EQ(error.path(), "piece 3");
        }
        take();
        // Pieces 1 and 2 are complete. Later pieces may be finished too, but their digests are
        // held back behind piece 3.
        EXPECT_EQ(digests.size(), 2u) << "no digest past the first piece that failed";
        // Both marks have been used up by now or can't throw again after their one failure, so
        // this call has to finish the remaining pieces, piece 7 included.
        pass.wait();  // the Retry
        take();
        ASSERT_EQ(digests.size(), contents.size());
        for (std::size_t i = 0; i < contents.size(); ++i) {
            EXPECT_EQ(digests[i], Hex(contents[i])) << "piece " << i + 1;
            EXPECT_EQ(sink.bytes[static_cast<std::int64_t>(i + 1)], contents[i]) << "piece " << i + 1;
        }
        EXPECT_EQ(sink.outOfOrder, 0) << "a sink saw bytes again after the Retry";
        // Shows that the two shapes really took different routes; equal digests alone would not
        // reveal it.
        if (readers.sideBySide) {
            EXPECT_GT(sink.together, 0);
        } else {
            EXPECT_EQ(sink.together, 0);
        }
    }
}

TEST(ReadBackPass, SharedRangesAreReadFromTheSourceAndTheRestFromThePiece)
{
    for (const Readers& readers : ReaderShapes) {
        SCOPED_TRACE(readers.label);
        // Pieces are cut from the source's own bytes, so digests come out right whichever file is
        // read. The read counters have to show where the bytes came from.
        const std::string source = Bytes(3 * 300000, 99);
        const auto sourceFile = std::make_shared<MemoryFile>(source, "source");
        std::vector<std::shared_ptr<MemoryFile>> pieces;
        for (int i = 0; i < 3; ++i)
            pieces.push_back(
                std::make_shared<MemoryFile>(source.substr(static_cast<std::size_t>(i) * 300000, 300000)));
        pieces[1]->shared = true;  // the clone
        ReadBackSettings settings;
        settings.lanes = readers.lanes;
        settings.leastLanes = 2;
        ReadBackPass pass(settings);
        Collecting sink;
        pass.addSink(sink);
        std::vector<std::string> digests;
        for (int i = 0; i < 3; ++i) {
            pass.makeRoom();
            // The source position counts from 1 as well: the three pieces start at 1, 300001 and
            // 600001.
            pass.begin(i + 1, pieces[static_cast<std::size_t>(i)], 300000, sourceFile, i * 300000 + 1);
            pass.ended();
        }
        pass.wait();
        pass.take([&](const Sha256& digest) { digests.push_back(HexDigest(digest)); });
        ASSERT_EQ(digests.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(digests[i], Hex(source.substr(i * 300000, 300000))) << "piece " << i + 1;
            EXPECT_EQ(sink.bytes[static_cast<std::int64_t>(i + 1)], source.substr(i * 300000, 300000));
        }
        EXPECT_GT(pieces[0]->reads, 0);
        EXPECT_EQ(pieces[1]->reads, 0) << "the clone was read back";
        EXPECT_GT(pieces[2]->reads, 0);
        // The clone's range ends at 600000. Reading piece 3 from the source would push this to
        // 900000; for piece 1 the evidence is its own read count above.
        EXPECT_EQ(sourceFile->readUpTo, 600000) << "only the clone's range is read from the source";
        if (readers.sideBySide) {
            EXPECT_GT(sink.together, 0);
        }
    }
}

// Without sinks, pieces are hashed where the file holds them; a page that fails there
// leaves the digest as it was and the rest is read.
TEST(ReadBackPass, PiecesHashedInPlaceAndReadWhereAPageFails)
{
    std::vector<std::string> contents;
    std::vector<std::shared_ptr<MemoryFile>> files;
    for (unsigned i = 0; i < 4; ++i) {
        contents.push_back(Bytes(9 * 1024 * 1024 + 3 * i, i));
        files.push_back(std::make_shared<MemoryFile>(contents.back()));
        files.back()->inPlace = true;
    }
    // One failure in the second file. The others must not fall back to reading because of it.
    files[1]->failInPlace = true;
    ReadBackPass pass;
    // Digests are compared in full below, so the half range handed over before the failure would
    // show if it stayed in the hash.
    const std::vector<std::string> digests = Follow(pass, files, contents, 1024 * 1024 - 5);
    ASSERT_EQ(digests.size(), contents.size());
    for (std::size_t i = 0; i < contents.size(); ++i)
        EXPECT_EQ(digests[i], Hex(contents[i])) << "piece " << i + 1;
    EXPECT_EQ(files[0]->reads, 0) << "read where it could be hashed in place";
    // Bytes past 8 MiB of a piece slightly over 9 MiB were used in place, so the route was kept
    // for more than its beginning.
    EXPECT_GT(files[0]->inPlaceUpTo, 8 * 1024 * 1024);
    EXPECT_GT(files[1]->reads, 0) << "not read after a page failed";
}

// Half the piece is reported as written and ended() is held back, so progress here can't come from
// the end of the piece.
TEST(ReadBackPass, APieceIsReadWhileItIsStillBeingWritten)
{
    const std::string contents = Bytes(8 * 1024 * 1024, 5);
    const auto file = std::make_shared<MemoryFile>(contents);
    ReadBackPass pass;
    pass.makeRoom();
    pass.begin(1, file, static_cast<std::int64_t>(contents.size()));
    pass.written(4 * 1024 * 1024);
    // No timing asserted: the read-back must get there at all before the piece ends.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The deadline keeps a pass that does not read early from hanging the test; a normal run
    // leaves as soon as the 4 MiB are reached.
    while (file->readUpTo < 4 * 1024 * 1024 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Equality checks both sides: a smaller value means the reading lagged behind, a larger one
    // that it touched bytes not yet reported as written.
    EXPECT_EQ(file->readUpTo, 4 * 1024 * 1024) << "nothing read before the piece ended, or past what was written";
    pass.ended();
    pass.wait();
    std::string digest;
    pass.take([&](const Sha256& d) { digest = HexDigest(d); });
    EXPECT_EQ(digest, Hex(contents));
}

}  // namespace
