// The interrupt line follows the writer's progress, whatever the status text says.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Interrupt.h"

using namespace divaro;
using divaro::cli::FollowProgress;
using divaro::cli::InterruptedLine;

namespace {

struct Case {
    std::vector<SplitProgress> steps;
    std::string line;
};

TEST(InterruptedLine, CountsThePiecesCompleteAtEachPhase)
{
    const std::string none = " pieces are complete, and there is no batch file.\n";
    const std::vector<Case> cases = {
        {{{SplitPhase::Pieces, 1, 5}}, "divaro-split: interrupted: 0 of 5" + none},
        {{{SplitPhase::Pieces, 1, 5}, {SplitPhase::Pieces, 4, 5}},
         "divaro-split: interrupted: 3 of 5" + none},
        {{{SplitPhase::Pieces, 1000, 1000}, {SplitPhase::JoinFiles, 1000, 1000}},
         "divaro-split: interrupted: 1000 of 1000" + none},
        {{{SplitPhase::JoinFiles, 2, 2}, {SplitPhase::Done, 2, 2}},
         "divaro-split: interrupted: every piece and the batch file had been written.\n"},
    };
    for (const Case& c : cases) {
        for (const SplitProgress& step : c.steps)
            FollowProgress(step);
        EXPECT_EQ(InterruptedLine(), c.line);
    }
}

}  // namespace
