#include <gtest/gtest.h>

#include <ostream>

#include "core/BatchWriter.h"
#include "core/OutputNaming.h"
#include "core/PieceSet.h"
#include "core/SetMembers.h"
#include "JoinSet.h"

using namespace divaro;

namespace {

struct BatchRow {
    std::string label;
    std::string outputBase;
    std::string sourcePath;
    std::int64_t pieceCount;
    bool dosForm;
};

void PrintTo(const BatchRow& c, std::ostream* os) { *os << c.label; }

// The batch writer's own text read back: both forms, names it escapes or
// converts, and a set long enough to take several copy lines.
const BatchRow BatchRows[] = {
    {"MsDos", "/t/msie301.", "/d/msie301.zip", 3, true},
    {"Windows", "/t/big & 100%.", "/d/R\xC3\xA9sum\xC3\xA9 (final).doc", 3, false},
    {"SeveralCopyLines", "/t/many.", "/d/many.bin", 2000, false},
};

class BatchCopyLines : public ::testing::TestWithParam<BatchRow> {};

TEST_P(BatchCopyLines, NameEveryPieceInOrderAndTheTarget)
{
    const BatchRow& row = GetParam();
    const std::string text = RecombineBatchText(row.outputBase, row.sourcePath, row.pieceCount, row.dosForm);
    const auto join = ParseBatchCopyLines(text);
    ASSERT_TRUE(join);
    EXPECT_EQ(join->target, NamePart(row.sourcePath));
    // The loop indexes the parsed list, so its size must be right first. Piece numbers start at 1
    // and the list at 0.
    ASSERT_EQ(join->pieces.size(), static_cast<std::size_t>(row.pieceCount));
    for (std::int64_t n = 1; n <= row.pieceCount; ++n)
        ASSERT_EQ(join->pieces[static_cast<std::size_t>(n - 1)], NamePart(PieceFileName(row.outputBase, n)));
}

INSTANTIATE_TEST_SUITE_P(Forms, BatchCopyLines, ::testing::ValuesIn(BatchRows),
                         [](const auto& info) { return info.param.label; });

TEST(ScriptValue, ReadsTheQuotedValuesBack)
{
    // In the script the first value reads 'it'\''s $x.': the quote is closed, an escaped one added
    // and the quote opened again. The dollar sign stays literal. An empty value comes back as an
    // empty string, a missing name as nullopt.
    const std::string script = "#!/bin/sh\nbase='it'\\''s $x.'\ncount=12\nempty=''\n";
    EXPECT_EQ(ScriptValue(script, "base"), "it's $x.");
    EXPECT_EQ(ScriptValue(script, "count"), "12");
    EXPECT_EQ(ScriptValue(script, "empty"), "");
    EXPECT_EQ(ScriptValue(script, "missing"), std::nullopt);
}

// Which files stand for their set (and open the join window): the join files by
// their suffixes, the batch file also in lower case as a FAT volume shows it, but
// only with copy lines that name a piece beside it.
TEST(SetMembers, AreTheJoinFilesByTheirSuffixesAndThePiecesBesideThem)
{
    JoinSet set{"data.zip", 2500, 1000};
    const std::string at = set.request.outputBase;
    const std::string batch = ReadFile(BatchFileName(at));
    WriteFile(at + "bat", batch);
    WriteFile(set.folder / "other.Bat", batch);
    WriteFile(set.folder / "empty.BAT", "@echo off\r\n");
    WriteFile(set.folder / ".sha256", "x");
    WriteFile(set.folder / "notes.001", "x");
    ScriptedPlatform platform;
    struct Case {
        std::string path;
        bool member;
    };
    for (const Case& c : {
             Case{set.piece(1), true},
             Case{set.piece(3), true},
             Case{ManifestFileName(at), true},
             Case{JoinScriptFileName(at), true},
             Case{BatchFileName(at), true},
             Case{at + "bat", true},
             Case{set.folder / "other.Bat", false},   // neither case of the suffix
             Case{set.folder / "empty.BAT", false},   // names no piece
             Case{set.folder / ".sha256", false},     // nothing before the dot
             Case{set.folder / "notes.001", false},   // a piece without join files
             Case{set.folder / "missing.sha256", false},
         })
        EXPECT_EQ(IsSetMember(platform, c.path), c.member) << c.path;
}

}  // namespace
