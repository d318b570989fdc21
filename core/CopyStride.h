#pragma once
// How many whole chunks one kernel copy moves. The chunk stays the unit of
// positions, progress and Retry; only the number of chunks per call changes.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <limits>

namespace divaro {

// A copy call cannot be stopped, and the process's end waits for the calls under way:
// each call moves what the recent pace copies in about Aim. The pace is that of the
// last few calls from the start of the first to the end of the last, so a disk that
// lets short bursts through fast and then holds a call is taken at its real speed.
class CopyPace {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds Aim{10};
    // Slower than a chunk in this: too slow a disk for pieces at once.
    static constexpr std::chrono::milliseconds Slow{20};
    static constexpr std::int64_t Unbounded = std::numeric_limits<std::int64_t>::max();
    static constexpr std::size_t Window = 8;

    // `first`: the chunks of the first call, before any was timed.
    explicit CopyPace(std::int64_t first = Unbounded) : most_(first) {}

    std::int64_t most() const { return most_; }
    // A call moved `chunks` from `began` to `ended`: what fits in Aim at the recent pace,
    // growing to at most twice what this call moved.
    void copied(std::int64_t chunks, Clock::time_point began, Clock::time_point ended)
    {
        if (chunks <= 0)
            return;
        calls_[next_ % Window] = {began, chunks};
        ++next_;
        const std::size_t held = std::min<std::size_t>(next_, Window);
        Clock::time_point first = ended;
        chunks_ = 0;
        for (std::size_t i = 0; i < held; ++i) {
            first = std::min(first, calls_[i].began);
            chunks_ += static_cast<double>(calls_[i].chunks);
        }
        span_ = std::max<double>(static_cast<double>(std::chrono::nanoseconds(ended - first).count()), 1);
        const double fits = chunks_ * static_cast<double>(std::chrono::nanoseconds(Aim).count()) / span_;
        const double twice = static_cast<double>(chunks) * 2;
        if (fits < static_cast<double>(most_))
            most_ = std::max<std::int64_t>(static_cast<std::int64_t>(fits), 1);
        else if (twice >= static_cast<double>(most_))
            most_ = static_cast<std::int64_t>(std::min({fits, twice, static_cast<double>(Unbounded / 2)}));
    }
    // At least two calls so far, at more than Slow a chunk.
    bool slow() const
    {
        return next_ >= 2 && span_ > chunks_ * static_cast<double>(std::chrono::nanoseconds(Slow).count());
    }

private:
    struct Call {
        Clock::time_point began;
        std::int64_t chunks = 0;
    };
    std::int64_t most_;
    std::array<Call, Window> calls_{};
    std::size_t next_ = 0;  // calls so far
    double chunks_ = 0;     // in the window, and the time it spans in ns
    double span_ = 0;
};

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
        std::int64_t stride = calls_ == CopyCalls::WholePiece ? left : stride_;
        if (paced_)
            stride = std::min(stride, pace_.most());
        return stride < left ? stride : left;
    }
    // A call moved `chunks` from `began` to `ended`.
    void copied(std::int64_t chunks, CopyPace::Clock::time_point began, CopyPace::Clock::time_point ended)
    {
        pace_.copied(chunks, began, ended);
        const auto took = ended - began;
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
    // The disk proved slow at this pace on another thread: from now on each call is
    // bounded by the pace.
    void paced(const CopyPace& pace)
    {
        paced_ = true;
        pace_ = pace;
    }

private:
    CopyCalls calls_;
    CopyPace pace_;
    bool paced_ = false;
    std::int64_t stride_ = 1;
    int fastCalls_ = 0;
};

}  // namespace divaro
