// GF(2^16) multiply-add throughput on one core, and what the recovery data costs
// per recovery block of a 1 GiB split into floppy pieces (in memory, no disk).

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/recovery/Gf16.h"
#include "core/recovery/RecoveryBuilder.h"

using namespace divaro::recovery;
using Clock = std::chrono::steady_clock;

namespace {

// Uses the steady clock, so setting the system time during a run does not distort a result.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// MB/s of target ^= c * source over regions of `bytes`, repeated to about `total` bytes.
double Throughput(std::size_t bytes, std::size_t total)
{
    std::vector<unsigned char> source(bytes + 64), target(bytes + 64);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<unsigned char>(i * 7);
    const Gf16& gf = Gf16::field();
    // At least one round runs even when total is smaller than a region. With 4 GiB in 64 KiB
    // regions it is 65536 rounds.
    const std::size_t rounds = std::max<std::size_t>(1, total / bytes);
    const auto began = Clock::now();
    // The factor changes each round and wraps at 16 bits, so 65536 rounds use every factor once,
    // zero included. The target is not cleared between rounds.
    for (std::size_t r = 0; r < rounds; ++r)
        gf.multiplyAdd(static_cast<std::uint16_t>(0x1234 + r), source.data(), target.data(), bytes);
    // Counts the bytes really processed, not total, in units of 1,000,000: 4294967296 bytes in 2
    // seconds give about 2147 MB/s.
    return static_cast<double>(rounds * bytes) / Seconds(began) / 1e6;
}

// Lets the builder finish without touching a disk, so the times hold computation only. readPiece
// leaves the caller's buffer as it was.
struct NoOutput : RecoveryOutput {
    void readPiece(std::int64_t, std::int64_t, char*, std::size_t) override {}
    void create(const std::string&) override {}
    void write(std::int64_t, const char*, std::size_t) override {}
    void close() override {}
};

// Seconds to feed `pieces` floppy pieces to a builder of `slices` recovery slices, one
// piece after the other or, as the read-back hands them over, 16 side by side in 64 KiB ranges.
double Build(std::int64_t pieces, std::int64_t slices, bool sideBySide = false)
{
    // The slice size equals the piece length, so each piece fills exactly one slice.
    constexpr std::int64_t Floppy = 1457664;
    RecoveryPlan plan;
    plan.base = "bench.";
    plan.sliceSize = Floppy;
    plan.recoveryCount = slices;
    std::vector<char> piece(static_cast<std::size_t>(Floppy));
    for (std::int64_t n = 1; n <= pieces; ++n) {
        plan.names.push_back("bench." + std::to_string(n));
        plan.lengths.push_back(Floppy);
        // The head is the MD5 of the piece's first 16384 bytes, so this fill must match the one
        // used when feeding: byte n modulo 256, which makes piece 257 look like piece 1. names,
        // lengths and heads stay parallel, with piece n at index n - 1.
        std::memset(piece.data(), static_cast<int>(n), 16384);
        plan.heads.push_back(Md5Of(std::string_view(piece.data(), 16384)));
    }
    // The plan is moved from here and not used again. The clock starts after this, so working out
    // the heads is not timed, while filling the pieces below is.
    RecoveryBuilder builder(std::move(plan));
    const auto began = Clock::now();
    if (sideBySide) {
        constexpr std::int64_t Lanes = 16;
        constexpr std::size_t Range = 64 * 1024;
        std::vector<char> set(piece.size() * Lanes);
        for (std::int64_t first = 1; first <= pieces; first += Lanes) {
            // The last group may be short: 737 pieces make 46 groups of 16 and one group holding
            // piece 737 alone.
            const std::int64_t count = std::min(Lanes, pieces - first + 1);
            for (std::int64_t l = 0; l < count; ++l)
                std::memset(set.data() + static_cast<std::size_t>(l) * piece.size(),
                            static_cast<int>(first + l), piece.size());
            // Each call hands over the same range of every piece in the group. A piece takes 23
            // calls, 22 full ranges and a last one of 15872 bytes, and is reported done only after
            // all of them.
            for (std::size_t at = 0; at < piece.size(); at += Range) {
                std::vector<divaro::PieceRange> ranges;
                for (std::int64_t l = 0; l < count; ++l)
                    ranges.push_back({first + l, static_cast<std::int64_t>(at),
                                      set.data() + static_cast<std::size_t>(l) * piece.size() + at,
                                      std::min(Range, piece.size() - at)});
                builder.piecesBytes(ranges.data(), ranges.size());
            }
            for (std::int64_t l = 0; l < count; ++l)
                builder.pieceDone(first + l, Floppy);
        }
        NoOutput output;
        builder.finish(output);
        return Seconds(began);
    }
    constexpr std::size_t Block = 256 * 1024;
    for (std::int64_t n = 1; n <= pieces; ++n) {
        std::memset(piece.data(), static_cast<int>(n), piece.size());
        // Offsets rise from 0 without gaps: five blocks of 256 KiB, then one of 146944 bytes.
        for (std::size_t at = 0; at < piece.size(); at += Block)
            builder.pieceBytes(n, static_cast<std::int64_t>(at), piece.data() + at, std::min(Block, piece.size() - at));
        builder.pieceDone(n, Floppy);
    }
    NoOutput output;
    builder.finish(output);
    return Seconds(began);
}

}  // namespace

