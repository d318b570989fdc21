/*
 * Checks the arithmetic that turns a source size and a piece size into a plan, and the questions
 * asked about that plan afterwards. ComputePiecePlan stores its result in a SplitJob, while the
 * predicates read that job together with a size passed separately, so the two can disagree. The
 * table covers a plan and a size that match; the tests after it cover a zero or negative size and
 * a size other than the planned one.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "core/PiecePlan.h"

using namespace divaro;

namespace {

struct PlanRow {
    std::int64_t sourceSize;
    std::int64_t size;
    std::int64_t count;
    std::int64_t lastSize;
    bool possible;
    bool lastDiffers;
    std::int64_t fullPieces;
};

void PrintTo(const PlanRow& row, std::ostream* os)
{
    *os << row.sourceSize << " bytes in pieces of " << row.size;
}

class PlanTable : public ::testing::TestWithParam<PlanRow> {};

TEST_P(PlanTable, GivesCountLastSizeAndVerdicts)
{
    const PlanRow row = GetParam();
    SplitJob job;
    job.sourceSize = row.sourceSize;
    ComputePiecePlan(job, row.size);
    EXPECT_EQ(job.pieceCount, row.count);
    EXPECT_EQ(job.pieceSize, row.size);
    EXPECT_EQ(job.lastPieceSize, row.lastSize);
    EXPECT_EQ(SplitPossible(job, row.size), row.possible);
    EXPECT_EQ(LastPieceDiffers(job, row.size), row.lastDiffers);
    // The fullPieces value is compared for possible splits alone; the 0 in the other rows is not
    // checked.
    if (row.possible) {
        EXPECT_EQ(FullPieceCount(job), row.fullPieces);
    }
}

// The count is rounded up and the last piece takes the rest: 3000000 less 2 * 1457664 leaves
// 84672. With no rest the last piece has the full size and counts as full. An empty source gives
// no pieces, yet a last size equal to the piece size.
INSTANTIATE_TEST_SUITE_P(Plans, PlanTable,
                         ::testing::Values(PlanRow{3000000, FloppySize, 3, 84672, true, true, 2},
                                           PlanRow{2915328, FloppySize, 2, FloppySize, true, false, 2},
                                           PlanRow{10, 3, 4, 1, true, true, 3},
                                           PlanRow{10, 1, 10, 1, true, false, 10},
                                           PlanRow{10, 10, 1, 10, false, false, 0},
                                           PlanRow{1000000, FloppySize, 1, 1000000, false, false, 0},
                                           PlanRow{0, 5, 0, 5, false, false, 0},
                                           PlanRow{2147483647, 999999999, 3, 147483649, true, true, 2},
                                           PlanRow{23322625, FloppySize, 17, 1, true, true, 16},
                                           // beyond 32 bits
                                           PlanRow{5000000000, 2000000000, 3, 1000000000, true, true, 2}));

TEST(PiecePlan, SizeZeroOrBelowKeepsThePlan)
{
    for (const std::int64_t size : {0, -1}) {
        SplitJob job;
        job.sourceSize = 10;
        // Gives the next call something to keep: 10 bytes in pieces of 3 are four pieces, the last
        // of 1 byte.
        ComputePiecePlan(job, 3);
        ComputePiecePlan(job, size);
        EXPECT_EQ(job.pieceCount, 4);
        EXPECT_EQ(job.pieceSize, 3);
        EXPECT_EQ(job.lastPieceSize, 1);
    }
}

TEST(PiecePlan, SizeZeroDeniesTheSplitWhateverThePlan)
{
    SplitJob job;
    job.sourceSize = 10;
    ComputePiecePlan(job, 3);
    EXPECT_FALSE(SplitPossible(job, 0));
    EXPECT_FALSE(LastPieceDiffers(job, 0));
}

TEST(PiecePlan, PredicatesCompareTheSourceWithThePassedSize)
{
    // A plan for 3 left in place, asked about a size larger than the source.
    SplitJob job;
    job.sourceSize = 10;
    ComputePiecePlan(job, 3);
    EXPECT_FALSE(SplitPossible(job, 11));
    EXPECT_FALSE(LastPieceDiffers(job, 11));
    // A size equal to the source passes here because the stored plan has four pieces. In the
    // table, 10 by 10 is refused, as its own plan has a single piece.
    EXPECT_TRUE(SplitPossible(job, 10));
}

}  // namespace
