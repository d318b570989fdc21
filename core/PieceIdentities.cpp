#include "PieceIdentities.h"

namespace divaro {

namespace {

// Tag byte: the inode step (zigzag) when below Escape, else Escape and the step as a
// varint; SameTime when the change time is the piece before's, else its step follows.
constexpr std::uint8_t Escape = 0x7F;
constexpr std::uint8_t SameTime = 0x80;

// Two's complement difference, zigzag coded so that small steps either way stay short.
std::uint64_t Zigzag(std::uint64_t now, std::uint64_t before)
{
    const std::uint64_t difference = now - before;
    return (difference << 1) ^ (static_cast<std::int64_t>(difference) < 0 ? ~0ull : 0ull);
}

std::uint64_t Unzigzag(std::uint64_t coded) { return (coded >> 1) ^ (0 - (coded & 1)); }

void PutVarint(std::deque<std::uint8_t>& to, std::uint64_t value)
{
    while (value >= 0x80) {
        to.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    to.push_back(static_cast<std::uint8_t>(value));
}

std::uint64_t GetVarint(std::deque<std::uint8_t>::const_iterator& at)
{
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t byte = *at++;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80)
            return value;
    }
}

}  // namespace

void PieceIdentities::record(std::int64_t number, const OpenFileState& written)
{
    const FileId& id = written.id;
    if (count_ == 0)
        first_ = number;
    ++count_;
    if (devices_.empty() || devices_.back().device != id.device)
        devices_.push_back({number, id.device});
    const std::uint64_t inodeStep = Zigzag(id.inode, lastInode_);
    const auto changed = static_cast<std::uint64_t>(written.changed);
    const bool sameTime = count_ > 1 && changed == lastChanged_;
    steps_.push_back(static_cast<std::uint8_t>((sameTime ? SameTime : 0) |
                                               (inodeStep < Escape ? inodeStep : Escape)));
    if (inodeStep >= Escape)
        PutVarint(steps_, inodeStep);
    if (!sameTime)
        PutVarint(steps_, Zigzag(changed, lastChanged_));
    lastInode_ = id.inode;
    lastChanged_ = changed;
}

void PieceIdentities::clear()
{
    first_ = 0;
    count_ = 0;
    lastInode_ = 0;
    lastChanged_ = 0;
    devices_.clear();
    steps_.clear();
    steps_.shrink_to_fit();
}

std::int64_t PieceIdentities::firstChanged(Platform& platform,
                                           const std::function<std::string(std::int64_t)>& name,
                                           const std::function<std::int64_t(std::int64_t)>& length) const
{
    std::uint64_t inode = 0;
    std::uint64_t changed = 0;
    auto at = steps_.cbegin();
    std::size_t run = 0;
    for (std::int64_t n = first_; n < first_ + count_; ++n) {
        const std::uint8_t tag = *at++;
        const std::uint8_t step = tag & Escape;
        inode += Unzigzag(step == Escape ? GetVarint(at) : step);
        if (!(tag & SameTime))
            changed += Unzigzag(GetVarint(at));
        while (run + 1 < devices_.size() && devices_[run + 1].first <= n)
            ++run;
        const std::optional<OpenFileState> now = platform.paths().entryState(name(n));
        if (!now || now->id != FileId{devices_[run].device, inode} || now->length != length(n) ||
            static_cast<std::uint64_t>(now->changed) != changed)
            return n;
    }
    return 0;
}

}  // namespace divaro
