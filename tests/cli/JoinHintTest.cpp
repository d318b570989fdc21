// The closing lines of divaro-split: how to join here, written for a shell.

#include "cli/JoinHint.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/PosixFiles.h"
#include "tests/support/Scratch.h"

namespace {

using divaro::cli::FindJoinCommand;

using divaro::cli::JoinHint;
using divaro::cli::JoinWays;
using divaro::cli::ShellWord;

struct HintCase {
    const char* name;
    std::string outputBase;
    bool joinScript;
    const char* joinCommand;  // none: nullptr
    std::string text;
};

void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

class JoinHints : public ::testing::TestWithParam<HintCase> {};

TEST_P(JoinHints, NameTheWaysThatExistHereAndTheBatchFile)
{
    JoinWays ways;
    ways.joinScript = GetParam().joinScript;
    if (GetParam().joinCommand)
        ways.joinCommand = GetParam().joinCommand;
    EXPECT_EQ(JoinHint(GetParam().outputBase, ways), GetParam().text);
}

const std::string Windows = "On Windows or MS-DOS:  ";

INSTANTIATE_TEST_SUITE_P(
    Cases, JoinHints,
    ::testing::Values(
        HintCase{
            "ScriptOnly", "msie301.", true, nullptr,
            "Join them here with:   sh msie301.sh\n" + Windows + "msie301.BAT, run in the pieces' folder\n"},
        HintCase{"ScriptAndCommand", "/media/stick/big.", true, "divaro-join",
                 "Join them here with:   sh /media/stick/big.sh\n"
                 "                   or: divaro-join /media/stick/big.001\n" +
                     Windows + "big.BAT, run in the pieces' folder\n"},
        HintCase{"NamesTheShellWouldSplitOrExpand", "Tom & Jerry $HOME `x`.", true,
                 "/opt/my tools/divaro-join",
                 "Join them here with:   sh 'Tom & Jerry $HOME `x`.sh'\n"
                 "                   or: '/opt/my tools/divaro-join' 'Tom & Jerry $HOME `x`.001'\n" +
                     Windows + "Tom & Jerry $HOME `x`.BAT, run in the pieces' folder\n"},
        HintCase{
            "SingleQuote", "it's.", true, nullptr,
            "Join them here with:   sh 'it'\\''s.sh'\n" + Windows + "it's.BAT, run in the pieces' folder\n"},
        HintCase{"NameLikeAnOption", "-x.", true, "divaro-join",
                 "Join them here with:   sh ./-x.sh\n"
                 "                   or: divaro-join ./-x.001\n" +
                     Windows + "-x.BAT, run in the pieces' folder\n"},
        HintCase{"NothingHere", "big.", false, nullptr, Windows + "big.BAT, run in the pieces' folder\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShellWords, PlainNamesStayAsTheyAreOthersAreQuoted)
{
    EXPECT_EQ(ShellWord("big-file_1.0+x,y:z@host%"), "big-file_1.0+x,y:z@host%");
    EXPECT_EQ(ShellWord(""), "''");
    EXPECT_EQ(ShellWord("a b"), "'a b'");
    EXPECT_EQ(ShellWord("a*"), "'a*'");
    EXPECT_EQ(ShellWord("~/x"), "'~/x'");
    EXPECT_EQ(ShellWord("caf\xc3\xa9"), "'caf\xc3\xa9'");
}

class FindJoin : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.path.empty()); }

    std::string Folder(const std::string& name, bool withJoin, mode_t mode = 0755)
    {
        auto folder = dir_.path / name;
        std::filesystem::create_directory(folder);
        if (withJoin) {
            WriteFile(folder / "divaro-join", "#!/bin/sh\n");
            chmod((folder / "divaro-join").c_str(), mode);
        }
        return folder.string();
    }

    TempFolder dir_;
    divaro::PosixPaths paths_;
};

TEST_F(FindJoin, OnTheSearchPathByNameElseBesideTheProgramByPath)
{
    const std::string empty = Folder("empty", false);
    const std::string tools = Folder("tools", true);
    const std::string program = Folder("program", true) + "/divaro-split";
    const std::string lone = Folder("lone", false) + "/divaro-split";
    const std::string search = empty + ":" + tools;

    EXPECT_EQ(FindJoinCommand(paths_, lone, search.c_str()), "divaro-join");
    EXPECT_EQ(FindJoinCommand(paths_, program, search.c_str()), "divaro-join");
    EXPECT_EQ(FindJoinCommand(paths_, program, empty.c_str()), dir_.path.string() + "/program/divaro-join");
    EXPECT_EQ(FindJoinCommand(paths_, program, nullptr), dir_.path.string() + "/program/divaro-join");
    EXPECT_EQ(FindJoinCommand(paths_, lone, empty.c_str()), std::nullopt);
    EXPECT_EQ(FindJoinCommand(paths_, lone, ""), std::nullopt);
}

TEST_F(FindJoin, AFileThatCannotBeRunDoesNotCount)
{
    const std::string plain = Folder("plain", true, 0644);
    EXPECT_EQ(FindJoinCommand(paths_, plain + "/divaro-split", plain.c_str()), std::nullopt);
}

}  // namespace
