// The recovery set's bytes against what the reference tool writes for the same pieces.

#include <gtest/gtest.h>

#include <zlib.h>

#include <set>

#include "RecoveryFixture.h"
#include "core/recovery/Gf16.h"
#include "core/recovery/Md5.h"
#include "platform/RunError.h"

using namespace divaro::recovery;

namespace {

// Three pieces of 1000, 1000 and 777 bytes (the last one short and odd).
std::vector<std::string> KnownPieces()
{
    std::vector<std::string> pieces;
    for (int n = 1; n <= 3; ++n) {
        std::string piece(n == 3 ? 777 : 1000, '\0');
        // The known hashes below belong to exactly these bytes, so the formula must not change.
        // Piece 1 starts with 7, then 38; the k >> 8 term keeps it from repeating each 256 bytes,
        // as offset 256 gives 8 instead of 7.
        for (std::size_t k = 0; k < piece.size(); ++k)
            piece[k] = static_cast<char>((k * 31 + n * 7 + (k >> 8)) & 0xff);
        pieces.push_back(piece);
    }
    return pieces;
}

// The names are part of the hashed file descriptions, so other names would give other hashes.
const std::vector<std::string> KnownNames{"kat.001", "kat.002", "kat.003"};

// What `par2 create -s1000 -c2 -n1` writes for these pieces: the set ID and every
// packet's MD5 but the creator's; the recovery packets of exponents 0 and 1.
constexpr const char* KnownSetId = "7147529b2935c9ce013ed92872cbdbae";
const std::set<std::string> KnownCritical{
    "1269e1396fc2b1d41b1c93604595d269",  // main
    "5acf921a1a7334bb345c5efa84b05396", "20e93ec0470ad7f0b077b63d451ec32c",
    "0e7f6a1c3eb3f2ca0b3df808080eb10f",  // file descriptions
    "03cb939639be163783d3f19fe6894bd1", "a0126b821c341c50f632831a03f6daa1",
    "c1806e83c875cd6f2fd24108c6c8dbef",  // slice checksums
};
const std::map<std::uint32_t, std::string> KnownRecovery{{0, "c1bf24a2fed238e53ed176aebcecfc49"},
                                                         {1, "8341f888b8605bb126d89bd053fc3893"}};

// Memory and step change how the work is divided and must not change a byte of the result.
struct Build {
    const char* what;
    std::size_t memory;
    std::size_t step;
    friend void PrintTo(const Build& build, std::ostream* out) { *out << build.what; }
};

class KnownAnswer : public ::testing::TestWithParam<Build> {};

TEST_P(KnownAnswer, PacketsMatchTheReferenceTool)
{
    const auto pieces = KnownPieces();
    // The slice size equals the full piece size, so each piece is one slice, with the 777 bytes of
    // the last one filled up to 1000.
    RecoveryPlan plan = PlanFor("out/kat.", KnownNames, pieces, 1000, 2);
    plan.memory = GetParam().memory;
    const auto files = BuildSet(plan, pieces, GetParam().step);

    // The index and one volume for each of the two recovery slices.
    ASSERT_EQ(files.size(), 3u);
    ASSERT_TRUE(files.count("out/kat.par2"));
    std::map<std::uint32_t, std::string> recovery;
    for (const auto& [name, bytes] : files) {
        // A set, because neither the order of the packets nor repeated copies within one file
        // matter here. It starts empty for each file, while the recovery packets are gathered over
        // all of them.
        std::set<std::string> critical;
        for (const PacketSeen& packet : PacketsOf(bytes)) {
            EXPECT_EQ(packet.setId, KnownSetId) << name;
            if (packet.type == RecoveryType)
                recovery[packet.exponent] = packet.hash;
            else if (packet.type != CreatorType)
                critical.insert(packet.hash);
        }
        EXPECT_EQ(critical, KnownCritical) << name;  // every file stands alone
    }
    EXPECT_EQ(recovery, KnownRecovery);
    EXPECT_TRUE(files.count("out/kat.vol0+1.par2"));
    EXPECT_TRUE(files.count("out/kat.vol1+1.par2"));
}

// 1000 bytes of memory hold one slice and 256 only part of one. Steps of 333 and 77 are odd, so
// calls also begin and end in the middle of a 16-bit word.
INSTANTIATE_TEST_SUITE_P(Builds, KnownAnswer,
                         ::testing::Values(Build{"whole", RecoveryMemory, 4096},
                                           Build{"odd steps", RecoveryMemory, 333},
                                           Build{"one slice at a time", 1000, 1000},
                                           Build{"windows of a slice", 256, 77}),
                         CaseName);

TEST(Field, GeneratorAndInverses)
{
    // 0x8000 is x^15, and multiplying it by 2, which is x, gives x^16; this has to be reduced to
    // the lower terms, 0x1000 + 8 + 2 + 1 = 0x100B.
    const Gf16& gf = Gf16::field();
    // x^16 = x^12 + x^3 + x + 1
    EXPECT_EQ(gf.multiply(0x8000, 2), 0x100B);
    for (const std::uint16_t a : {1, 2, 3, 0x100B, 0xFFFF})
        EXPECT_EQ(gf.multiply(a, gf.inverse(a)), 1) << a;
    // The constants are powers of 2 whose exponent shares no factor with 65535 = 3 * 5 * 17 * 257.
    // The exponents go 1, 2, 4, 7, skipping 3, 5 and 6, so the fourth is 2^7 = 128.
    EXPECT_EQ(SliceConstant(0), 2);
    EXPECT_EQ(SliceConstant(1), 4);
    EXPECT_EQ(SliceConstant(2), 16);
    EXPECT_EQ(SliceConstant(3), 128);
}

// The folded CRC-32 covers runs of 64 bytes and more in 16-byte lanes, the rest by table:
// every length around those bounds, at every alignment, continuing a running CRC.
TEST(Checksums, Crc32AgreesWithZlibAtEveryLengthAndAlignment)
{
    std::string bytes = EveryByte(70000);
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<char>(bytes[k] ^ (k * 2654435761u >> 13));
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 200; ++n)
        lengths.push_back(n);
    for (const std::size_t n : {255, 256, 257, 1023, 4096, 65535, 65536, 69983})
        lengths.push_back(n);
    for (const std::uint32_t running : {0u, 0xffffffffu, 0x1234abcdu})
        for (std::size_t shift = 0; shift < 16; ++shift)
            for (const std::size_t n : lengths)
                ASSERT_EQ(Crc32(running, data + shift, n),
                          static_cast<std::uint32_t>(crc32(running, data + shift, static_cast<uInt>(n))))
                    << running << " " << shift << " " << n;
}

