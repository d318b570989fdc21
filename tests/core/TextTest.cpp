// The text helpers: shell quoting as sh reads it back, line ends, lines, whole files.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Text.h"
#include "tests/support/Scratch.h"
#include "tests/support/ScriptedPlatform.h"

using namespace divaro;

namespace {

TEST(ShellQuoted, ShReadsBackEveryAwkwardNameLiterally)
{
    for (const std::string name :
         {"plain", "it's", "''", "-n", "$HOME `id` \"x\" \\ *", "tab\there", "new\nline"}) {
        // popen hands the line to a real sh, which undoes the quoting; printf %s then writes the
        // argument without adding a line end, so the output must equal the name byte for byte.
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
    // CR LF counts as one break, but LF CR as two, so "c\n\rd" gets an empty line in the middle.
    EXPECT_EQ(CrToLf("a\rb\r\nc\n\rd\r"), "a\nb\nc\n\nd\n");
    EXPECT_EQ(CrToLf("\r\r\n"), "\n\n");
    EXPECT_EQ(CrToLf(""), "");
}

TEST(SplitLines, DropsTheCrBeforeLfAndKeepsEmptyLines)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(SplitLines("a\r\n\nb"), (Lines{"a", "", "b"}));
    // A final LF ends the last line and does not begin an empty one. A CR with no LF after it
    // stays in the text, even at the very end.
    EXPECT_EQ(SplitLines("a\n"), (Lines{"a"}));
    EXPECT_EQ(SplitLines("a\rb\r"), (Lines{"a\rb"}));
    EXPECT_EQ(SplitLines(""), Lines{});
}

TEST(ReadPlainFile, ReadsEveryByteAndNeverThroughALink)
{
    TempFolder dir;
    // The length is given because the text holds a zero byte, at which the string would otherwise
    // end after 6 of its 11 bytes.
    const std::string bytes("line\r\n\0bin\xFF", 11);
    WriteFile(dir / "join.sha256", bytes);
    WriteFile(dir / "empty", "");
    ASSERT_EQ(::symlink((dir / "join.sha256").c_str(), (dir / "link").c_str()), 0);
    ScriptedPlatform machine;
    EXPECT_EQ(ReadPlainFile(machine, dir / "join.sha256"), bytes);
    EXPECT_EQ(ReadPlainFile(machine, dir / "empty"), "");
    EXPECT_THROW(ReadPlainFile(machine, dir / "link"), RunError);
    EXPECT_THROW(ReadPlainFile(machine, dir / "gone"), RunError);
    // Four reads were made, so four handles are checked: a leak shows even if each read had taken
    // a new one.
    for (int h = FirstFreeHandle; h < FirstFreeHandle + 4; ++h)
        EXPECT_FALSE(machine.handles().isOpen(h)) << "each handle is closed, after a failure too";
}

}  // namespace
