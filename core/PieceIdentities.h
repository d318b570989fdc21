#pragma once
// The file each piece of a run was written as (device, inode and change time, for
// inodes used again), kept compactly so that every piece can be checked once more
// before the join files name them: one byte a piece where inodes come in order and
// the change time is that of the piece before, a few more where it is not.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace divaro {

class PieceIdentities {
public:
    // Pieces are recorded in the order of their numbers, from any first number.
    void record(std::int64_t number, const OpenFileState& written);
    void clear();
    bool empty() const { return count_ == 0; }
    std::int64_t first() const { return first_; }  // the first piece recorded
    // The number of the first piece recorded whose name no longer names that file
    // itself with `length(number)` bytes; 0 when every one does. For many pieces,
    // entryState, name and length are called from several threads at once.
    std::int64_t firstChanged(Platform& platform, const std::function<std::string(std::int64_t)>& name,
                              const std::function<std::int64_t(std::int64_t)>& length) const;

private:
    // visit(number, id, change time) for each piece in order, while it returns true.
    template <class Visit>
    void decode(Visit&& visit) const;

    struct DeviceRun {
        std::int64_t first;  // the first piece on this device
        std::uint64_t device;
    };
    std::int64_t first_ = 0;
    std::int64_t count_ = 0;
    std::uint64_t lastInode_ = 0;
    std::uint64_t lastChanged_ = 0;
    std::vector<DeviceRun> devices_;
    // Per piece the steps from the piece before: a tag byte, then what it leaves out
    // as varints. In blocks, so that growing never copies what is held.
    std::deque<std::uint8_t> steps_;
};

}  // namespace divaro