// Digests advanced side by side in vector lanes, from any whole-block state and from
// scattered buffers, end where each alone would; more lanes than one vector holds too.
TEST(Checksums, Md5LanesAgreeWithOneDigestAtATime)
{
    std::string bytes = EveryByte(40 * 4096);
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<char>(bytes[k] ^ (k * 2654435761u >> 11));
    const auto* base = reinterpret_cast<const unsigned char*>(bytes.data());
    for (const std::size_t lanes : {1, 3, 4, 5, 16, 17, 33})
        for (const std::size_t blocks : {0, 1, 9})
            for (const std::size_t before : {0, 64, 192}) {
                std::vector<Md5Digest> side(lanes);
                std::vector<Md5Digest> alone(lanes);
                std::vector<Md5Digest*> digests;
                std::vector<const unsigned char*> data;
                for (std::size_t l = 0; l < lanes; ++l) {
                    side[l].add(base + l, before);
                    alone[l].add(base + l, before);
                    digests.push_back(&side[l]);
                    data.push_back(base + (l * 7919 % 37) * 4096 + l % 5);  // scattered, unaligned
                }
                Md5Digest::addBlocks(digests.data(), data.data(), lanes, blocks);
                for (std::size_t l = 0; l < lanes; ++l) {
                    alone[l].add(data[l], blocks * 64);
                    side[l].add("end", 3);
                    alone[l].add("end", 3);
                    ASSERT_EQ(side[l].finish(), alone[l].finish())
                        << lanes << " lanes, " << blocks << " blocks after " << before << ", lane " << l;
                }
            }
}

