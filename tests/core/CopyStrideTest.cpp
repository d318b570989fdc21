#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/CopyStride.h"

using namespace divaro;
using std::chrono::microseconds;

namespace {

// Calls one after another on a clock of the test's own.
struct Calls {
    CopyPace::Clock::time_point at{};
    template <class Target>
    void copied(Target& target, std::int64_t chunks, CopyPace::Clock::duration took)
    {
        target.copied(chunks, at, at + took);
        at += took;
    }
};

struct StrideRow {
    const char* name;
    CopyCalls calls;
    std::vector<int> tookMicroseconds;  // one entry per call, in order
    // One entry more than tookMicroseconds, since the last answer shows what the last call led to.
    std::vector<std::int64_t> strides;  // what next(100) answers before each call, then after the last
};

// A row reads as its name in test listings and failures.
void PrintTo(const StrideRow& row, std::ostream* out) { *out << row.name; }

class Stride : public ::testing::TestWithParam<StrideRow> {};

TEST_P(Stride, GrowsOnlyAfterEightFastCallsAndFallsBackAfterASlowOne)
{
    const StrideRow& row = GetParam();
    CopyStride stride(row.calls);
    Calls calls;
    std::vector<std::int64_t> seen;
    for (int took : row.tookMicroseconds) {
        seen.push_back(stride.next(100));
        calls.copied(stride, 1, microseconds(took));
    }
    seen.push_back(stride.next(100));
    EXPECT_EQ(seen, row.strides);
}

// Calls nest through then: 7 fast, 1 middling and 8 fast calls make one list of 16.
std::vector<int> Repeat(int took, int times, std::vector<int> then = {})
{
    std::vector<int> calls(static_cast<std::size_t>(times), took);
    calls.insert(calls.end(), then.begin(), then.end());
    return calls;
}

std::vector<std::int64_t> Strides(std::vector<std::pair<std::int64_t, int>> runs)
{
    std::vector<std::int64_t> out;
    for (auto [stride, times] : runs)
        out.insert(out.end(), static_cast<std::size_t>(times), stride);
    return out;
}

// Eight fast calls in a row double the stride, so 32 of them give 1, 2, 4 and then 8, with 33
// answers. The middling call of 700 after 7 fast ones only restarts the count: 8 more are needed
// before the stride becomes 2.
INSTANTIATE_TEST_SUITE_P(
    Rules, Stride,
    ::testing::Values(
        StrideRow{"OneChunkNeverGrows", CopyCalls::OneChunk, Repeat(10, 20), Strides({{1, 21}})},
        StrideRow{"FastCallsDoubleUpToEight", CopyCalls::Adaptive, Repeat(10, 32),
                  Strides({{1, 8}, {2, 8}, {4, 8}, {8, 9}})},
        StrideRow{"ASlowCallGoesBackToOne", CopyCalls::Adaptive, Repeat(10, 16, {1500, 10}),
                  Strides({{1, 8}, {2, 8}, {4, 1}, {1, 2}})},
        StrideRow{"AMiddlingCallStartsTheCountAgain", CopyCalls::Adaptive,
                  Repeat(10, 7, Repeat(700, 1, Repeat(10, 8))), Strides({{1, 16}, {2, 1}})},
        StrideRow{"WholePieceTakesWhatIsLeft", CopyCalls::WholePiece, Repeat(5000, 3), Strides({{100, 4}})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Stride, NeverMovesMoreThanThePieceHasLeft)
{
    for (CopyCalls calls : {CopyCalls::OneChunk, CopyCalls::Adaptive, CopyCalls::WholePiece}) {
        CopyStride stride(calls);
        Calls clock;
        for (int i = 0; i < 40; ++i)
            clock.copied(stride, 1, microseconds(1));
        EXPECT_EQ(stride.next(1), 1);
        EXPECT_LE(stride.next(3), 3);
    }
}

TEST(Stride, AFailureGoesBackToOneChunk)
{
    CopyStride stride(CopyCalls::Adaptive);
    Calls calls;
    for (int i = 0; i < 24; ++i)
        calls.copied(stride, 1, microseconds(1));
    EXPECT_EQ(stride.next(100), 8);
    stride.shrink();
    EXPECT_EQ(stride.next(100), 1);
}


struct PaceRow {
    const char* name;
    std::int64_t first;
    // Each call: chunks (0: what the pace allows) and microseconds, one after another.
    std::vector<std::pair<std::int64_t, int>> calls;
    std::vector<std::int64_t> most;  // after each call
    bool slow;                       // after the last
};

void PrintTo(const PaceRow& row, std::ostream* out) { *out << row.name; }

class Pace : public ::testing::TestWithParam<PaceRow> {};

TEST_P(Pace, EachCallMovesWhatTheRecentPaceCopiesInTheAim)
{
    const PaceRow& row = GetParam();
    CopyPace pace(row.first);
    Calls calls;
    std::vector<std::int64_t> most;
    for (auto [chunks, took] : row.calls) {
        const std::int64_t moved = chunks ? chunks : pace.most();
        calls.copied(pace, moved, microseconds(took * moved));
        most.push_back(pace.most());
    }
    EXPECT_EQ(most, row.most);
    EXPECT_EQ(pace.slow(), row.slow);
}

std::vector<std::pair<std::int64_t, int>> Each(std::int64_t chunks, int microsecondsAChunk, int times)
{
    return std::vector<std::pair<std::int64_t, int>>(static_cast<std::size_t>(times), {chunks, microsecondsAChunk});
}

std::vector<std::pair<std::int64_t, int>> Then(std::vector<std::pair<std::int64_t, int>> a,
                                               const std::vector<std::pair<std::int64_t, int>>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Pace,
    ::testing::Values(
        // 100 us a chunk: 100 chunks fit in 10 ms, reached by doubling.
        PaceRow{"DoublesFromOneChunkUpToWhatFits", 1, Each(0, 100, 9), {2, 4, 8, 16, 32, 64, 100, 100, 100}, false},
        // A throttle that lets a burst through, then holds a call for 100 ms: one chunk a
        // call while the held call is among the last eight, then growth again.
        PaceRow{"AHeldCallAfterABurstKeepsCallsAtOneChunk", 1,
                Then({{1, 700}, {2, 400}, {4, 25000}}, Each(1, 600, 8)),
                {2, 4, 1, 1, 1, 1, 1, 1, 1, 1, 2}, false},
        // Whole pieces of 45 chunks: the first call bounds the pace by what fits, far above them.
        PaceRow{"AnUnboundedPaceTakesWhatFitsAfterItsFirstCall", CopyPace::Unbounded, Each(45, 7, 2), {1428, 1428},
                false},
        PaceRow{"ASlowWholePieceShrinksIt", CopyPace::Unbounded, {{45, 1000}}, {10}, false},
        // One thread alone on a 2 MB/s disk: 16 ms a chunk is slow to copy, not for pieces at once.
        PaceRow{"SixteenMillisecondsAChunkIsNotSlow", 1, Each(1, 16000, 4), {1, 1, 1, 1}, false},
        PaceRow{"OneCallOverTwentyMillisecondsIsNotYetSlow", 1, Each(1, 30000, 1), {1}, false},
        PaceRow{"TwoCallsOverTwentyMillisecondsAChunkAreSlow", 1, Each(1, 30000, 2), {1, 1}, true},
        PaceRow{"AFastCallAmongSlowOnesLeavesThePaceSlow", 1, Then(Each(1, 40000, 2), Each(1, 500, 1)), {1, 1, 1},
                true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Stride, WholePiecesFollowThePaceOnceTheDiskProvedSlow)
{
    for (CopyCalls calls : {CopyCalls::WholePiece, CopyCalls::Adaptive}) {
        CopyStride stride(calls);
        Calls clock;
        for (int i = 0; i < 24; ++i)
            clock.copied(stride, 1, microseconds(1));
        const std::int64_t before = stride.next(100);
        CopyPace slow(1);  // another thread's, on the same clock
        clock.copied(slow, 1, std::chrono::milliseconds(30));
        clock.copied(slow, 1, std::chrono::milliseconds(30));
        stride.paced(slow);
        EXPECT_EQ(stride.next(100), 1);
        // The pace goes on with the writer's own calls.
        for (int i = 0; i < 24; ++i)
            clock.copied(stride, stride.next(100), microseconds(50 * stride.next(100)));
        EXPECT_EQ(stride.next(100), before) << "fast again: as before the slow calls";
    }
}

}  // namespace
