#include <gtest/gtest.h>

#include "core/BatchWriter.h"
#include "core/JoinFileSet.h"
#include "core/SafetyChecks.h"
#include "core/SplitView.h"
#include "tests/support/FakeView.h"
#include "tests/support/Scratch.h"
#include "tests/support/ScriptedPlatform.h"

using namespace divaro;

namespace {

// Puts CR LF between the lines and none after the last, as the batch text ends right after PAUSE.
// The first line must not be empty, because an empty text so far is taken to mean that no line has
// been added yet.
std::string Lines(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\r\n") + line;
    return text;
}

// The full expected file for a split whose copying fits on one line. The target is given as the
// Echo line shows it, which may differ from its form in the copy line.
std::string Batch(const std::string& copyLine, const std::string& target)
{
    return Lines({"@Echo off", "Echo Created with Divaro.", "Echo.", "Echo Reading source files...", copyLine,
                  "Echo.", "Echo Finished writing " + target, "PAUSE"});
}

TEST(BatchText, WorkedExampleInBothForms)
{
    const std::string windows =
        RecombineBatchText("c:\\temp\\msie301.", "c:\\downloads\\msie301.zip", 3, false, PathRule::Windows);
    EXPECT_EQ(windows, Batch("copy /b \"msie301.001\" + \"msie301.002\" + \"msie301.003\" \"msie301.zip\"",
                             "msie301.zip"));
    // The two sizes differ by 8: the Windows form puts two quotes around each of four names, three
    // pieces and the target.
    EXPECT_EQ(windows.size(), 191u);

    const std::string dos =
        RecombineBatchText("c:\\temp\\msie301.", "c:\\downloads\\msie301.zip", 3, true, PathRule::Windows);
    EXPECT_EQ(dos, Batch("copy /b msie301.001 + msie301.002 + msie301.003 msie301.zip", "msie301.zip"));
    EXPECT_EQ(dos.size(), 183u);
    EXPECT_TRUE(dos.ends_with("\r\nPAUSE"));
}

// copyLine and echoed are kept apart because escaping depends on the place. Within quotes & and ^
// stand as they are, while the unquoted Echo line needs a ^ before each. A percent sign is doubled
// in both.
struct TextRow {
    const char* base;
    const char* source;
    std::int64_t count;
    bool dos;
    const char* copyLine;
    const char* echoed;
};

void PrintTo(const TextRow& row, std::ostream* os) { *os << row.source << (row.dos ? " (MS-DOS)" : ""); }

class BatchLines : public ::testing::TestWithParam<TextRow> {};

// The path rule is fixed to Posix, so the slashes in the rows mark folders whatever system the
// test runs on.
TEST_P(BatchLines, CopyAndEchoLines)
{
    const TextRow row = GetParam();
    EXPECT_EQ(RecombineBatchText(row.base, row.source, row.count, row.dos, PathRule::Posix),
              Batch(row.copyLine, row.echoed));
}

// The expected text is in code page 850, one byte for each accented letter, while the names go in
// as UTF-8. So the two bytes C3 A9 in a row turn into the single byte 82.
INSTANTIATE_TEST_SUITE_P(
    Names, BatchLines,
    ::testing::Values(
        TextRow{"/tmp/msie301.", "/dl/msie301.zip", 2, false,
                "copy /b \"msie301.001\" + \"msie301.002\" \"msie301.zip\"", "msie301.zip"},
        TextRow{"/tmp/big.", "/My Files/Big Report.doc", 2, false,
                "copy /b \"big.001\" + \"big.002\" \"Big Report.doc\"", "Big Report.doc"},
        TextRow{"/tmp/part.", "/dl/setup.exe", 2, true, "copy /b part.001 + part.002 setup.exe", "setup.exe"},
        TextRow{"/tmp/a.", "/dl/a & mkdir x & b.zip", 2, false,
                "copy /b \"a.001\" + \"a.002\" \"a & mkdir x & b.zip\"", "a ^& mkdir x ^& b.zip"},
        TextRow{"/tmp/Tom & Jerry.", "/dl/Tom & Jerry.doc", 2, false,
                "copy /b \"Tom & Jerry.001\" + \"Tom & Jerry.002\" \"Tom & Jerry.doc\"", "Tom ^& Jerry.doc"},
        TextRow{"/tmp/100% sure.", "/dl/100% sure.doc", 2, false,
                "copy /b \"100%% sure.001\" + \"100%% sure.002\" \"100%% sure.doc\"", "100%% sure.doc"},
        TextRow{"/tmp/%PATH%.", "/dl/%PATH%.zip", 2, true, "copy /b %%PATH%%.001 + %%PATH%%.002 %%PATH%%.zip",
                "%%PATH%%.zip"},
        TextRow{"/tmp/up^.", "/dl/up^.zip", 2, false, "copy /b \"up^.001\" + \"up^.002\" \"up^.zip\"",
                "up^^.zip"},
        // code page 850: e acute is 0x82, u umlaut 0x81
        TextRow{"/tmp/caf\xC3\xA9.", "/dl/caf\xC3\xA9 m\xC3\xBC.zip", 2, false,
                "copy /b \"caf\x82.001\" + \"caf\x82.002\" \"caf\x82 m\x81.zip\"", "caf\x82 m\x81.zip"},
        // a name with no folder is its own name part
        TextRow{"x.", "x.zip", 2, true, "copy /b x.001 + x.002 x.zip", "x.zip"}));

TEST(BatchText, ThousandPiecesNameEachPieceOnceUpToFourDigits)
{
    for (const bool dos : {false, true}) {
        const std::string text = RecombineBatchText("/tmp/big.", "/dl/big.iso", 1000, dos);
        const std::string q = dos ? "" : "\"";
        EXPECT_NE(text.find("copy /b " + q + "big.001" + q + " + " + q + "big.002" + q), std::string::npos);
        // Looks at the step from three to four digits at the very end, where the last piece is
        // followed by the target and the end of the line.
        EXPECT_NE(text.find(" + " + q + "big.999" + q + " + " + q + "big.1000" + q + " " + q + "big.iso" + q +
                            "\r\n"),
                  std::string::npos);
        EXPECT_EQ(text.find("big.0000"), std::string::npos);
        // each piece named once
        std::size_t named = 0;
        // The search also hits big.iso, so the targets count as well and the sum below has to
        // allow for them.
        for (auto at = text.find("big.", 0); at != std::string::npos; at = text.find("big.", at + 1))
            ++named;
        // With two copy lines the expected count is 1000 pieces, 2 targets, 1 target taken up
        // again as a source, and 1 name in the Echo line: 1004.
        std::size_t copyLines = 0;
        for (auto at = text.find("copy /b "); at != std::string::npos; at = text.find("copy /b ", at + 1))
            ++copyLines;
        // pieces + a target per copy line + a source per further line + the Echo line
        EXPECT_EQ(named, 1000 + copyLines + (copyLines - 1) + 1);
        EXPECT_GT(copyLines, 1u);  // 1000 names pass either limit
    }
}

TEST(BatchText, LongCopyLinesAreSplitBelowTheLimit)
{
    // The limits are the lengths at which a line is already too long, so the longest that passes
    // has 8190 or 126 characters. The model in CmdModel.cpp draws the line at the same place.
    for (const auto& [dos, limit] : {std::pair{false, 8191u}, std::pair{true, 127u}}) {
        const std::string text = RecombineBatchText("/tmp/big.", "/dl/big.iso", 2000, dos);
        EXPECT_TRUE(text.ends_with("Echo Finished writing big.iso\r\nPAUSE"));
        std::size_t start = 0;
        std::size_t lines = 0;
        while (start <= text.size()) {
            auto end = text.find("\r\n", start);
            // The last line has no line break. Its end is set to the end of the text, and the step
            // of 2 beyond it then ends the loop.
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(start, end - start);
            EXPECT_LT(line.size(), limit);
            // The count goes up only on copy lines, because && stops before it on the others. From
            // the second copy line on, the target must come first among the sources: it holds what
            // the earlier lines joined, and a line without it would overwrite that with its own
            // pieces alone.
            if (line.starts_with("copy /b ") && lines++ > 0) {
                const std::string q = dos ? "" : "\"";
                EXPECT_TRUE(line.starts_with("copy /b " + q + "big.iso" + q + " + ")) << line;
            }
            start = end + 2;
        }
        EXPECT_GT(lines, 1u);
    }
}

// The check refuses exactly the names whose batch file would hold a line too long:
// the streamed text is the judge, for names near either limit and piece counts
// around a line break and the step from three to four digits.
TEST(BatchText, CheckCountsOnlyTheLinesWritten)
{
    for (const bool dos : {true, false}) {
        const std::size_t limit = dos ? 127 : 8191;
        // A continued line holds the target twice, as first source and as target, so names near
        // half the limit decide whether a second line is possible. The range starts a little below
        // that and runs to the limit. The long Windows names go up by 97 to keep the number of
        // texts down.
        for (std::size_t stem = limit / 2 - 12; stem < limit; stem += dos ? 1 : 97) {
            const std::string source = "/d/" + std::string(stem, 'n') + ".zip";
            // Few pieces can fit on one line where more would need a second, so the same name may
            // pass with 2 pieces and be refused with 7. 999, 1000 and 1003 lie around the change
            // in the number of digits.
            for (const std::int64_t count : {2, 3, 7, 999, 1000, 1003}) {
                bool written = true;
                try {
                    RecombineBatchText("/t/a.", source, count, dos, PathRule::Posix);
                } catch (const Refused&) {
                    written = false;
                }
                bool passed = true;
                try {
                    CheckRecombineNames("/t/a.", source, count, dos, PathRule::Posix);
                } catch (const Refused&) {
                    passed = false;
                }
                // Stops at the first difference, since one wrong length would otherwise repeat
                // over many names and counts.
                ASSERT_EQ(passed, written) << "dos " << dos << ", name of " << stem << ", " << count << " pieces";
            }
        }
    }
}

// The copy line takes 22 characters before the target, so 102 with this name, under 127. A
// continued line would need 177 for one piece with the name twice, but two pieces never get that
// far.
TEST(BatchText, DosFormTakesALongNameWhoseOneCopyLineFits)
{
    const std::string source = "/d/" + std::string(76, 'n') + ".zip";  // 80 characters
    EXPECT_NO_THROW(CheckRecombineNames("/t/a.", source, 2, true, PathRule::Posix));
    EXPECT_TRUE(RecombineBatchText("/t/a.", source, 2, true, PathRule::Posix)
                    .find("copy /b a.001 + a.002 " + std::string(76, 'n') + ".zip\r\n") != std::string::npos);
}

// mentions is a part of the message that the user needs to find the cause: the character, its
// code, or the file name.
struct RefusalRow {
    const char* base;
    const char* source;
    bool dos;
    const char* mentions;
};

void PrintTo(const RefusalRow& row, std::ostream* os) { *os << row.base << " / " << row.source; }

class BatchRefusals : public ::testing::TestWithParam<RefusalRow> {};

// If nothing is thrown, FAIL() ends the test at once. Otherwise the message must name the cause
// and end as a full sentence.
TEST_P(BatchRefusals, NameTheCharacterAndTheFile)
{
    const RefusalRow row = GetParam();
    try {
        RecombineBatchText(row.base, row.source, 2, row.dos, PathRule::Posix);
        FAIL() << "accepted " << row.source;
    } catch (const Refused& refusal) {
        const std::string message = refusal.what();
        EXPECT_NE(message.find(row.mentions), std::string::npos) << message;
        EXPECT_TRUE(message.ends_with(".")) << message;
    }
}

// The rows with true hold characters that the quoted form accepts: a plus, a blank or an ampersand
// is refused only where names stand bare. Device names are caught in either case of letters, with
// or without an extension, in the base as well as the source, and even with a blank after them, as
// in Com3. Of the two characters in a line break, the first, code 13, is the one reported.
INSTANTIATE_TEST_SUITE_P(
    Names, BatchRefusals,
    ::testing::Values(
        RefusalRow{"/t/a.", "/d/say \"hi\".txt", false, "double quote"},
        RefusalRow{"/t/a\"b.", "/d/x.txt", false, "a\"b."},
        RefusalRow{"/t/a.", "/d/star*.txt", false, "\"*\""},
        RefusalRow{"/t/a.", "/d/what?.txt", false, "\"?\""},
        RefusalRow{"/t/a.", "/d/a|b.txt", false, "\"|\""}, RefusalRow{"/t/a.", "/d/a<b.txt", false, "\"<\""},
        RefusalRow{"/t/a.", "/d/c:d.txt", false, "\":\""},
        RefusalRow{"/t/a.", "/d/back\\slash.txt", false, "\"\\\""},
        RefusalRow{"/t/a.", "/d/line\r\nbreak.txt", false, "control character (code 13)"},
        RefusalRow{"/t/a.", "/d/tab\tname", false, "code 9"},
        RefusalRow{"/t/a.", "/d/del\x7Fname", false, "code 127"},
        RefusalRow{"/t/a.", "/d/CON.txt", false, "device"}, RefusalRow{"/t/a.", "/d/lpt1", false, "device"},
        RefusalRow{"/t/nul.", "/d/x.txt", false, "device"},
        RefusalRow{"/t/Com3 .", "/d/x.txt", false, "device"},
        RefusalRow{"/t/a.", "/d/trailing.", false, "ends with a dot"},
        RefusalRow{"/t/a.", "/d/trailing ", false, "ends with a dot or a blank"},
        RefusalRow{"/t/a.", "/d/", false, "empty"},
        RefusalRow{"/t/a.", "/d/\xE2\x82\xAC.txt", false, "code page"},  // euro sign
        RefusalRow{"/t/a.", "/d/bad\xC3.txt", false, "UTF-8"},
        RefusalRow{"/t/a.", "/d/c++.zip", true, "\"+\""}, RefusalRow{"/t/a b.", "/d/x.zip", true, "a blank"},
        RefusalRow{"/t/a.", "/d/x&y.zip", true, "\"&\""}));

// Names that merely begin like a device must pass: console is not CON, com10 has a digit too many,
// and lpt has none.
TEST(BatchText, DevicesNeedTheirWholeStem)
{
    for (const char* name : {"/d/console.txt", "/d/com10.txt", "/d/lpt.txt", "/d/auxiliary", "/d/com0.txt"})
        EXPECT_NO_THROW(RecombineBatchText("/t/a.", name, 2, false)) << name;
}

// --- writing the file -------------------------------------------------------------

TEST(WriteRecombineBatch, ReplacesALongerFileInOneWrite)
{
    TempFolder folder;
    const std::string base = folder / "msie301.";
    WriteFile(base + "BAT", std::string(5000, 'x'));
    ScriptedPlatform platform;
    std::vector<std::string> ops;
    platform.beforeFileOp = [&](const std::string& op, int handle, std::int64_t position) {
        ops.push_back(op + " " + std::to_string(handle) + " " + std::to_string(position));
    };
    std::vector<std::string> log;
    FakeView view(log);
    for (const bool dos : {true, false}) {
        ops.clear();
        const std::string before = ReadFile(base + "BAT");
        JoinFileSet files(platform, base, false);
        WriteRecombineBatch(platform, view, base, "/dl/msie301.zip", 3, dos, files);
        EXPECT_EQ(ReadFile(base + "BAT"), before) << "the old file until the commit";
        files.commit();
        files.keep();
        EXPECT_EQ(ReadFile(base + "BAT"), RecombineBatchText(base, "/dl/msie301.zip", 3, dos));
        EXPECT_EQ(ops, (std::vector<std::string>{"create 2 0", "write 2 1", "rename 0 0"}));
        EXPECT_FALSE(platform.handles().isOpen(2));
    }
    EXPECT_EQ(view.statuses, (std::vector<std::string>{"Working on .BAT file.", "Working on .BAT file."}));
}

}  // namespace