// The read-back hands the builder the next range of many pieces at once: the set is
// the same as from one piece at a time, whole 64-byte ranges or not.
TEST(Builds, RangesOfManyPiecesAtOnceGiveTheSameSet)
{
    std::vector<std::string> pieces;
    std::vector<std::string> names;
    for (int n = 1; n <= 21; ++n) {
        std::string piece = EveryByte(n == 21 ? 777 : 5000 - (n % 4) * 3);
        for (std::size_t k = 0; k < piece.size(); ++k)
            piece[k] = static_cast<char>(piece[k] ^ (k * 31 + static_cast<std::size_t>(n) * 7));
        pieces.push_back(piece);
        names.push_back("many." + std::to_string(n));
    }
    const RecoveryPlan plan = PlanFor("out/many.", names, pieces, 5000, 3);
    const auto oneAtATime = BuildSet(plan, pieces, 4096);
    for (const std::size_t step : {1024, 333}) {
        RecoveryBuilder builder(plan);
        for (std::size_t at = 0; at < 5000; at += step) {
            std::vector<divaro::PieceRange> ranges;
            for (std::size_t p = 0; p < pieces.size(); ++p)
                if (at < pieces[p].size())
                    ranges.push_back({static_cast<std::int64_t>(p + 1), static_cast<std::int64_t>(at),
                                      pieces[p].data() + at, std::min(step, pieces[p].size() - at)});
            builder.piecesBytes(ranges.data(), ranges.size());
        }
        for (std::size_t p = 0; p < pieces.size(); ++p)
            builder.pieceDone(static_cast<std::int64_t>(p + 1), static_cast<std::int64_t>(pieces[p].size()));
        MemoryOutput output(pieces);
        builder.finish(output);
        EXPECT_EQ(output.files, oneAtATime) << "ranges of " << step;
    }
}

// A write that fails once: finishing again writes the same set, whether the index, a
// volume's first write or its closing head failed, and whatever the memory holds.
TEST(Builds, FinishingAgainAfterAFailedWriteGivesTheSameSet)
{
    struct FailingOnce : MemoryOutput {
        int failAt;
        int writes = 0;
        FailingOnce(const std::vector<std::string>& pieces, int at) : MemoryOutput(pieces), failAt(at) {}
        void write(std::int64_t position, const char* data, std::size_t count) override
        {
            if (++writes == failAt)
                throw divaro::RunError(divaro::err::DiskFull);
            MemoryOutput::write(position, data, count);
        }
    };
    const auto pieces = KnownPieces();
    for (const std::size_t memory : {RecoveryMemory, std::size_t{1000}, std::size_t{256}}) {
        RecoveryPlan plan = PlanFor("out/kat.", KnownNames, pieces, 1000, 2);
        plan.memory = memory;
        const auto expected = BuildSet(plan, pieces, 4096);
        for (const int failAt : {1, 2, 3}) {
            RecoveryBuilder builder(plan);
            for (std::size_t p = 0; p < pieces.size(); ++p) {
                const auto n = static_cast<std::int64_t>(p + 1);
                builder.pieceBytes(n, 0, pieces[p].data(), pieces[p].size());
                builder.pieceDone(n, static_cast<std::int64_t>(pieces[p].size()));
            }
            FailingOnce output(pieces, failAt);
            EXPECT_THROW(builder.finish(output), divaro::RunError);
            builder.finish(output);
            EXPECT_EQ(output.files, expected) << "memory " << memory << ", write " << failAt << " failing";
        }
    }
}

