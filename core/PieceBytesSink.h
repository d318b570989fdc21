#pragma once
// Something that needs every byte of every piece once more after it is written
// (the recovery data, for one), fed by the one read-back pass that hashes the pieces.

#include <cstddef>
#include <cstdint>

namespace divaro {

// Bytes [offset, offset + count) of piece n.
struct PieceRange {
    std::int64_t n = 0;
    std::int64_t offset = 0;
    const char* data = nullptr;
    std::size_t count = 0;
};

class PieceBytesSink {
public:
    virtual ~PieceBytesSink() = default;
    // Bytes [offset, offset + count) of piece n (1-based), exactly as written. The calls
    // for one piece come in offset order and never two at once; calls for different
    // pieces may come from different threads at the same time.
    virtual void pieceBytes(std::int64_t n, std::int64_t offset, const char* data, std::size_t count) = 0;
    // The next range of each of several pieces at once, one range a piece, as above.
    virtual void piecesBytes(const PieceRange* ranges, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            pieceBytes(ranges[i].n, ranges[i].offset, ranges[i].data, ranges[i].count);
    }
    // Piece n is complete at `length` bytes; no more bytes of it follow.
    virtual void pieceDone(std::int64_t n, std::int64_t length) = 0;
};

}  // namespace divaro
