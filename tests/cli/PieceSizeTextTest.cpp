// Piece sizes typed on the command line: units, named sizes and what is refused.

#include "cli/PieceSizeText.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

namespace {

using divaro::cli::AcceptedPieceSizes;
using divaro::cli::NamedSizes;
using divaro::cli::ParsePieceSize;

struct SizeCase {
    const char* name;
    std::string text;
    std::optional<std::int64_t> bytes;  // none: refused
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class PieceSizeText : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PieceSizeText, ReadsAsUsersTypeIt)
{
    EXPECT_EQ(ParsePieceSize(GetParam().text), GetParam().bytes) << "\"" << GetParam().text << "\"";
}

constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Accepted, PieceSizeText,
    ::testing::Values(SizeCase{"Bytes", "1457664", 1457664}, SizeCase{"OneByte", "1", 1},
                      SizeCase{"LeadingZeros", "0010", 10}, SizeCase{"Largest", "9223372036854775807", Max},
                      SizeCase{"Kilo", "2K", 2048}, SizeCase{"KiloLower", "2k", 2048},
                      SizeCase{"Kibi", "4KiB", 4096}, SizeCase{"KibiLower", "4kib", 4096},
                      SizeCase{"KiloDecimal", "3KB", 3000}, SizeCase{"KiloDecimalLower", "3kB", 3000},
                      SizeCase{"Mega", "10M", 10485760}, SizeCase{"MegaDecimal", "25MB", 25000000},
                      SizeCase{"Giga", "1G", 1073741824}, SizeCase{"GigaDecimal", "1GB", 1000000000},
                      SizeCase{"Tera", "1T", 1099511627776}, SizeCase{"TeraDecimal", "1TB", 1000000000000},
                      SizeCase{"Peta", "1P", 1125899906842624},
                      SizeCase{"PetaDecimal", "2PB", 2000000000000000},
                      SizeCase{"ExaJustFits", "7E", 7 * (std::int64_t(1) << 60)},
                      SizeCase{"ExaDecimal", "9EB", 9000000000000000000},
                      SizeCase{"Floppy", "floppy", 1457664}, SizeCase{"Cd", "cd", 734003200},
                      SizeCase{"Dvd", "dvd", 4700000000}, SizeCase{"Fat32", "fat32", 4294967295},
                      SizeCase{"NamedInCapitals", "FAT32", 4294967295}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Refused, PieceSizeText,
    ::testing::Values(
        SizeCase{"Empty", "", std::nullopt}, SizeCase{"Zero", "0", std::nullopt},
        SizeCase{"ZeroWithUnit", "0M", std::nullopt}, SizeCase{"Fraction", "1.5M", std::nullopt},
        SizeCase{"Exponent", "1e6", std::nullopt}, SizeCase{"Hexadecimal", "0x10", std::nullopt},
        SizeCase{"Negative", "-5", std::nullopt}, SizeCase{"Plus", "+5", std::nullopt},
        SizeCase{"BlankBefore", " 5", std::nullopt}, SizeCase{"BlankBeforeUnit", "5 M", std::nullopt},
        SizeCase{"BlankAfter", "5 ", std::nullopt}, SizeCase{"UnknownUnit", "10X", std::nullopt},
        SizeCase{"BytesUnitAlone", "10B", std::nullopt}, SizeCase{"UnitAlone", "M", std::nullopt},
        SizeCase{"HalfBinaryUnit", "10Ki", std::nullopt}, SizeCase{"TrailingLetters", "10MBs", std::nullopt},
        SizeCase{"UnitTwice", "10MM", std::nullopt},
        SizeCase{"BeyondSixtyFourBits", "9223372036854775808", std::nullopt},
        SizeCase{"UnitBeyondSixtyFourBits", "8E", std::nullopt},
        SizeCase{"DecimalBeyondSixtyFourBits", "10EB", std::nullopt},
        SizeCase{"NameWithMore", "floppy2", std::nullopt}, SizeCase{"NameWithUnit", "cdK", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PieceSizeHelp, ListsEveryNamedSizeWithItsBytesAndBothKindsOfUnit)
{
    const std::string text = AcceptedPieceSizes();
    for (const auto& named : NamedSizes()) {
        const std::string line = "  " + std::string(named.name);
        const auto at = text.find(line + " ");
        ASSERT_NE(at, std::string::npos) << named.name << " missing from:\n" << text;
        const std::string rest = text.substr(at, text.find('\n', at) - at);
        EXPECT_NE(rest.find(std::to_string(named.bytes) + " bytes"), std::string::npos) << rest;
    }
    EXPECT_NE(text.find("K M G T P E"), std::string::npos) << text;
    EXPECT_NE(text.find("KB MB GB TB PB EB"), std::string::npos) << text;
}

// The completion and the man page carry the named sizes as copies; they must match the table.
std::string SourceFile(const std::string& path)
{
    std::ifstream in(std::string(DIVARO_SOURCE_DIR) + "/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PieceSizeCopies, CompletionOffersExactlyTheNamedSizes)
{
    const std::string completion = SourceFile("packaging/completion/divaro");
    const std::string start = "--size)\n                    COMPREPLY=($(compgen -W '";
    const auto at = completion.find(start);
    ASSERT_NE(at, std::string::npos);
    const auto from = at + start.size();
    std::string words;
    for (const auto& named : NamedSizes())
        words += (words.empty() ? "" : " ") + std::string(named.name);
    EXPECT_EQ(completion.substr(from, completion.find('\'', from) - from), words);
}

TEST(PieceSizeCopies, ManPageNamesEverySizeWithItsBytes)
{
    const std::string page = SourceFile("packaging/man/divaro-split.1");
    for (const auto& named : NamedSizes()) {
        const std::string entry =
            "\n.B " + std::string(named.name) + "\n" + std::to_string(named.bytes) + " bytes";
        EXPECT_NE(page.find(entry), std::string::npos) << named.name;
    }
    // No other name is listed among them.
    const auto list = page.find("may also name a common limit:");
    ASSERT_NE(list, std::string::npos);
    const std::string block = page.substr(list, page.find(".RE", list) - list);
    std::size_t entries = 0;
    for (auto at = block.find("\n.B "); at != std::string::npos; at = block.find("\n.B ", at + 1))
        ++entries;
    EXPECT_EQ(entries, NamedSizes().size());
}

}  // namespace