// A set the memory holds whole is built once: finishing again after a failed write,
// of the set or of a join file after it, reads no piece and writes the same set.
TEST(Builds, ASetHeldWholeIsWrittenAgainWithoutReadingAPiece)
{
    struct Counting : MemoryOutput {
        int failAt;  // 0: none fails
        int writes = 0;
        int reads = 0;
        Counting(const std::vector<std::string>& pieces, int at) : MemoryOutput(pieces), failAt(at) {}
        void readPiece(std::int64_t n, std::int64_t offset, char* buffer, std::size_t count) override
        {
            ++reads;
            MemoryOutput::readPiece(n, offset, buffer, count);
        }
        void write(std::int64_t position, const char* data, std::size_t count) override
        {
            if (++writes == failAt)
                throw divaro::RunError(divaro::err::DiskFull);
            MemoryOutput::write(position, data, count);
        }
    };
    const auto pieces = KnownPieces();
    const RecoveryPlan plan = PlanFor("out/kat.", KnownNames, pieces, 1000, 2);
    const auto expected = BuildSet(plan, pieces, 4096);
    // The index, the first volume's slice, the second volume's head; then every write of
    // the set made, and a later join file failing.
    for (const int failAt : {1, 2, 6, 0}) {
        RecoveryBuilder builder(plan);
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            const auto n = static_cast<std::int64_t>(p + 1);
            builder.pieceBytes(n, 0, pieces[p].data(), pieces[p].size());
            builder.pieceDone(n, static_cast<std::int64_t>(pieces[p].size()));
        }
        ASSERT_EQ(builder.readPasses(), 0);
        Counting output(pieces, failAt);
        if (failAt != 0)
            EXPECT_THROW(builder.finish(output), divaro::RunError);
        else
            builder.finish(output);
        builder.finish(output);
        EXPECT_EQ(output.files, expected) << "write " << failAt << " failing";
        EXPECT_EQ(output.reads, 0) << "write " << failAt << " failing";
    }
}

TEST(Field, RegionsOfAnyAlignmentAgreeWithWordProducts)
{
    const Gf16& gf = Gf16::field();
    std::string source = EveryByte(1000);
    for (const std::size_t shift : {0, 1, 2, 6}) {
        // The filling is not zero so that the test can tell adding, which is XOR in this field,
        // from overwriting.
        std::vector<unsigned char> target(1100, 0x5a);
        gf.multiplyAdd(0x1234, source.data() + 2, target.data() + shift, 512);
        for (std::size_t w = 0; w < 256; ++w) {
            const auto* s = reinterpret_cast<const unsigned char*>(source.data() + 2 + 2 * w);
            // Words are little-endian whatever the address: the bytes 01 02 are the word 0x0201.
            // The expected product is built byte by byte, so the check itself needs no alignment.
            const std::uint16_t product = gf.multiply(0x1234, static_cast<std::uint16_t>(s[0] | s[1] << 8));
            ASSERT_EQ(target[shift + 2 * w], (0x5a ^ product) & 0xff) << shift << " " << w;
            ASSERT_EQ(target[shift + 2 * w + 1], 0x5a ^ (product >> 8)) << shift << " " << w;
        }
    }
}

TEST(ReferenceTool, VerifiesTheSetAndRepairsALostPiece)
{
    TempFolder folder;
    const auto pieces = KnownPieces();
    for (std::size_t p = 0; p < pieces.size(); ++p)
        WriteFile(folder / KnownNames[p], pieces[p]);
    // The plan's base contains the folder, so the paths that come back can be written to as they
    // are.
    const auto files = BuildSet(PlanFor(folder / "kat.", KnownNames, pieces, 1000, 2), pieces, 4096);
    for (const auto& [path, bytes] : files)
        WriteFile(path, bytes);
    ASSERT_EQ(RunShell("cd " + Quoted(folder.path) + " && par2 verify -q -t1 kat.par2 >/dev/null"), 0);
    // One piece gone and one overwritten cost a slice each, which is all that the two recovery
    // slices can replace.
    std::filesystem::remove(folder / "kat.002");
    WriteFile(folder / "kat.003", "damaged");
    ASSERT_EQ(RunShell("cd " + Quoted(folder.path) + " && par2 repair -q -t1 kat.par2 >/dev/null"), 0);
    EXPECT_EQ(ReadFile(folder / "kat.002"), pieces[1]);
    EXPECT_EQ(ReadFile(folder / "kat.003"), pieces[2]);
}

}  // namespace
