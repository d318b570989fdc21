// The text helpers: shell quoting as sh reads it back, line ends, lines.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/Text.h"

using namespace divaro;

namespace {

TEST(ShellQuoted, ShReadsBackEveryAwkwardNameLiterally)
{
    for (const std::string name :
         {"plain", "it's", "''", "-n", "$HOME `id` \"x\" \\ *", "tab\there", "new\nline"}) {
        std::FILE* pipe = ::popen(("printf %s " + ShellQuoted(name)).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        EXPECT_EQ(::pclose(pipe), 0);
        EXPECT_EQ(out, name);
    }
}

TEST(CrToLf, EachLineBreakBecomesOneLf)
{
    EXPECT_EQ(CrToLf("a\rb\r\nc\n\rd\r"), "a\nb\nc\n\nd\n");
    EXPECT_EQ(CrToLf("\r\r\n"), "\n\n");
    EXPECT_EQ(CrToLf(""), "");
}

TEST(SplitLines, DropsTheCrBeforeLfAndKeepsEmptyLines)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(SplitLines("a\r\n\nb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(SplitLines("a\n"), (Lines{"a"}));
    EXPECT_EQ(SplitLines("a\rb\r"), (Lines{"a\rb"}));
    EXPECT_EQ(SplitLines(""), Lines{});
}

}  // namespace
