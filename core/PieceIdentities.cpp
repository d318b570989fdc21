/*
 * Remembers which file each piece was written as and later finds the first piece whose name leads
 * elsewhere. record() appends to three compact lists, and firstChanged() replays them from the
 * start, since an inode is known only as the sum of the differences before it. Numbers must follow
 * one another without gaps, because only the first number and the count are kept.
 */
#include "PieceIdentities.h"

namespace divaro {

namespace {

std::uint16_t Fingerprint(std::int64_t changed)
{
    const auto t = static_cast<std::uint64_t>(changed);
    // Folds all 64 bits into 16, so a change in any single bit shows, though two different times
    // can still share a value.
    return static_cast<std::uint16_t>((t ^ (t >> 16) ^ (t >> 32) ^ (t >> 48)) & 0xFFFF);
}

}  // namespace

void PieceIdentities::record(std::int64_t number, const OpenFileState& written)
{
    const FileId& id = written.id;
    stamps_.push_back(Fingerprint(written.changed));
    if (count_ == 0)
        first_ = number;
    ++count_;
    // A new run starts only when the device changes; pieces on one device share one entry.
    if (devices_.empty() || devices_.back().device != id.device)
        devices_.push_back({number, id.device});
    // Two's complement difference, zigzag coded so that small steps either way stay short.
    const std::uint64_t difference = id.inode - lastInode_;
    // The sign moves to the lowest bit: +3 becomes 6 and -3 becomes 5. Then 7 bits go into each
    // byte, lowest first, with the high bit set while more follow: 300 is stored as AC 02.
    std::uint64_t coded = (difference << 1) ^ (static_cast<std::int64_t>(difference) < 0 ? ~0ull : 0ull);
    lastInode_ = id.inode;
    while (coded >= 0x80) {
        inodes_.push_back(static_cast<std::uint8_t>(coded | 0x80));
        coded >>= 7;
    }
    inodes_.push_back(static_cast<std::uint8_t>(coded));
}

void PieceIdentities::clear()
{
    first_ = 0;
    count_ = 0;
    lastInode_ = 0;
    devices_.clear();
    inodes_.clear();
    stamps_.clear();
}

std::int64_t PieceIdentities::firstChanged(Platform& platform,
                                           const std::function<std::string(std::int64_t)>& name,
                                           const std::function<std::int64_t(std::int64_t)>& length) const
{
    std::uint64_t inode = 0;
    std::size_t at = 0;
    std::size_t run = 0;
    for (std::int64_t n = first_; n < first_ + count_; ++n) {
        std::uint64_t coded = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t byte = inodes_[at++];
            coded |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if (byte < 0x80)
                break;
        }
        // Undoes the zigzag: 5 gives 2 with all bits inverted, which is -3, added with wraparound.
        inode += (coded >> 1) ^ (0 - (coded & 1));
        // Moves on once the next run begins at or before n, so run is the device piece n was
        // recorded on.
        while (run + 1 < devices_.size() && devices_[run + 1].first <= n)
            ++run;
        const std::optional<OpenFileState> now = platform.paths().entryState(name(n));
        if (!now || now->id != FileId{devices_[run].device, inode} || now->length != length(n) ||
            Fingerprint(now->changed) != stamps_[static_cast<std::size_t>(n - first_)])
            return n;
    }
    return 0;
}

}  // namespace divaro
