// The batch files run through a model of the interpreters: they must parse as
// Echo, copy /b and PAUSE only, and their copies must rebuild the source.

#include <gtest/gtest.h>

#include "CmdModel.h"
#include "core/BatchWriter.h"
#include "core/OutputNaming.h"
#include "tests/support/Scratch.h"

using namespace divaro;
using cmdmodel::Shell;

namespace {

// The values differ from the variable names, so a percent sign left unescaped in a batch file
// leads to a wrong file name that the model can notice.
const std::map<std::string, std::string> Environment = {{"PATH", "C:\\WINDOWS"}, {"TEMP", "C:\\TEMP"}};

struct RunRow {
    // Ends with a dot, as the piece number is put straight after it.
    std::string baseName;
    std::string sourceName;
    std::int64_t pieces;
    bool dos;
};

std::string Describe(const RunRow& row)
{
    return row.sourceName + (row.dos ? " (MS-DOS)" : " (Windows 95/NT)") + ", " + std::to_string(row.pieces) +
           " pieces";
}

// GoogleTest finds this by its name and parameter type and uses it to show the row in a failure
// message.
void PrintTo(const RunRow& row, std::ostream* os) { *os << Describe(row); }

class BatchRuns : public ::testing::TestWithParam<RunRow> {};

TEST_P(BatchRuns, RebuildTheSourceUnderItsName)
{
    const RunRow row = GetParam();
    TempFolder folder;
    // One byte less than full pieces of three: 3 pieces share 8 bytes as 3, 3 and 2. A short last
    // piece would expose a wrong order or a lost end.
    const std::string source = EveryByte(static_cast<std::size_t>(row.pieces) * 3 - 1);
    const std::string base = folder / row.baseName;
    for (std::int64_t n = 1; n <= row.pieces; ++n) {
        const std::size_t from = static_cast<std::size_t>(n - 1) * 3;
        WriteFile(PieceFileName(base, n), source.substr(from, 3));
    }
    // The source is given in another folder that need not exist. Only its name may reach the batch
    // text, since the copy is built beside the pieces.
    const std::string batch = RecombineBatchText(base, "/elsewhere/" + row.sourceName, row.pieces, row.dos);

    // The unquoted MS-DOS form has to work under both interpreters, so those rows go round twice.
    for (const Shell shell : {Shell::Cmd, Shell::CommandCom}) {
        if (shell == Shell::CommandCom && !row.dos)
            continue;  // the quoted form is for cmd.exe only
        SCOPED_TRACE(Describe(row) + (shell == Shell::Cmd ? " under cmd" : " under COMMAND.COM"));
        const auto parsed = cmdmodel::Parse(batch, shell, Environment);
        EXPECT_EQ(parsed.faults, std::vector<std::string>{});
        // PAUSE as the only other command proves that no part of a file name was taken as a
        // command of its own.
        EXPECT_EQ(parsed.others, std::vector<std::string>{"PAUSE"});
        ASSERT_FALSE(parsed.echoed.empty());
        EXPECT_EQ(cmdmodel::FromCodePage850(parsed.echoed.back()), "Finished writing " + row.sourceName);

        // The second interpreter must build the file itself and not pass on the one left by the
        // first.
        std::filesystem::remove(folder / row.sourceName);
        EXPECT_EQ(cmdmodel::Execute(parsed.copies, folder.path), std::vector<std::string>{});
        EXPECT_EQ(ReadFile(folder / row.sourceName), source);
        // nothing else was made
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), row.pieces + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, BatchRuns,
    ::testing::Values(
        RunRow{"msie301.", "msie301.zip", 3, false}, RunRow{"msie301.", "msie301.zip", 3, true},
        RunRow{"a.", "a & mkdir x & b.zip", 2, false}, RunRow{"Tom & Jerry.", "Tom & Jerry.doc", 2, false},
        RunRow{"100% sure.", "100% sure.doc", 2, false}, RunRow{"%PATH%.", "%PATH%.zip", 2, false},
        RunRow{"%PATH%.", "%TEMP%.zip", 2, true}, RunRow{"up^.", "a^b^^c.zip", 2, false},
        RunRow{"plus+.", "c++ (1), x;y=z.zip", 2, false},
        RunRow{"caf\xC3\xA9.", "caf\xC3\xA9 \xC3\x91u.zip", 2, false}, RunRow{"big.", "big.iso", 1000, false},
        RunRow{"big.", "big.iso", 1000, true}, RunRow{"big.", "big & %PATH%.iso", 2000, false}));

// Without the line split, cmd would cut the copy line and damage the first piece.
TEST(BatchRuns, TheModelCatchesACutLine)
{
    std::string line = "copy /b \"big.001\"";
    // Each further name adds 12 characters, so 1000 pieces come to about 12,000 on one line, well
    // over the 8191 that cmd takes.
    for (int n = 2; n <= 1000; ++n)
        line += " + \"" + PieceFileName("big.", n) + "\"";
    line += " \"big.iso\"";
    const auto parsed = cmdmodel::Parse("@Echo off\r\n" + line + "\r\nPAUSE", Shell::Cmd, Environment);
    EXPECT_EQ(parsed.faults.size(), 1u);
    // 8 characters for the command, 120 for the name and 2 for the target make 130, over the limit
    // of 127.
    const auto dos =
        cmdmodel::Parse("copy /b " + std::string(120, 'a') + " b", Shell::CommandCom, Environment);
    EXPECT_EQ(dos.faults.size(), 1u);
}

// The model itself tells an unescaped name from an escaped one.
TEST(BatchRuns, TheModelSeesInjections)
{
    const auto injected =
        cmdmodel::Parse("Echo Finished writing a & mkdir x & b.zip", Shell::Cmd, Environment);
    EXPECT_EQ(injected.others, (std::vector<std::string>{"mkdir x", "b.zip"}));
    // Quotes don't keep cmd from expanding a variable, so the percent signs in a name need
    // doubling in the quoted form too.
    const auto expanded = cmdmodel::Parse("copy /b \"%PATH%.001\" \"x\"", Shell::Cmd, Environment);
    ASSERT_EQ(expanded.copies.size(), 1u);
    EXPECT_EQ(expanded.copies[0].sources, std::vector<std::string>{"C:\\WINDOWS.001"});
    // COMMAND.COM has no quotes to protect a plus. The first name falls apart into c and .001, and
    // the last one gives c as the target.
    const auto bare = cmdmodel::Parse("copy /b c++.001 + c++.002 c++.zip", Shell::CommandCom, Environment);
    ASSERT_EQ(bare.copies.size(), 1u);
    EXPECT_EQ(bare.copies[0].sources.front(), "c");
    EXPECT_NE(bare.copies[0].target, "c++.zip");
}

}  // namespace
