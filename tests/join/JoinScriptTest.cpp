/*
 * Runs the join script that comes with a set under each shell that Shells() returns, and holds it
 * to the same exit statuses as the divaro-join program: 0, 1, 2 and 3. The parameterized tests
 * cover rebuilding, refusing, and the commands the script prints for the user to paste. Two plain
 * tests at the end check the manifest, once with sha256sum and once by parsing what was written.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "JoinSet.h"
#include "Shells.h"
#include "core/Manifest.h"

using namespace divaro;
namespace fs = std::filesystem;

namespace {


using ScriptRebuilds = Script;

TEST_P(ScriptRebuilds, EverySetByteForByteAndNothingElse)
{
    for (const SetRow& row : SetRows) {
        SCOPED_TRACE(row.label);
        JoinSet set(row.name, row.sourceSize, row.pieceSize);
        const Ran ran = run(set);
        ASSERT_EQ(ran.status, 0) << (ran.out + ran.err);
        EXPECT_EQ(ReadFile(set.target()), set.source);
        EXPECT_EQ(FileNames(set.folder.path), Expected(set));
        // The script names the target without its folder, unlike divaro-join, which prints the
        // whole path.
        EXPECT_NE((ran.out + ran.err).find("Finished writing " + row.name + "\n"), std::string::npos) << (ran.out + ran.err);
    }
}

TEST_P(ScriptRebuilds, WithoutAManifestBySizesAlone)
{
    // The last argument has the set made without a manifest, so the script is written for a set
    // that never had one, instead of finding it deleted.
    JoinSet set("plain.bin", 2500, 1000, false);
    EXPECT_FALSE(fs::exists(ManifestFileName(set.request.outputBase)));
    const Ran ran = run(set);
    ASSERT_EQ(ran.status, 3) << "joined, checked by size only: " << (ran.out + ran.err);
    EXPECT_TRUE(ran.out.ends_with("\nChecked by size only (no checksum file).\n")) << ran.out;
    EXPECT_EQ(ReadFile(set.target()), set.source);
}

using ScriptRefuses = Script;

// The apostrophe, `&`, blank and `$x` in the name would each upset a shell command that left it
// unquoted. The script words its errors in its own way, hence `says` here and not `error`.
TEST_P(ScriptRefuses, ADamagedPieceByNameWritingNothing)
{
    for (const Damage& damage : Damages) {
        SCOPED_TRACE(damage.label);
        JoinSet set("it's & $x.bin", 5000, 1000);
        damage.apply(set.piece(4));
        const auto before = FileNames(set.folder.path);
        const Ran ran = run(set);
        EXPECT_EQ(ran.status, 1) << (ran.out + ran.err);
        EXPECT_NE((ran.out + ran.err).find("Piece " + set.pieceName(4) + " " + damage.says), std::string::npos)
            << (ran.out + ran.err);
        EXPECT_EQ(FileNames(set.folder.path), before) << "no target, no temporary file";
    }
}

// The shortened manifest is still well formed and true for piece 1, so checking its lines alone
// would pass and leave pieces 2 and 3 unchecked. The script has to notice that the manifest itself
// has changed.
TEST_P(ScriptRefuses, AChangedManifest)
{
    JoinSet set("data.bin", 3000, 1000);
    const std::string manifest = ManifestFileName(set.request.outputBase);
    std::string text = ReadFile(manifest);
    // Erases from just after the first line break to the end. With three pieces there is always a
    // break to find; without one, npos + 1 would wrap to 0 and empty the text.
    text.erase(text.find('\n') + 1);  // only the first piece left to check
    WriteFile(manifest, text);
    const Ran ran = run(set);
    EXPECT_EQ(ran.status, 1) << (ran.out + ran.err);
    EXPECT_NE((ran.out + ran.err).find("is not the one written with these pieces"), std::string::npos) << (ran.out + ran.err);
    EXPECT_FALSE(fs::exists(set.target()));
}

TEST_P(ScriptRefuses, ToReplaceAnExistingFileUnlessToldTo)
{
    JoinSet set("keep me.bin", 3000, 1000);
    WriteFile(set.target(), "the user's own file");
    const Ran refused = run(set);
    EXPECT_EQ(refused.status, 2) << (refused.out + refused.err);
    EXPECT_NE((refused.out + refused.err).find("keep me.bin already exists"), std::string::npos) << (refused.out + refused.err);
    EXPECT_EQ(ReadFile(set.target()), "the user's own file");

    const Ran forced = run(set, " -f");
    EXPECT_EQ(forced.status, 0) << (forced.out + forced.err);
    EXPECT_EQ(ReadFile(set.target()), set.source);
}

// The line after `prefix` in the script's output, up to `end`.
std::string Suggested(const std::string& output, const std::string& prefix, const std::string& end = "\n")
{
    // With prefix "Usage: " and end " [-f]\n", the output "Usage: a b [-f]\n" gives start 7 and
    // length 3, so "a b". A missing prefix gives an empty string, which callers assert against.
    const std::size_t from = output.find(prefix);
    if (from == std::string::npos)
        return {};
    const std::size_t start = from + prefix.size();
    // If `end` is missing the length becomes huge, and substr cuts it to the rest of the output.
    return output.substr(start, output.find(end, start) - start);
}

TEST_P(ScriptRefuses, WithCommandsThatPastedIntoAShellRunThisScript)
{
    if (!Installed("dash"))
        GTEST_SKIP() << "dash is not installed";
    // Each name breaks a different quoting mistake: doubled blanks collapse, `$HOME` and the two
    // `touch` forms expand, an apostrophe closes a quoted string, and a leading `-` looks like an
    // option.
    const std::string names[] = {"two  blanks.bin", "$HOME `touch backticked` $(touch substituted).bin",
                                 "it's.bin", "-n.bin"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        JoinSet set(name, 2500, 1000);
        // Running inside the pieces' folder also means that a `touch` that did get executed would
        // leave its file there, where the listings below would show it.
        const std::string inFolder = "cd " + ShellQuoted(set.folder.path.string()) + " && ";

        // The usage line's command, as a user in the pieces' folder types it.
        const Ran usage = run(set, " -x");
        EXPECT_EQ(usage.status, 2) << (usage.out + usage.err);
        // Stops before " [-f]", which marks an optional argument and isn't part of the command to
        // type.
        const std::string typed = Suggested((usage.out + usage.err), "Usage: ", " [-f]\n");
        ASSERT_FALSE(typed.empty()) << (usage.out + usage.err);
        // The outer shell removes the quotes ShellQuoted added, so dash parses the suggested text
        // just as if it had been pasted.
        const Ran joined = RunCommand(inFolder + "dash -c " + ShellQuoted(typed));
        EXPECT_EQ(joined.status, 0) << typed << "\n" << (joined.out + joined.err);
        EXPECT_EQ(FileNames(set.folder.path), Expected(set)) << typed;

        // Overwrites the target just joined, which both provokes the refusal and lets the later
        // comparison prove that the suggested command really replaced it.
        WriteFile(set.target(), "the user's own file");
        const Ran refused = run(set);
        EXPECT_EQ(refused.status, 2) << (refused.out + refused.err);
        const std::string replace = Suggested((refused.out + refused.err), "To replace it, run: ");
        ASSERT_FALSE(replace.empty()) << (refused.out + refused.err);
        const Ran forced = RunCommand(inFolder + "dash -c " + ShellQuoted(replace));
        EXPECT_EQ(forced.status, 0) << replace << "\n" << (forced.out + forced.err);
        // Compared inside EXPECT_TRUE, so a failure prints the command and not the contents of
        // both files.
        EXPECT_TRUE(ReadFile(set.target()) == set.source) << replace << ": the target is rebuilt";
        EXPECT_EQ(FileNames(set.folder.path), Expected(set)) << replace << ": it ran nothing else";
    }
}

// To GoogleTest each alias of Script is a suite of its own, so each needs its own instantiation to
// run at all.
INSTANTIATE_TEST_SUITE_P(Shells, ScriptRebuilds, ::testing::ValuesIn(Shells()), ShellName);
INSTANTIATE_TEST_SUITE_P(Shells, ScriptRefuses, ::testing::ValuesIn(Shells()), ShellName);

TEST(Manifest, IsCheckedBySha256sumInThePiecesFolder)
{
    if (!Installed("sha256sum"))
        GTEST_SKIP() << "sha256sum is not installed";
    for (const SetRow& row : SetRows) {
        SCOPED_TRACE(row.label);
        JoinSet set(row.name, row.sourceSize, row.pieceSize);
        // The manifest lists bare names, so sha256sum must run in the pieces' folder. The `./`
        // keeps a name that starts with `-` from being read as an option.
        const std::string check = "cd " + ShellQuoted(set.folder.path.string()) + " && sha256sum -c ./" +
                                  ShellQuoted(NamePart(ManifestFileName(set.request.outputBase)));
        const Ran good = RunCommand(check);
        EXPECT_EQ(good.status, 0) << (good.out + good.err);
        // Spoils a piece that the manifest lists, so each row of SetRows must have at least two
        // pieces.
        WriteFile(set.piece(2), "not the piece");
        const Ran bad = RunCommand(check);
        EXPECT_NE(bad.status, 0);
        EXPECT_NE((bad.out + bad.err).find(set.pieceName(2) + ": FAILED"), std::string::npos) << (bad.out + bad.err);
    }
}

TEST(Manifest, ReadsBackWhatItWrites)
{
    std::vector<Sha256> digests(3);
    // Fills the digests with 0x11, 0x22 and 0x33, so lines in the wrong order would show.
    for (std::size_t i = 0; i < digests.size(); ++i)
        digests[i].fill(static_cast<unsigned char>(0x11 * (i + 1)));
    // The folder is dropped and a three-digit number added, giving `a b\c.003` for the third
    // piece. The backslash is there because the sha256sum format escapes it, and parsing must undo
    // that.
    const auto lines = ParseManifest(ManifestText("/some/folder/a b\\c.", digests));
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 3u);
    EXPECT_EQ((*lines)[2].name, "a b\\c.003");
    EXPECT_EQ((*lines)[2].digest, digests[2]);
    // The first line's digest is far too short. The second announces an escaped name with its
    // leading backslash, but `\q` is no escape in that format.
    for (const char* bad :
         {"abc  x.001\n", "\\0000000000000000000000000000000000000000000000000000000000000000  \\q\n"})
        EXPECT_FALSE(ParseManifest(bad)) << bad;
}

}  // namespace
