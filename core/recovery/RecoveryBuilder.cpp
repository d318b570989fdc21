/*
 * Builds a PAR 2.0 recovery set in which each piece is one slice. As the pieces' bytes come in,
 * they are hashed and, for the first group of exponents and the first window of the slice,
 * multiplied into the recovery buffers. pieceDone closes each piece's checksums; finish then
 * writes the index, followed by one volume per recovery slice. What the buffers could not hold is
 * built in writeVolumes by reading the pieces again. The buffers are shared under stripe locks,
 * whereas a piece's own state has no lock, so calls for the same piece must not overlap.
 */
#include "RecoveryBuilder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "Gf16.h"
#include "core/Messages.h"
#include "core/Refused.h"
#include "platform/RunError.h"

namespace divaro::recovery {

namespace {

// One lock covers this many bytes of offset across all buffers, so threads at different offsets
// can add at the same time.
constexpr std::size_t StripeBytes = 1024 * 1024;
// Bytes read from a piece at a time in the later passes; being even, it never splits a 16-bit word
// between two reads.
constexpr std::size_t PassBlock = 1024 * 1024;
constexpr std::size_t BufferAlignment = 64;

std::unique_ptr<unsigned char[], void (*)(void*)> ZeroedBuffer(std::size_t bytes)
{
    // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes become 128.
    const std::size_t rounded = (bytes + BufferAlignment - 1) / BufferAlignment * BufferAlignment;
    void* memory = std::aligned_alloc(BufferAlignment, std::max<std::size_t>(rounded, BufferAlignment));
    if (!memory)
        throw RunError(err::OutOfMemory);
    // The buffers collect sums by XOR, so they have to start at zero.
    std::memset(memory, 0, rounded);
    return {static_cast<unsigned char*>(memory), std::free};
}

}  // namespace

// What the read-back pass has seen of one piece.
struct RecoveryBuilder::PieceState {
    // First gives the MD5 of the whole file, then goes on over the zero padding to give that of
    // the slice.
    Md5Digest whole;
    Md5Digest head;
    std::uint32_t crc = 0;
    std::int64_t seen = 0;       // bytes hashed so far
    std::int64_t added = 0;      // bytes added to the recovery buffers (a second read skips them)
    // Recovery arithmetic works on 16-bit words, so a range ending on an odd byte leaves half a
    // word behind.
    int carry = -1;              // a byte of an odd offset waiting for its pair
    std::vector<std::uint16_t> factors;  // c^e for the exponents of group 0
    bool done = false;
};

std::vector<std::string> RecoveryFileNames(const std::string& base, std::int64_t count)
{
    // The index comes first, then one volume for each exponent from 0 to count - 1.
    std::vector<std::string> names{IndexFileName(base)};
    for (std::int64_t e = 0; e < count; ++e)
        names.push_back(VolumeFileName(base, e, 1, count, 1));
    return names;
}

RecoveryBuilder::RecoveryBuilder(RecoveryPlan plan) : plan_(std::move(plan))
{
    const std::size_t count = plan_.names.size();
    if (count == 0 || static_cast<std::int64_t>(count) > MostRecoveryPieces || plan_.lengths.size() != count ||
        plan_.heads.size() != count)
        throw Refused(Tr("RecoveryBuilder", "a recovery set holds 1 to 32768 pieces"));
    if (plan_.recoveryCount < 1 || plan_.recoveryCount > MostRecoverySlices)
        throw Refused(Tr("RecoveryBuilder", "1 to 65535 recovery slices"));
    // The format asks for a multiple of 4, which also makes every slice a whole number of 16-bit
    // words.
    if (plan_.sliceSize <= 0 || plan_.sliceSize % 4)
        throw Refused(Tr("RecoveryBuilder", "the slice size is a positive multiple of 4"));
    for (const std::int64_t length : plan_.lengths)
        if (length > plan_.sliceSize)
            throw Refused(Tr("RecoveryBuilder", "one slice per piece"));

    files_.resize(count);
    sums_.resize(count);
    for (std::size_t p = 0; p < count; ++p) {
        files_[p].name = plan_.names[p];
        files_[p].length = plan_.lengths[p];
        files_[p].head = plan_.heads[p];
        // The ID needs the hash of the first 16 KiB, the length and the name, so the plan must
        // bring all three before any piece is read back.
        files_[p].id = FileIdOf(plan_.heads[p], plan_.lengths[p], plan_.names[p]);
    }
    // order_ lists the pieces by file ID and sliceOf_ is its inverse. If three pieces sort as 2,
    // 0, 1, order_ is {2, 0, 1} and sliceOf_ is {1, 2, 0}.
    order_.resize(count);
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    std::sort(order_.begin(), order_.end(),
              [&](std::size_t a, std::size_t b) { return IdLess(files_[a].id, files_[b].id); });
    sliceOf_.resize(count);
    std::vector<Md5> ids;
    for (std::size_t i = 0; i < count; ++i) {
        sliceOf_[order_[i]] = i;
        ids.push_back(files_[order_[i]].id);
    }
    // The set ID is the MD5 of the main packet's body, so it depends on the slice size and on the
    // sorted order of the IDs.
    setId_ = Md5Of(MainBody(plan_.sliceSize, ids));

    // As many whole slices as fit; one slice in windows when not even that does.
    const auto slice = static_cast<std::size_t>(plan_.sliceSize);
    const std::size_t memory = std::max<std::size_t>(plan_.memory, BufferAlignment);
    // With 10 MiB of memory, 3 MiB slices and 5 recovery slices, group_ is 3 and window_ a whole
    // slice. With 1 MiB, group_ is 1 and a slice is built in three windows of 1 MiB.
    group_ = std::clamp<std::int64_t>(static_cast<std::int64_t>(memory / slice), 1, plan_.recoveryCount);
    // Either the whole slice or a multiple of 64, so a window boundary never cuts a 16-bit word.
    window_ = static_cast<std::int64_t>(std::min(slice, memory / BufferAlignment * BufferAlignment));
    for (std::int64_t e = 0; e < group_; ++e)
        buffers_.push_back(ZeroedBuffer(static_cast<std::size_t>(window_)));
    // One mutex per started MiB of window; the vector is made at its final size because mutexes
    // cannot be moved.
    stripes_ = std::vector<std::mutex>((static_cast<std::size_t>(window_) + StripeBytes - 1) / StripeBytes);
    pieces_.resize(count);
}

RecoveryBuilder::~RecoveryBuilder() = default;

std::int64_t RecoveryBuilder::readPasses() const
{
    // Each group needs one pass per window, less the first pass, which is fed by pieceBytes. Five
    // slices in groups of 3, each held whole, make 2 * 1 - 1 = 1 extra pass.
    const std::int64_t groups = (plan_.recoveryCount + group_ - 1) / group_;
    const std::int64_t windows = (plan_.sliceSize + window_ - 1) / window_;
    return groups * windows - 1;
}

// Adds factor times data to each buffer of the first group; bytes past the first window are cut
// off. The sum is an XOR, so pieces may arrive in any order. Offset and count must be even.
void RecoveryBuilder::addToBuffers(std::size_t p, std::int64_t offset, const unsigned char* data,
                                   std::size_t count, bool locked)
{
    const Gf16& gf = Gf16::field();
    const std::vector<std::uint16_t>& factors = pieces_[p]->factors;
    const std::int64_t end = std::min<std::int64_t>(offset + static_cast<std::int64_t>(count), window_);
    while (offset < end) {
        const std::size_t stripe = static_cast<std::size_t>(offset) / StripeBytes;
        // Cuts the range at the stripe's end: 2000 bytes at offset 1048000 go as 576 under stripe
        // 0 and 1424 under stripe 1.
        const std::int64_t stop = std::min<std::int64_t>(end, static_cast<std::int64_t>((stripe + 1) * StripeBytes));
        const auto bytes = static_cast<std::size_t>(stop - offset);
        std::unique_lock lock(stripes_[stripe], std::defer_lock);
        if (locked)
            lock.lock();
        for (std::int64_t e = 0; e < group_; ++e)
            gf.multiplyAdd(factors[static_cast<std::size_t>(e)], data, buffers_[static_cast<std::size_t>(e)].get() + offset,
                           bytes);
        data += bytes;
        offset = stop;
    }
}

// Finds or creates the state of piece n, counted from 1, and checks that the range continues where
// the last one ended and stays within the planned length.
RecoveryBuilder::PieceState& RecoveryBuilder::stateFor(std::int64_t n, std::int64_t offset, std::size_t count)
{
    // An n of 0 wraps to a huge index and is caught by the check below.
    const auto p = static_cast<std::size_t>(n - 1);
    if (p >= pieces_.size())
        throw RunError(err::Internal);
    auto& state = pieces_[p];
    if (!state) {
        state = std::make_unique<PieceState>();
        const std::uint16_t constant = SliceConstant(static_cast<std::int64_t>(sliceOf_[p]));
        // Exponent 0 gives factor 1 for all pieces, so the first recovery slice is their plain
        // XOR; each further factor is the one before times the constant.
        std::uint16_t factor = 1;
        for (std::int64_t e = 0; e < group_; ++e) {
            state->factors.push_back(factor);
            factor = Gf16::field().multiply(factor, constant);
        }
    }
    // added and carry are left alone, because the bytes already in the buffers stay there.
    if (offset == 0 && state->seen > 0) {  // read again after a failure: the checksums start over
        state->whole = Md5Digest();
        state->head = Md5Digest();
        state->crc = 0;
        state->seen = 0;
        state->done = false;
    }
    if (offset != state->seen || offset + static_cast<std::int64_t>(count) > plan_.lengths[p])
        throw RunError(err::Internal);
    return *state;
}

void RecoveryBuilder::pieceBytes(std::int64_t n, std::int64_t offset, const char* data, std::size_t count)
{
    PieceState& state = stateFor(n, offset, count);
    state.whole.add(data, count);
    addBeyondWhole(static_cast<std::size_t>(n - 1), state, offset, data, count);
}

// Does for several pieces what pieceBytes does for one, with their MD5s computed together. Within
// a batch of 16 the ranges must belong to different pieces, since seen moves on only in the second
// loop.
void RecoveryBuilder::piecesBytes(const PieceRange* ranges, std::size_t count)
{
    constexpr std::size_t Most = 16;
    for (; count > Most; ranges += Most, count -= Most)
        piecesBytes(ranges, Most);
    // The whole pieces' MD5s side by side over the blocks all of them have, the rest one by one.
    PieceState* states[Most] = {};
    Md5Digest* lanes[Most] = {};
    const unsigned char* data[Most] = {};
    std::size_t laneCount = 0;
    std::size_t blocks = SIZE_MAX;
    for (std::size_t i = 0; i < count; ++i) {
        states[i] = &stateFor(ranges[i].n, ranges[i].offset, ranges[i].count);
        if (states[i]->whole.wholeBlocks() && ranges[i].count >= 64) {
            lanes[laneCount] = &states[i]->whole;
            data[laneCount++] = reinterpret_cast<const unsigned char*>(ranges[i].data);
            // The shortest lane sets the common length: ranges of 200, 640 and 130 bytes hold 3,
            // 10 and 2 blocks, so 128 bytes of each go side by side.
            blocks = std::min(blocks, ranges[i].count / 64);
        }
    }
    // Without lanes, blocks still holds its starting value of SIZE_MAX.
    if (laneCount == 0)
        blocks = 0;
    Md5Digest::addBlocks(lanes, data, laneCount, blocks);
    for (std::size_t i = 0, lane = 0; i < count; ++i) {
        const PieceRange& range = ranges[i];
        // Lanes were filled in the order of the ranges, so one cursor is enough to tell which
        // ranges had a lane.
        const bool inLanes = lane < laneCount && lanes[lane] == &states[i]->whole;
        const std::size_t skip = inLanes ? blocks * 64 : 0;
        lane += inLanes ? 1 : 0;
        // Adds what the lanes did not cover, which is the whole range for a piece that had no
        // lane.
        states[i]->whole.add(range.data + skip, range.count - skip);
        addBeyondWhole(static_cast<std::size_t>(range.n - 1), *states[i], range.offset, range.data,
                       range.count);
    }
}

// Everything but the whole-file MD5, which the callers have already fed: the head's MD5, the CRC
// and the recovery buffers.
void RecoveryBuilder::addBeyondWhole(std::size_t p, PieceState& state, std::int64_t offset, const char* data,
                                     std::size_t count)
{
    // Stops at 16 KiB even inside a range: with 16000 bytes seen, 384 more are taken.
    if (state.seen < HeadBytes)
        state.head.add(data, static_cast<std::size_t>(std::min<std::int64_t>(HeadBytes - state.seen, count)));
    state.crc = Crc32(state.crc, data, count);
    state.seen += static_cast<std::int64_t>(count);

    // Bytes not added yet, in whole words; an odd byte waits for the next call or the end.
    auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::int64_t at = offset;
    // Adding the same bytes twice would cancel them out, as XOR does. With 100 bytes added, a
    // range of 80 at offset 60 skips 40 and adds the other 40 from offset 100.
    if (at < state.added) {
        const std::int64_t skip = std::min<std::int64_t>(state.added - at, count);
        bytes += skip;
        count -= static_cast<std::size_t>(skip);
        at += skip;
    }
    // Bytes beyond the first window are hashed here, but they reach the recovery data in a later
    // pass.
    if (count == 0 || at >= window_)
        return;
    // Ranges of 5 and 3 bytes show the pairing: the first adds 4 bytes and keeps byte 4; the
    // second adds bytes 4 and 5 as a word at offset 4, then the last two at offset 6.
    if (state.carry >= 0) {
        const unsigned char word[2] = {static_cast<unsigned char>(state.carry), bytes[0]};
        addToBuffers(p, at - 1, word, 2, true);
        state.carry = -1;
        ++bytes;
        --count;
        ++at;
    }
    const std::size_t even = count & ~std::size_t{1};
    if (even)
        addToBuffers(p, at, bytes, even, true);
    if (count & 1)
        state.carry = bytes[even];
    // Includes a byte still waiting in carry, which is why its word starts at added - 1.
    state.added = at + static_cast<std::int64_t>(count);
}

// Ends a piece once all its bytes have come: completes the last word, checks the head against the
// plan and keeps the checksums for the critical packets. Empty pieces need this call too, as
// writeIndex asks for every piece to be done.
void RecoveryBuilder::pieceDone(std::int64_t n, std::int64_t length)
{
    const auto p = static_cast<std::size_t>(n - 1);
    if (p >= pieces_.size() || length != plan_.lengths[p] || (length > 0 && !pieces_[p]))
        throw RunError(err::Internal);
    if (!pieces_[p])  // an empty piece: no bytes came
        pieceBytes(n, 0, nullptr, 0);
    auto& state = *pieces_[p];
    if (state.seen != length)
        throw RunError(err::InputPastEnd);
    // The missing half of the last word is the first byte of the zero padding. The rest of the
    // padding needs no adding, since zero times any factor is zero.
    if (state.carry >= 0) {
        const unsigned char word[2] = {static_cast<unsigned char>(state.carry), 0};
        addToBuffers(p, state.added - 1, word, 2, true);
        state.carry = -1;
    }
    SourceFile& file = files_[p];
    // Finishes a copy, because the original goes on over the padding to give the slice's MD5.
    file.hash = state.whole.copy().finish();
    if (state.head.finish() != file.head)  // the piece is not what was read from the source
        throw RunError(err::DeviceIO);
    // The slice checksums cover the padded slice: a 700-byte piece in a slice of 1000 gets 300
    // zeros, while the file's hash above covers the 700 alone.
    const auto padding = static_cast<std::size_t>(plan_.sliceSize - length);
    state.whole.addZeros(padding);
    sums_[p] = {state.whole.finish(), Crc32Zeros(state.crc, padding)};
    state.done = true;
}

// The packets that describe the set: main, a description and slice sums per piece in file ID
// order, and creator. The index consists of them, and each volume repeats them after its recovery
// slice.
std::string RecoveryBuilder::criticalPackets() const
{
    std::vector<Md5> ids;
    for (const std::size_t p : order_)
        ids.push_back(files_[p].id);
    std::string packets = Packet(setId_, MainType, MainBody(plan_.sliceSize, ids));
    for (const std::size_t p : order_) {
        packets += Packet(setId_, FileDescType, FileDescBody(files_[p]));
        packets += Packet(setId_, SliceSumsType, SliceSumsBody(files_[p].id, {sums_[p]}));
    }
    packets += Packet(setId_, CreatorType, CreatorBody());
    return packets;
}

// Writes the whole set once all pieces are done. While the index is written, a thread hashes the
// buffers of the first pass; it touches packetHashes_ and prehashed_, which writeIndex does not
// use.
void RecoveryBuilder::finish(RecoveryOutput& output)
{
    // The packet hashes of what the read-back pass built, beside the index's writing.
    std::thread hashing;
    if (firstPassKept_ && !hashed_) {
        prehashed_ = false;
        try {
            // An exception leaving the thread's function would end the program, so it is caught
            // inside and prehashed_ simply stays false.
            hashing = std::thread([this] {
                try {
                    hashKept();
                } catch (...) {
                    // not prehashed: hashed again with the volumes
                }
            });
        } catch (const std::system_error&) {
            // hashed with the volumes
        }
    }
    try {
        writeIndex(output);
    } catch (...) {
        // Destroying a thread that is still joinable ends the program, so it is joined before the
        // error goes on.
        if (hashing.joinable())
            hashing.join();
        throw;
    }
    // The join must come before writeVolumes, which reads prehashed_ and the digests and may clear
    // the buffers.
    if (hashing.joinable())
        hashing.join();
    writeVolumes(output);
}

// Opens one digest for each recovery packet of the group and feeds it the fields that come before
// the data; the data must then be added in slice order.
void RecoveryBuilder::startHashes(std::int64_t first, std::int64_t count)
{
    packetHashes_.clear();
    for (std::int64_t e = 0; e < count; ++e) {
        packetHashes_.emplace_back();
        const std::string prefix = RecoveryHashPrefix(setId_, static_cast<std::uint32_t>(first + e));
        packetHashes_.back().add(prefix.data(), prefix.size());
    }
}

void RecoveryBuilder::hashKept()
{
    const std::int64_t count = std::min(group_, plan_.recoveryCount);
    // Covers the first window only; writeVolumes adds any further ones to the same digests.
    const std::int64_t width = std::min(window_, plan_.sliceSize);
    startHashes(0, count);
    for (std::int64_t e = 0; e < count; ++e) {
        const auto* data = reinterpret_cast<const char*>(buffers_[static_cast<std::size_t>(e)].get());
        packetHashes_[static_cast<std::size_t>(e)].add(data, static_cast<std::size_t>(width));
    }
    // Set last, so an exception on the way leaves it false and the digests are started afresh.
    prehashed_ = true;
}

void RecoveryBuilder::writeIndex(RecoveryOutput& output)
{
    // The packets need the hash and slice sums of every piece, which pieceDone fills in.
    for (const auto& state : pieces_)
        if (!state || !state->done)
            throw RunError(err::Internal);
    critical_ = criticalPackets();
    output.create(IndexFileName(plan_.base));
    output.write(0, critical_.data(), critical_.size());
    output.close();
}

void RecoveryBuilder::writeVolumes(RecoveryOutput& output)
{
    if (critical_.empty())
        throw RunError(err::Internal);  // the index comes first
    const Gf16& gf = Gf16::field();
    std::vector<char> block(PassBlock);
    // Goes group by group and, within a group, window by window: builds the buffers unless the
    // first pass already did, hashes them and writes them out.
    for (std::int64_t first = 0; first < plan_.recoveryCount; first += group_) {
        const std::int64_t count = std::min(group_, plan_.recoveryCount - first);
        const bool hashed = firstPassKept_ && hashed_;  // by an earlier attempt
        const bool prehashed = !hashed && first == 0 && firstPassKept_ && prehashed_;
        // The prehashed digests serve one attempt, because adding or finishing changes them.
        prehashed_ = false;
        if (!hashed && !prehashed)
            startHashes(first, count);
        for (std::int64_t window = 0; window < plan_.sliceSize; window += window_) {
            const std::int64_t width = std::min(window_, plan_.sliceSize - window);
            // Group 0, window 0 is what pieceBytes has already built, so it is used as it stands
            // while it is still kept.
            if (!(firstPassKept_ && first == 0 && window == 0)) {
                for (auto& buffer : buffers_)
                    std::memset(buffer.get(), 0, static_cast<std::size_t>(window_));
                for (std::size_t p = 0; p < files_.size(); ++p) {
                    // A piece that ends before this window makes the read loop below run zero
                    // times; its padding adds nothing.
                    const std::int64_t end = std::min(window + width, files_[p].length);
                    const std::uint16_t constant = SliceConstant(static_cast<std::int64_t>(sliceOf_[p]));
                    std::vector<std::uint16_t> factors;
                    // The first factor is the constant to the power first: a group starting at
                    // exponent 3 with two slices uses c^3 and c^4.
                    std::uint16_t factor = gf.power(constant, static_cast<std::uint32_t>(first));
                    for (std::int64_t e = 0; e < count; ++e) {
                        factors.push_back(factor);
                        factor = gf.multiply(factor, constant);
                    }
                    for (std::int64_t at = window; at < end;) {
                        const auto bytes = static_cast<std::size_t>(std::min<std::int64_t>(end - at, PassBlock));
                        output.readPiece(static_cast<std::int64_t>(p) + 1, at, block.data(), bytes);
                        // An odd count can occur only at a piece's end and is then below
                        // PassBlock, so block has room for the extra zero.
                        const std::size_t even = (bytes + 1) & ~std::size_t{1};
                        if (even > bytes)
                            block[bytes] = 0;  // the padding's first byte completes the last word
                        for (std::int64_t e = 0; e < count; ++e)
                            gf.multiplyAdd(factors[static_cast<std::size_t>(e)], block.data(),
                                           buffers_[static_cast<std::size_t>(e)].get() + (at - window), even);
                        at += static_cast<std::int64_t>(bytes);
                    }
                }
            }
            // Held whole, the set stays for another attempt; else the next pass overwrites it.
            if (readPasses() > 0)
                firstPassKept_ = false;
            // Hashes this window's data, unless an earlier attempt hashed the slices or the thread
            // in finish has done the first window.
            for (std::int64_t e = 0; e < count && !hashed && !(prehashed && window == 0); ++e) {
                const auto* data = reinterpret_cast<const char*>(buffers_[static_cast<std::size_t>(e)].get());
                packetHashes_[static_cast<std::size_t>(e)].add(data, static_cast<std::size_t>(width));
            }
            // After the last window the digests cover the whole slices and can be finished. The
            // hashes count for a later attempt only if the buffers they describe are kept as well.
            if (!hashed && window + width >= plan_.sliceSize) {
                volumeHashes_.clear();
                for (std::int64_t e = 0; e < count; ++e)
                    volumeHashes_.push_back(packetHashes_[static_cast<std::size_t>(e)].finish());
                hashed_ = firstPassKept_;
            }
            writeGroup(output, first, window);
        }
    }
}

// Writes one window of each slice in the group. More than one window occurs only with a group of
// one slice, so the output has a single volume open at a time.
void RecoveryBuilder::writeGroup(RecoveryOutput& output, std::int64_t first, std::int64_t window)
{
    const std::int64_t count = std::min(group_, plan_.recoveryCount - first);
    const std::int64_t width = std::min(window_, plan_.sliceSize - window);
    const bool last = window + width >= plan_.sliceSize;
    for (std::int64_t e = 0; e < count; ++e) {
        const std::int64_t exponent = first + e;
        // A volume of one slice is written whole; one built in windows stays open meanwhile.
        if (window == 0)
            output.create(VolumeFileName(plan_.base, exponent, 1, plan_.recoveryCount, 1));
        const auto* data = reinterpret_cast<const char*>(buffers_[static_cast<std::size_t>(e)].get());
        // Data goes after the 68 bytes of header and exponent: with windows of 1 MiB it lands at
        // 68, 1048644 and 2097220.
        output.write(static_cast<std::int64_t>(RecoveryHeadBytes) + window, data, static_cast<std::size_t>(width));
        // The header holds the MD5 of the complete slice, so it is written at offset 0 after the
        // last window; the critical packets follow the slice.
        if (last) {
            const Md5& hash = volumeHashes_[static_cast<std::size_t>(e)];
            const std::string head =
                RecoveryHead(setId_, static_cast<std::uint32_t>(exponent), hash, plan_.sliceSize);
            output.write(0, head.data(), head.size());
            output.write(static_cast<std::int64_t>(RecoveryHeadBytes) + plan_.sliceSize, critical_.data(),
                         critical_.size());
            output.close();
        }
    }
}

}  // namespace divaro::recovery
