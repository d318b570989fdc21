/*
 * Feeds CopyStride made-up call times, so its growth rules are checked without copying or waiting.
 * Each row starts a new stride, asks next() before each call, reports the time through copied()
 * and asks once more at the end. Two plain tests cover the limit of what is left and shrink()
 * after a failure.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/CopyStride.h"

using namespace divaro;
using std::chrono::microseconds;

namespace {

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
    std::vector<std::int64_t> seen;
    for (int took : row.tookMicroseconds) {
        seen.push_back(stride.next(100));
        stride.copied(microseconds(took));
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
        // Enough fast calls to bring an adaptive stride to 8, so that limits of 1 and 3 really cut
        // it.
        for (int i = 0; i < 40; ++i)
            stride.copied(microseconds(1));
        EXPECT_EQ(stride.next(1), 1);
        EXPECT_LE(stride.next(3), 3);
    }
}

TEST(Stride, AFailureGoesBackToOneChunk)
{
    CopyStride stride(CopyCalls::Adaptive);
    // Three rounds of eight fast calls: 1 to 2, 2 to 4, 4 to 8.
    for (int i = 0; i < 24; ++i)
        stride.copied(microseconds(1));
    EXPECT_EQ(stride.next(100), 8);
    stride.shrink();
    EXPECT_EQ(stride.next(100), 1);
}

}  // namespace
