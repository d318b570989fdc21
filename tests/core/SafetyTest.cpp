/*
 * Runs the check that stands before a split: whether a file the split would write could destroy or
 * clash with its source. Each refusal case builds a folder, may add links to it, then asks
 * SplitFile for three pieces and expects Refused with a telling message. Contents photographs the
 * folder before and after, and a log shared by platform and view shows that no file operation and
 * no status came first. A last test calls CheckSplitIsSafe directly with source names that merely
 * resemble pieces and must pass.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/OutputNaming.h"
#include "core/PieceWriter.h"
#include "core/SafetyChecks.h"
#include "tests/support/FakeView.h"
#include "tests/support/Scratch.h"
#include "tests/support/ScriptedPlatform.h"

using namespace divaro;

namespace {

std::map<std::string, std::string> Contents(const std::filesystem::path& folder)
{
    // Links are recorded by their target, not by what they lead to. The link test must come first,
    // because is_regular_file follows a link and would report the target's bytes instead. The
    // iterator does not descend into linked folders, so a link back to the folder itself ends the
    // walk normally.
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        contents[name] = entry.is_symlink() ? "-> " + std::filesystem::read_symlink(entry.path()).string()
                         : entry.is_regular_file() ? ReadFile(entry.path())
                                                   : "<folder>";
    }
    return contents;
}

struct Case {
    const char* what;
    const char* sourceName;                          // in the folder
    const char* outputName;                          // in the folder, as the output name box holds it
    std::function<void(const TempFolder&)> prepare;  // links and such
    const char* mentions;                            // part of the message
    bool dos = false;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class Refusals : public ::testing::TestWithParam<Case> {};

TEST_P(Refusals, WriteNothingAndLoseNothing)
{
    const Case c = GetParam();
    TempFolder folder;
    std::filesystem::create_directory(folder / "out");
    const std::string sourcePath = folder / c.sourceName;
    WriteFile(sourcePath, EveryByte(2500));
    if (c.prepare)
        c.prepare(folder);
    // Taken after prepare, so that the links of the case belong to the expected state.
    const auto before = Contents(folder.path);

    ScriptedPlatform platform;
    std::vector<std::string> log;
    // Each operation is logged before it takes place, so even an attempt that fails would show up
    // in the log.
    platform.beforeFileOp = [&](const std::string& op, int, std::int64_t) { log.push_back(op); };
    FakeView view(log);
    // 2500 bytes in pieces of 1000 make 3 pieces, the last of 500, which matches the source
    // written above.
    SplitRequest request{sourcePath, MakeOutputBase(folder / c.outputName), 1000, 3, 500};
    request.dosForm = c.dos;
    try {
        SplitFile(platform, view, request);
        FAIL() << "not refused";
    } catch (const Refused& refusal) {
        EXPECT_NE(std::string(refusal.what()).find(c.mentions), std::string::npos) << refusal.what();
    }
    EXPECT_EQ(log, std::vector<std::string>{});
    EXPECT_TRUE(view.busy.empty());
    EXPECT_EQ(Contents(folder.path), before);
}

// Returns a prepare step for a case. The names are captured by value, since the step runs long
// after Link has returned; both are taken relative to the test's folder.
const auto Link = [](const char* target, const char* name, bool hard) {
    return [=](const TempFolder& folder) {
        if (hard)
            std::filesystem::create_hard_link(folder / target, folder / name);
        else
            std::filesystem::create_symlink(folder / target, folder / name);
    };
};

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        Case{"the default name of x.001", "x.001", "x.001", nullptr, "The piece \""},
        Case{"the default name of x.003", "x.003", "x.003", nullptr,
             "x.003\" would overwrite the file to split"},
        Case{"the default name of x.000", "x.000", "x.000", nullptr, "The probe file"},
        Case{"a symbolic link named like a piece", "data.bin", "out/data",
             Link("data.bin", "out/data.002", false), "out/data.002"},
        Case{"a hard link named like the batch file", "data.bin", "out/data",
             Link("data.bin", "out/data.BAT", true), "The batch file \""},
        Case{"a linked folder", "data.001", "via/data.zip",
             [](const TempFolder& folder) {
                 std::filesystem::create_directory_symlink(folder.path, folder / "via");
             },
             "via/data.001\" would overwrite the file to split"},
        Case{"a source named like the batch file", "y.bat", "out/y.bat", nullptr, "batch file \"y.BAT\""},
        Case{"a source named like a piece elsewhere", "x.002", "out/x.zip", nullptr, "piece \"x.002\""},
        Case{"a name the batch file cannot hold", "say \"hi\".txt", "out/say", nullptr, "double quote"},
        Case{"a name MS-DOS cannot stand bare", "c++.zip", "out/c", nullptr, "\"+\"", true}));

// With 3 pieces planned, x.004 lies past the last one, and x.0001 and x.01 have the wrong number
// of digits. x.000 passes here because the source is in src and the output in out; in the same
// folder it is refused as the probe file.
TEST(Safety, NamesThatOnlyLookLikePiecesPass)
{
    ScriptedPlatform platform;
    TempFolder folder;
    for (const char* source : {"x.0001", "x.004", "x.01", "x.bat.zip", "x.000"}) {
        const std::string path = folder / ("src/" + std::string(source));
        EXPECT_NO_THROW(CheckSplitIsSafe(platform, path, folder / "out/x.", 3, false)) << source;
    }
}

}  // namespace
