#pragma once
// Builds the recovery set of a split from the bytes of its pieces: checksums per
// piece and the recovery slices, fed by the read-back pass (several threads at once),
// then finished with more read passes when the slices do not fit in memory at once.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Md5.h"
#include "Par2Format.h"
#include "core/PieceBytesSink.h"

namespace divaro::recovery {

constexpr std::size_t RecoveryMemory = 256 * 1024 * 1024;

struct RecoveryPlan {
    std::string base;                  // the output base, ending in "."
    std::vector<std::string> names;    // each piece's file name, as the set records it
    std::vector<std::int64_t> lengths; // each piece's length
    std::vector<Md5> heads;            // MD5 of each piece's first 16 KiB, read from the source
    std::int64_t sliceSize = 0;
    std::int64_t recoveryCount = 0;    // recovery slices, one volume each
    std::size_t memory = RecoveryMemory;
};

// Where the extra passes read and the files are written. Positions are 0-based.
class RecoveryOutput {
public:
    virtual ~RecoveryOutput() = default;
    // Exactly count bytes of piece n (1-based) from offset.
    virtual void readPiece(std::int64_t n, std::int64_t offset, char* buffer, std::size_t count) = 0;
    virtual void create(const std::string& path) = 0;  // replaces a file of that name
    virtual void write(std::int64_t position, const char* data, std::size_t count) = 0;
    virtual void close() = 0;
};

// The file names of a set of `count` recovery slices: the index, then the volumes.
std::vector<std::string> RecoveryFileNames(const std::string& base, std::int64_t count);
// The largest number of pieces a recovery set holds.
constexpr std::int64_t MostRecoveryPieces = 32768;

class RecoveryBuilder : public PieceBytesSink {
public:
    // Throws Refused when the plan cannot be a recovery set.
    explicit RecoveryBuilder(RecoveryPlan plan);
    ~RecoveryBuilder() override;

    void pieceBytes(std::int64_t n, std::int64_t offset, const char* data, std::size_t count) override;
    void piecesBytes(const PieceRange* ranges, std::size_t count) override;
    void pieceDone(std::int64_t n, std::int64_t length) override;

    // Once every piece is done: the remaining slices through more passes, then the files.
    // Throws what the output throws; may be called again after a failure.
    void finish(RecoveryOutput& output);
    // The same in two steps, so the volumes may go elsewhere than the index.
    void writeIndex(RecoveryOutput& output);
    void writeVolumes(RecoveryOutput& output);

    std::int64_t readPasses() const;  // the passes after the first one
    std::size_t bufferBytes() const { return static_cast<std::size_t>(group_) * window_; }

private:
    struct PieceState;
    // Piece n's state, ready for bytes [offset, offset + count).
    PieceState& stateFor(std::int64_t n, std::int64_t offset, std::size_t count);
    // The head's MD5, the CRC and the recovery buffers, all but the whole piece's MD5.
    void addBeyondWhole(std::size_t p, PieceState& state, std::int64_t offset, const char* data,
                        std::size_t count);
    // Adds bytes [offset, offset + count) of slice i to the recovery buffers, window w0.
    void addToBuffers(std::size_t i, std::int64_t offset, const unsigned char* data, std::size_t count,
                      bool locked);
    // Packet hashes of `count` volumes from exponent `first`, their heads added.
    void startHashes(std::int64_t first, std::int64_t count);
    // The first group's hashes of the first window, built by the read-back pass.
    void hashKept();
    void writeGroup(RecoveryOutput& output, std::int64_t firstExponent, std::int64_t window);
    std::string criticalPackets() const;

    RecoveryPlan plan_;
    std::vector<std::size_t> order_;      // piece index of each slice
    std::vector<std::size_t> sliceOf_;    // slice of each piece index
    std::vector<SourceFile> files_;       // by piece index
    std::vector<SliceSum> sums_;          // by piece index
    Md5 setId_{};
    std::int64_t group_ = 0;   // exponents built at once
    std::int64_t window_ = 0;  // bytes of each slice built at once
    std::vector<std::unique_ptr<unsigned char[], void (*)(void*)>> buffers_;
    std::vector<std::mutex> stripes_;
    std::vector<std::unique_ptr<PieceState>> pieces_;
    std::vector<Md5Digest> packetHashes_;
    std::string critical_;
    // The buffers hold group 0, window 0 from the read-back pass; when that is the
    // whole set they keep it for another attempt.
    bool firstPassKept_ = true;
    bool prehashed_ = false;     // packetHashes_ hold group 0's window 0 (hashKept)
    std::vector<Md5> volumeHashes_;  // the packet hash of each volume of the group written
    bool hashed_ = false;            // volumeHashes_ are those of the set held whole
};

}  // namespace divaro::recovery
