// Small pieces hashed on a thread of their own: every digest comes back once, in
// piece order, whatever the batches, and the manifest of a split of many small
// pieces vouches for each piece's bytes, also after a read-back that failed once.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/OutputNaming.h"
#include "core/SmallPieceHasher.h"
#include "tests/support/SplitFixture.h"

using namespace divaro;
namespace fs = std::filesystem;

namespace {

// Hashes a whole string in one go, giving the reference value that the hasher's results and the
// manifest lines are compared with. A failing step ends the && chain and is reported as a test
// failure, but the caller goes on with whatever out then holds.
Sha256 Digest(const std::string& bytes)
{
    Sha256Digest digest;
    Sha256 out{};
    EXPECT_TRUE(digest.start() && digest.add(bytes.data(), bytes.size()) && digest.finish(out));
    return out;
}

// The contents depend only on length and seed, so a piece can be made again at will. The cast
// keeps the low eight bits: seed 0 begins 0, 16, 32 and seed 1 begins 221, 238. Neighbouring seeds
// differ from the first byte on, so digests swapped between neighbouring pieces show up.
std::string Bytes(std::size_t length, int seed)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed) * 7919) >> 3);
    return bytes;
}

TEST(SmallPieceHasher, EveryPieceItsDigestOnceAndInOrder)
{
    struct Case {
        const char* label;
        std::vector<std::size_t> lengths;
        std::size_t batchBytes;
        std::size_t batches;
        bool takeEach;  // take after every piece, as the writer does
        // Far above the 3001 pieces of the longest case, so this limit stays out of play unless a
        // case sets it. The last case does: 7 pieces of 1000 bytes fill a batch long before its 1
        // << 20 bytes are used.
        std::size_t batchPieces = 1000000;
    };
    std::vector<std::size_t> many(3000, 1000);
    many.push_back(17);
    const Case cases[] = {
        {"many pieces over many batches, taken as they go", many, 64 * 1024, 2, true},
        {"all taken at the end only", many, 8 * 1024, 3, false},
        {"pieces filling batches exactly, one held", std::vector<std::size_t>(40, 1024), 4096, 1, true},
        {"a piece longer than a batch among short ones", {5, 10000, 1, 4095, 4096, 4097}, 4096, 2, true},
        {"one byte", {1}, 4096, 4, true},
        {"batches cut by their number of pieces", many, 1 << 20, 2, true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<Sha256> expected;
        std::vector<Sha256> got;
        const auto take = [&](const Sha256& digest) { got.push_back(digest); };
        {
            SmallPieceHasher hasher(c.batchBytes, c.batches, c.batchPieces);
            // Each piece goes through reserve, a copy into the room and then add; a room counts as
            // a piece only once add is called.
            for (std::size_t i = 0; i < c.lengths.size(); ++i) {
                const std::string bytes = Bytes(c.lengths[i], static_cast<int>(i));
                expected.push_back(Digest(bytes));
                char* room = hasher.reserve(bytes.size());
                std::copy(bytes.begin(), bytes.end(), room);
                hasher.add();
                if (!c.takeEach)
                    continue;
                hasher.take(take);
                // Memory flat: no more bytes wait than the batches held and the one filling.
                std::size_t waiting = 0;
                // Digests arrive in piece order, so got.size() is also the index of the first
                // piece still waiting.
                for (std::size_t j = got.size(); j <= i; ++j)
                    waiting += c.lengths[j];
                // A piece may be longer than batchBytes, so the longer of the two sets the bound:
                // with 2 batches of 4096 and a piece of 10000 bytes, up to 3 * 10000 bytes may
                // wait.
                const std::size_t longest = *std::max_element(c.lengths.begin(), c.lengths.end());
                EXPECT_LE(waiting, (c.batches + 1) * std::max(c.batchBytes, longest)) << "piece " << i;
                // Only the last case makes this bound bite: (2 + 1) * 7 = 21 pieces.
                EXPECT_LE(i + 1 - got.size(), (c.batches + 1) * c.batchPieces) << "piece " << i;
            }
            // With true, take must hand over everything still outstanding. The second call must
            // add nothing, or got would be longer than expected.
            hasher.take(take, true);
            hasher.take(take, true);  // nothing more
        }
        EXPECT_EQ(got, expected);
    }
}

TEST(SmallPieceHasher, ARoomReservedAgainReplacesWhatWasReadIntoItBefore)
{
    // A read-back that failed leaves half its bytes in the room; Retry reads it again.
    SmallPieceHasher hasher(4096, 2);
    const std::string bytes = Bytes(1000, 1);
    char* room = hasher.reserve(1000);
    // No add follows this first reserve, so the x bytes must neither become a piece of their own
    // nor stand in front of the real ones: exactly one digest is expected.
    std::fill(room, room + 1000, 'x');
    room = hasher.reserve(1000);
    std::copy(bytes.begin(), bytes.end(), room);
    hasher.add();
    std::vector<Sha256> got;
    hasher.take([&](const Sha256& digest) { got.push_back(digest); }, true);
    EXPECT_EQ(got, std::vector<Sha256>{Digest(bytes)});
}

// Builds the expected manifest text: a heading with the count, then for each piece its digest, two
// spaces and the file name without its folder. The test compares the pieces with the source first,
// so these digests stand for the source's bytes.
std::string Manifest(const Split& split, std::int64_t pieces)
{
    std::string manifest = "# Created with Divaro. Pieces: " + std::to_string(pieces) + "\n";
    for (std::int64_t n = 1; n <= pieces; ++n)
        manifest += HexDigest(Digest(split.piece(n))) + "  " +
                    fs::path(PieceFileName(split.request.outputBase, n)).filename().string() + "\n";
    return manifest;
}

TEST(ManySmallPieces, TheManifestVouchesForEachPieceAlsoAfterARetriedReadBack)
{
    struct Case {
        const char* label;
        std::int64_t failingRead;  // the read-back of this piece fails once (0: none)
    };
    for (const Case c : {Case{"every read-back done", 0}, Case{"piece 1234's read-back failed once", 1234}}) {
        SCOPED_TRACE(c.label);
        Split split(2500 * 1000 + 321, 1000);
        std::int64_t readBacks = 0;
        bool failed = false;
        split.inject = [&](const std::string& op, int handle, std::int64_t position) {
            // The counter moves only on a read of handle 2 at position 1, the start of a
            // read-back. It is at least 1 when compared, so a failingRead of 0 matches nothing.
            // The retry of read-back 1234 counts as 1235 and goes through.
            if (op == "read" && handle == 2 && position == 1 && ++readBacks == c.failingRead && !failed) {
                failed = true;
                throw RunError(err::DeviceIO);
            }
        };
        split.platform.answers = {Answer::Retry};
        split.run();
        EXPECT_EQ(failed, c.failingRead != 0);
        EXPECT_EQ(split.platform.messages.size(), c.failingRead != 0 ? 1u : 0u);
        // 2,500,321 bytes make 2501 pieces. The last starts at offset 2,500,000, where substr
        // stops at the end of the source and yields the remaining 321 bytes.
        for (std::int64_t n = 1; n <= 2501; ++n)
            ASSERT_EQ(split.piece(n), split.source.substr(static_cast<std::size_t>((n - 1) * 1000), 1000)) << n;
        EXPECT_EQ(ReadFile(ManifestFileName(split.request.outputBase)), Manifest(split, 2501));
    }
}

}  // namespace
