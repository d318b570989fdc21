// Runs the built divaro-split in temporary folders and looks at what it leaves.

#include <gtest/gtest.h>

#include <ostream>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/Scratch.h"
#include "tests/support/TmpfsMount.h"

namespace fs = std::filesystem;

namespace {

class SplitCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir_.path.empty());
        work_ = dir_.path / "work";
        fs::create_directory(work_);
    }

    // Runs the program in the work folder, stdin from /dev/null, never a terminal.
    Ran Run(const std::vector<std::string>& args) { return RunChild(DIVARO_SPLIT_BIN, args, work_); }

    std::set<std::string> Listing(const fs::path& folder)
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    TempFolder dir_;
    fs::path work_;
};

std::string BatchText(const std::string& copyLine)
{
    return "@Echo off\r\nEcho Created with Divaro.\r\nEcho.\r\nEcho Reading source files...\r\n" + copyLine +
           "\r\nEcho.\r\nEcho Finished writing msie301.zip\r\nPAUSE";
}

struct FormCase {
    const char* name;
    std::vector<std::string> extra;
    std::string batch;
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class SplitForms : public SplitCommand, public ::testing::WithParamInterface<FormCase> {};

TEST_P(SplitForms, WritesPiecesThatJoinToTheSourceAndTheBatchFile)
{
    const std::string source = EveryByte(3000000);
    WriteFile(work_ / "msie301.zip", source);
    std::vector<std::string> args = GetParam().extra;
    args.push_back("msie301.zip");

    Ran run = Run(args);

    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no progress line when stderr is not a terminal";
    EXPECT_EQ(Listing(work_),
              (std::set<std::string>{"msie301.zip", "msie301.001", "msie301.002", "msie301.003",
                                     "msie301.BAT", "msie301.sh", "msie301.sha256"}));
    EXPECT_EQ(fs::file_size(work_ / "msie301.001"), 1457664u);
    EXPECT_EQ(fs::file_size(work_ / "msie301.002"), 1457664u);
    EXPECT_EQ(fs::file_size(work_ / "msie301.003"), 84672u);
    EXPECT_EQ(
        ReadFile(work_ / "msie301.001") + ReadFile(work_ / "msie301.002") + ReadFile(work_ / "msie301.003"),
        source);
    EXPECT_EQ(ReadFile(work_ / "msie301.zip"), source);
    EXPECT_EQ(ReadFile(work_ / "msie301.BAT"), GetParam().batch);
}

INSTANTIATE_TEST_SUITE_P(
    BothForms, SplitForms,
    ::testing::Values(
        FormCase{"Windows",
                 {},
                 BatchText(R"(copy /b "msie301.001" + "msie301.002" + "msie301.003" "msie301.zip")")},
        FormCase{"Dos", {"--dos"}, BatchText("copy /b msie301.001 + msie301.002 + msie301.003 msie301.zip")}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    std::string sourceName;
    std::size_t sourceSize;
    std::vector<std::string> args;  // the source name is added last
    std::string errPart;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusals : public SplitCommand, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, ExitTwoAndWriteNothing)
{
    const auto& c = GetParam();
    const std::string source = EveryByte(c.sourceSize);
    WriteFile(work_ / c.sourceName, source);
    std::vector<std::string> args = c.args;
    args.push_back(c.sourceName);

    Ran run = Run(args);

    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.errPart), std::string::npos) << run.err;
    EXPECT_EQ(Listing(work_), std::set<std::string>{c.sourceName});
    EXPECT_EQ(ReadFile(work_ / c.sourceName), source);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        RefusalCase{"DosWithLongName", "averylongname.zip", 3000, {"--dos", "--size", "1000"}, "MS-DOS"},
        RefusalCase{"DosWithBlankInName", "a b.zip", 3000, {"--dos", "--size", "1000"}, "MS-DOS"},
        RefusalCase{"SmallerThanOnePiece", "small.zip", 1000000, {}, "two pieces"},
        RefusalCase{"SizeOfTheWholeFile", "whole.zip", 5000, {"--size", "5000"}, "two pieces"},
        RefusalCase{"EmptySource", "empty.zip", 0, {"--size", "1"}, "two pieces"},
        RefusalCase{"PieceWouldBeTheSource", "x.001", 3000, {"--size", "1000"}, ""},
        RefusalCase{"ZeroSize", "a.zip", 3000, {"--size", "0"}, "--size"},
        RefusalCase{"SizeNotANumber", "a.zip", 3000, {"--size", "1e6"}, "--size"},
        RefusalCase{
            "SizeWithFractionListsWhatIsAccepted", "a.zip", 3000, {"--size", "1.5M"}, "KB MB GB TB PB EB"},
        RefusalCase{
            "NamedSizeLargerThanTheFile", "a.zip", 3000, {"--size", "fat32"}, "pieces of 4294967295 bytes"},
        RefusalCase{"UnknownOption", "a.zip", 3000, {"--sise", "100"}, "unknown option"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TypedSizeCase {
    const char* name;
    std::vector<std::string> args;  // the source name is added last
    std::vector<std::uintmax_t> pieces;
};

void PrintTo(const TypedSizeCase& c, std::ostream* os) { *os << c.name; }

class TypedSizes : public SplitCommand, public ::testing::WithParamInterface<TypedSizeCase> {};

TEST_P(TypedSizes, SplitIntoPiecesOfThatSize)
{
    std::uintmax_t total = 0;
    for (auto size : GetParam().pieces)
        total += size;
    const std::string source = EveryByte(total);
    WriteFile(work_ / "big.iso", source);
    std::vector<std::string> args = GetParam().args;
    args.push_back("big.iso");

    Ran run = Run(args);

    ASSERT_EQ(run.status, 0) << run.err;
    std::string joined;
    for (std::size_t n = 1; n <= GetParam().pieces.size(); ++n) {
        const fs::path piece = work_ / ("big.00" + std::to_string(n));
        ASSERT_TRUE(fs::exists(piece)) << piece;
        EXPECT_EQ(fs::file_size(piece), GetParam().pieces[n - 1]) << piece;
        joined += ReadFile(piece);
    }
    EXPECT_FALSE(fs::exists(work_ / ("big.00" + std::to_string(GetParam().pieces.size() + 1))));
    EXPECT_EQ(joined, source);
    EXPECT_NE(run.out.find("big.BAT"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedSizes,
    ::testing::Values(TypedSizeCase{"PowersOf1024", {"--size", "10M"}, {10485760, 7}},
                      TypedSizeCase{"PowersOf1000", {"--size", "25MB"}, {25000000, 1}},
                      TypedSizeCase{"KibiWithEquals", {"--size=2KiB"}, {2048, 2048, 904}},
                      TypedSizeCase{"Floppy", {"--size", "floppy"}, {1457664, 1457664, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

struct MissingCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class MissingFolder : public SplitCommand, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingFolder, ReportsPathNotFoundAndExitsOne)
{
    WriteFile(work_ / "big.zip", EveryByte(3000000));

    Ran run = Run(GetParam().args);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error 76: Path not found (nowhere/)\nThis file cannot be split.\n");
    EXPECT_EQ(Listing(work_), std::set<std::string>{"big.zip"});
}

INSTANTIATE_TEST_SUITE_P(Cases, MissingFolder,
                         ::testing::Values(MissingCase{"OfTheSource", {"nowhere/big.zip"}},
                                           MissingCase{"OfTheOutput", {"--out", "nowhere/big", "big.zip"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SplitCommand, FullDiskCancelsWithoutATerminalAndKeepsTheSource)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    fs::path folder = dir_.path / "disk";
    fs::create_directory(folder);
    TmpfsMount disk(folder, "size=1m");
    if (!disk.mounted())
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    const std::string source = EveryByte(3000000);
    WriteFile(work_ / "big.zip", source);

    Ran run = Run({"--out", disk / "big", "big.zip"});

    disk.unmount();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Error 61: Disk full (" + disk / "big.001" + ")\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\r'), std::string::npos);
    EXPECT_EQ(ReadFile(work_ / "big.zip"), source);
}

}  // namespace
