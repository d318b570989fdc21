#include "PieceIdentities.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace divaro {

namespace {

// Tag byte: the inode step (zigzag) when below Escape, else Escape and the step as a
// varint; SameTime when the change time is the piece before's, else its step follows.
constexpr std::uint8_t Escape = 0x7F;
constexpr std::uint8_t SameTime = 0x80;

// From this many pieces the names are looked up by several threads, each taking
// every threads-th block of pieces; fewer are looked up in order on the caller.
constexpr std::int64_t SideBySideFrom = 8192;
constexpr std::int64_t BlockPieces = 512;
constexpr unsigned MostThreads = 8;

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

template <class Visit>
void PieceIdentities::decode(Visit&& visit) const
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
        if (!visit(n, FileId{devices_[run].device, inode}, changed))
            return;
    }
}

std::int64_t PieceIdentities::firstChanged(Platform& platform,
                                           const std::function<std::string(std::int64_t)>& name,
                                           const std::function<std::int64_t(std::int64_t)>& length) const
{
    const auto differs = [&](std::int64_t n, const FileId& id, std::uint64_t changed) {
        const std::optional<OpenFileState> now = platform.paths().entryState(name(n));
        return !now || now->id != id || now->length != length(n) || static_cast<std::uint64_t>(now->changed) != changed;
    };
    const unsigned threads =
        count_ < SideBySideFrom ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, MostThreads);
    if (threads == 1) {
        std::int64_t found = 0;
        decode([&](std::int64_t n, const FileId& id, std::uint64_t changed) {
            if (!differs(n, id, changed))
                return true;
            found = n;
            return false;
        });
        return found;
    }
    // Each thread decodes the whole (small) record and looks up its own blocks; the
    // lowest piece found changed, or whose look-up threw, is the answer.
    constexpr std::int64_t None = std::numeric_limits<std::int64_t>::max();
    std::atomic<std::int64_t> lowest{None};
    std::mutex failureLock;
    std::int64_t failedAt = None;
    std::exception_ptr failure;
    const auto lower = [&](std::int64_t n) {
        for (std::int64_t seen = lowest.load(); n < seen && !lowest.compare_exchange_weak(seen, n);) {
        }
    };
    const auto look = [&](unsigned t) {
        decode([&](std::int64_t n, const FileId& id, std::uint64_t changed) {
            if (n >= lowest.load(std::memory_order_relaxed))
                return false;
            if (static_cast<unsigned>(((n - first_) / BlockPieces) % threads) != t)
                return true;
            try {
                if (!differs(n, id, changed))
                    return true;
            } catch (...) {
                std::lock_guard lock(failureLock);
                if (n < failedAt) {
                    failedAt = n;
                    failure = std::current_exception();
                }
            }
            lower(n);
            return false;
        });
    };
    std::vector<std::thread> helpers;
    try {
        for (unsigned t = 1; t < threads; ++t)
            helpers.emplace_back(look, t);
    } catch (const std::system_error&) {
        // fewer helpers: the blocks of those not started are looked up below
    }
    for (unsigned t = static_cast<unsigned>(helpers.size()) + 1; t < threads; ++t)
        look(t);
    look(0);
    for (std::thread& helper : helpers)
        helper.join();
    if (failure && failedAt == lowest.load())
        std::rethrow_exception(failure);
    const std::int64_t found = lowest.load();
    return found == None ? 0 : found;
}

}  // namespace divaro
