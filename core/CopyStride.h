#pragma once
// How many whole chunks one kernel copy moves. The chunk stays the unit of
// positions, progress and Retry; only the number of chunks per call changes.

#include <chrono>
#include <cstdint>

namespace divaro {

enum class CopyCalls {
    OneChunk,    // one chunk per call, the pace of the chunk loop itself
    Adaptive,    // 1 to 8 chunks: grows while calls are fast, one chunk after a slow call
    WholePiece,  // the rest of the piece in one call (nothing waits on the copy)
};

class CopyStride {
public:
    static constexpr std::int64_t MaxAdaptive = 8;
    static constexpr int FastCallsToGrow = 8;
    static constexpr std::chrono::microseconds Fast{500};
    static constexpr std::chrono::microseconds Slow{1000};

    explicit CopyStride(CopyCalls calls) : calls_(calls) {}

    // Chunks the next call may move, when `left` chunks of the piece remain.
    std::int64_t next(std::int64_t left) const
    {
        const std::int64_t stride = calls_ == CopyCalls::WholePiece ? left : stride_;
        return stride < left ? stride : left;
    }
    // A call moved its chunks in `took`.
    void copied(std::chrono::steady_clock::duration took)
    {
        if (calls_ != CopyCalls::Adaptive)
            return;
        if (took > Slow) {
            shrink();
        } else if (took < Fast && ++fastCalls_ >= FastCallsToGrow) {
            fastCalls_ = 0;
            if (stride_ < MaxAdaptive)
                stride_ *= 2;
        } else if (took >= Fast) {
            fastCalls_ = 0;
        }
    }
    // A call failed: go on one chunk at a time.
    void shrink()
    {
        stride_ = 1;
        fastCalls_ = 0;
    }
    // Whether calls may move more than one chunk at all.
    bool batches() const { return calls_ != CopyCalls::OneChunk; }

private:
    CopyCalls calls_;
    std::int64_t stride_ = 1;
    int fastCalls_ = 0;
};

}  // namespace divaro
