/*
 * Checks how output names are derived from a path, which names DOS tools can take, and how a
 * folder is tested for writing. The first two are tables of rows fed to parameterized tests, with
 * the path rule passed in, so Windows paths are checked on any system. The probe tests work on
 * real temporary folders through the scripted platform, whose hook records the file operations.
 * They look at what is left in the folder afterwards as much as at the error raised.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/OutputNaming.h"
#include "tests/support/ScriptedPlatform.h"
#include "tests/support/Scratch.h"

using namespace divaro;

namespace {

// One path with the two results expected under its rule. The base keeps its closing dot, so an
// extension can be appended directly.
struct NameRow {
    PathRule rule;
    const char* path;
    const char* namePart;
    const char* outputBase;
};

// Shows the path in failure output instead of the bytes of the row.
void PrintTo(const NameRow& row, std::ostream* os) { *os << row.path; }

class NameTable : public ::testing::TestWithParam<NameRow> {};

TEST_P(NameTable, NamePartAndOutputBase)
{
    const NameRow row = GetParam();
    EXPECT_EQ(NamePart(row.path, row.rule), row.namePart) << row.path;
    EXPECT_EQ(MakeOutputBase(row.path, row.rule), row.outputBase) << row.path;
}

// The base is cut at the first dot of the name, so a.b.c gives "a." and .hidden gives just ".",
// while dots in folder names do not count. Under the Windows rule a name starts after the last
// backslash or colon, and a forward slash does not separate: c:/x/y.zip has the name part
// /x/y.zip. Under the Posix rule only the slash separates, so a:b\c.txt is one name.
INSTANTIATE_TEST_SUITE_P(
    BothRules, NameTable,
    ::testing::Values(
        NameRow{PathRule::Windows, "c:\\temp\\msie301", "msie301", "c:\\temp\\msie301."},
        NameRow{PathRule::Windows, "c:\\downloads\\msie301.zip", "msie301.zip", "c:\\downloads\\msie301."},
        NameRow{PathRule::Windows, "c:\\data\\a.b.c", "a.b.c", "c:\\data\\a."},
        NameRow{PathRule::Windows, "c:\\old.dir\\data.zip", "data.zip", "c:\\old.dir\\data."},
        NameRow{PathRule::Windows, "c:\\temp\\", "", "c:\\temp\\."},
        NameRow{PathRule::Windows, "a:report", "report", "a:report."},
        NameRow{PathRule::Windows, "a:setup.exe", "setup.exe", "a:setup."},
        NameRow{PathRule::Windows, "c:/x/y.zip", "/x/y.zip", "c:/x/y."},
        NameRow{PathRule::Windows, "plain.txt", "plain.txt", "plain."},
        NameRow{PathRule::Posix, "/tmp/msie301", "msie301", "/tmp/msie301."},
        NameRow{PathRule::Posix, "/downloads/msie301.zip", "msie301.zip", "/downloads/msie301."},
        NameRow{PathRule::Posix, "/data/a.b.c", "a.b.c", "/data/a."},
        NameRow{PathRule::Posix, "/home/ana.lee/big.iso", "big.iso", "/home/ana.lee/big."},
        NameRow{PathRule::Posix, "/home/ana.lee/big", "big", "/home/ana.lee/big."},
        NameRow{PathRule::Posix, "/tmp/", "", "/tmp/."},
        NameRow{PathRule::Posix, "a:b\\c.txt", "a:b\\c.txt", "a:b\\c."},
        NameRow{PathRule::Posix, "plain", "plain", "plain."},
        NameRow{PathRule::Posix, "/x/.hidden", ".hidden", "/x/."}));

TEST(OutputNaming, FileNamesFromThePrefix)
{
    const std::string base = "/tmp/msie301.";
    // Numbers are padded to three digits but never cut: 12 becomes 012, and 1000 simply takes a
    // fourth digit.
    const std::pair<std::int64_t, const char*> pieces[] = {{1, "/tmp/msie301.001"},
                                                           {12, "/tmp/msie301.012"},
                                                           {999, "/tmp/msie301.999"},
                                                           {1000, "/tmp/msie301.1000"},
                                                           {123456, "/tmp/msie301.123456"}};
    for (const auto& [n, name] : pieces)
        EXPECT_EQ(PieceFileName(base, n), name);
    EXPECT_EQ(BatchFileName(base), "/tmp/msie301.BAT");
    EXPECT_EQ(PatternName(base), "/tmp/msie301.XXX");
}

struct DosRow {
    // Owned strings, unlike the pointers in NameRow, because one row is built by joining LongName
    // and the joined temporary would not outlive the expression.
    std::string base;
    std::string source;
    bool allowed;
};

void PrintTo(const DosRow& row, std::ostream* os) { *os << row.base << " / " << row.source; }

class DosTable : public ::testing::TestWithParam<DosRow> {};

TEST_P(DosTable, Verdict)
{
    const DosRow row = GetParam();
    EXPECT_EQ(CheckDosName(row.base, row.source, PathRule::Windows), row.allowed)
        << row.base << " / " << row.source;
}

// 64 characters with the extension, and none of them a forbidden one, so only the length can cause
// the refusal.
const std::string LongName = std::string(60, 'n') + ".zip";

// The name before the dot may have seven characters: abcdefg passes, abcdefgh does not. Length
// counts characters rather than UTF-8 bytes, and a long folder with dots does no harm. A space,
// plus, ampersand, comma, semicolon, equals sign or parenthesis is refused, in the output name or
// the source name as the rows place them, but a percent sign in the source name is allowed.
INSTANTIATE_TEST_SUITE_P(Names, DosTable,
                         ::testing::Values(DosRow{"c:\\temp\\abcdefg.", "c:\\dl\\x.zip", true},
                                           DosRow{"c:\\temp\\abcdefgh.", "c:\\dl\\x.zip", false},
                                           DosRow{"c:\\a.very.long.folder\\abc.", "c:\\dl\\x.zip", true},
                                           DosRow{"c:\\temp\\\xC3\xA9t\xC3\xA9.", "c:\\dl\\x.zip",
                                                  true},  // 4 characters, 6 bytes
                                           DosRow{"c:\\temp\\my big.", "c:\\dl\\x.zip", false},
                                           DosRow{"c:\\temp\\big.", "c:\\dl\\my big.zip", false},
                                           DosRow{"c:\\temp\\c.", "c:\\dl\\c++.zip", false},
                                           DosRow{"c:\\temp\\a&b.", "c:\\dl\\x.zip", false},
                                           DosRow{"c:\\temp\\x.", "c:\\dl\\a,b;c=d.zip", false},
                                           DosRow{"c:\\temp\\x.", "c:\\dl\\(1).zip", false},
                                           DosRow{"c:\\temp\\x.", "c:\\dl\\100%.zip", true},
                                           DosRow{"c:\\temp\\x.", "c:\\dl\\" + LongName, false}));

// --- the probe --------------------------------------------------------------

TEST(ProbeOutputFolder, CreatesAndRemovesTheProbe)
{
    TempFolder folder;
    ScriptedPlatform platform;
    std::vector<std::string> ops;
    // Joins operation and handle, so the expected list shows the probe created on handle 1 and
    // then deleted by name, with no handle.
    platform.beforeFileOp = [&](const std::string& op, int handle, std::int64_t) {
        ops.push_back(op + std::to_string(handle));
    };
    ProbeOutputFolder(platform, folder / "big.");
    EXPECT_EQ(ops, (std::vector<std::string>{"create1", "delete0"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
    // A handle left open would not show in the folder, which is already empty by now.
    EXPECT_FALSE(platform.handles().isOpen(1));
}

TEST(ProbeOutputFolder, LeavesAFileOfTheProbeNameAlone)
{
    TempFolder folder;
    WriteFile(folder / "x.000", "the source");
    // With both of these names taken the probe has to find yet another one, and must delete only
    // the file it made itself.
    WriteFile(folder / "x.000-probe-1", "someone else's");
    ScriptedPlatform platform;
    ProbeOutputFolder(platform, folder / "x.");
    EXPECT_EQ(ReadFile(folder / "x.000"), "the source");
    EXPECT_EQ(ReadFile(folder / "x.000-probe-1"), "someone else's");
    // Two entries: both files are still there and the probe is gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 2);
}

TEST(ProbeOutputFolder, ADanglingLinkOfTheProbeNameSurvives)
{
    TempFolder folder;
    // An existence test follows the link and finds nothing, so the name looks free. Creating
    // through it and then deleting the name would remove the user's link.
    std::filesystem::create_symlink(folder / "nowhere", folder / "x.000");
    ScriptedPlatform platform;
    ProbeOutputFolder(platform, folder / "x.");
    // is_symlink looks at the link itself, so it holds although the target does not exist.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "x.000"));
}

TEST(ProbeOutputFolder, AMissingFolderIsPathNotFound)
{
    TempFolder folder;
    ScriptedPlatform platform;
    try {
        ProbeOutputFolder(platform, folder / "missing/x.");
        // FAIL returns from the test, so a probe that raises nothing is reported here instead of
        // passing unnoticed.
        FAIL() << "no error";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), err::PathNotFound);
    }
}

TEST(ProbeOutputFolder, AReadOnlyFolderIsPermissionDenied)
{
    TempFolder folder;
    ScriptedPlatform platform;
    // Permission bits do not stop root, so the probe would succeed and the test would fail for no
    // fault of the code.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    std::filesystem::create_directory(folder / "ro");
    // Read and search without write: the folder can be reached, and only creating a file in it is
    // denied. That separates this case from the missing folder above.
    chmod((folder / "ro").c_str(), 0555);
    try {
        ProbeOutputFolder(platform, folder / "ro/x.");
        FAIL() << "no error";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), err::PermissionDenied);
    }
}

}  // namespace