int main()
{
    std::printf("GF(2^16) multiply-add, one core:\n");
    for (const std::size_t bytes : {std::size_t{64} * 1024, std::size_t{256} * 1024, std::size_t{64} * 1024 * 1024})
        std::printf("  regions of %8zu KiB: %8.0f MB/s\n", bytes / 1024, Throughput(bytes, std::size_t{4} << 30));
    // 1 GiB divided by 1457664 is about 736.6, rounded up to whole pieces.
    const std::int64_t pieces = 737;  // 1 GiB in floppy pieces
    const double none = Build(pieces, 1) ;
    const double two = Build(pieces, 2);
    const double four = Build(pieces, 4);
    std::printf("Recovery data of 737 floppy pieces (1 GiB) in memory, MD5 and CRC-32 included:\n");
    // From one block to four is three more, hence the division: 3.0 s and 4.5 s would give 0.50 s
    // for each.
    std::printf("  1 block: %.2f s, 2 blocks: %.2f s, 4 blocks: %.2f s; each block more: %.2f s\n", none, two, four,
                (four - none) / 3);
    // The compiler may run these two builds in either order; each takes its own time, so the
    // figures still land in the right places.
    std::printf("  the same, pieces 16 side by side: 1 block: %.2f s, 4 blocks: %.2f s\n",
                Build(pieces, 1, true), Build(pieces, 4, true));
    {
        // MD5 of 1 GiB: one digest, and 16 side by side.
        std::vector<unsigned char> bytes(16 * 64 * 1024);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 131 + i / 997);
        Md5Digest one;
        auto began = Clock::now();
        // The buffer is 1 MiB, so 1024 passes make the 1 GiB.
        for (std::size_t done = 0; done < (std::size_t{1} << 30); done += bytes.size())
            one.add(bytes.data(), bytes.size());
        const double alone = Seconds(began);
        // Sized before the loop takes addresses of its elements; growing it afterwards would leave
        // lanes dangling.
        std::vector<Md5Digest> digests(16);
        std::vector<Md5Digest*> lanes;
        std::vector<const unsigned char*> data;
        for (std::size_t l = 0; l < 16; ++l) {
            lanes.push_back(&digests[l]);
            data.push_back(bytes.data() + l * 64 * 1024);
        }
        began = Clock::now();
        // One call covers 1024 MD5 blocks of 64 bytes for each of 16 lanes, which is 64 KiB a lane
        // and the whole 1 MiB buffer. Both loops therefore digest the same number of bytes and
        // their times compare directly.
        for (std::size_t done = 0; done < (std::size_t{1} << 30); done += bytes.size())
            Md5Digest::addBlocks(lanes.data(), data.data(), 16, 1024);
        std::printf("MD5, one core: %.2f CPU-s per GiB one digest at a time, %.2f with 16 side by side\n",
                    alone, Seconds(began));
    }
    return 0;
}
