/*
 * Runs the divaro-join program itself on sets split into temporary folders, and judges each run by
 * exit status, printed text and the file names left behind. Status 0 is a joined and verified
 * target, 3 a target checked by size only, 1 a join that failed, and 2 a request refused before
 * anything was written. Most checks search stdout and stderr together, so a message may move
 * between the two streams. A target left by one run makes the next one refuse, so tests build a
 * new set, delete the target or pass --force.
 */
#include <gtest/gtest.h>

#include "JoinSet.h"
#include "core/Manifest.h"

using namespace divaro;
namespace fs = std::filesystem;

namespace {

// `args` goes into a shell command line as it stands, so one string can hold several arguments,
// and callers must put each path through ShellQuoted.
Ran Join(const std::string& args) { return RunCommand(std::string(DIVARO_JOIN_BIN) + " " + args); }

// Any file of the set leads to the whole set.
struct EntryRow {
    std::string label;
    // A function rather than a string, because each set gets its own folder and its paths exist
    // only once the set is built.
    std::function<std::string(const JoinSet&)> path;
};

// Order matters: the larger sets are tried with the first row only.
const EntryRow Entries[] = {
    {"FirstPiece", [](const JoinSet& set) { return set.piece(1); }},
    {"LastPiece", [](const JoinSet& set) { return set.piece(set.request.pieceCount); }},
    {"Manifest", [](const JoinSet& set) { return ManifestFileName(set.request.outputBase); }},
    {"BatchFile", [](const JoinSet& set) { return BatchFileName(set.request.outputBase); }},
    {"Script", [](const JoinSet& set) { return JoinScriptFileName(set.request.outputBase); }},
};

TEST(JoinCommand, RebuildsEverySetFromAnyOfItsFiles)
{
    for (const SetRow& row : SetRows) {
        for (const EntryRow& entry : Entries) {
            SCOPED_TRACE(row.label + " from " + entry.label);
            // Built anew for each entry: the target joined from the previous one would otherwise
            // make this run refuse with status 2.
            JoinSet set(row.name, row.sourceSize, row.pieceSize);
            const Ran ran = Join(ShellQuoted(entry.path(set)));
            ASSERT_EQ(ran.status, 0) << (ran.out + ran.err);
            EXPECT_EQ(ReadFile(set.target()), set.source);
            // Expected counts the target among the set's files, so this shows both that it was
            // written and that nothing else was.
            EXPECT_EQ(FileNames(set.folder.path), Expected(set)) << "no temporary file left";
            EXPECT_NE((ran.out + ran.err).find("Finished writing " + set.target() + "\n"), std::string::npos)
                << (ran.out + ran.err);
            if (row.label != "ThreePieces")
                break;  // one way in is enough for the larger sets
        }
    }
}

TEST(JoinCommand, FindsTheSetWhenOnlyPartOfItIsThere)
{
    // Without a manifest the batch file names the pieces and the target.
    {
        // The blank, `&`, `%x%` and the two-byte UTF-8 letter test that the name survives being
        // written to the batch file and read back. 3500 bytes in pieces of 1000 make four pieces,
        // the last of 500.
        JoinSet set("only batch & %x% \xC3\xA9.bin", 3500, 1000);
        // Manifest and script both go, or the set could be found through them instead of the batch
        // file.
        fs::remove(ManifestFileName(set.request.outputBase));
        fs::remove(JoinScriptFileName(set.request.outputBase));
        const Ran ran = Join(ShellQuoted(set.piece(2)));
        ASSERT_EQ(ran.status, 3) << "joined, checked by size only: " << (ran.out + ran.err);
        EXPECT_TRUE(ran.out.ends_with("\nChecked by size only (no checksum file).\n")) << ran.out;
        EXPECT_EQ(ReadFile(set.target()), set.source);
    }
    // With the pieces alone they are taken by number, and the target must be named.
    {
        JoinSet set("bare.bin", 3500, 1000);
        for (const std::string& joinFile : JoinFileNames(set.request.outputBase))
            fs::remove(joinFile);
        const Ran unnamed = Join(ShellQuoted(set.piece(1)));
        // Pieces alone don't tell the name of the target, so the run is refused and the message
        // has to point to the option that supplies it.
        EXPECT_EQ(unnamed.status, 2) << (unnamed.out + unnamed.err);
        EXPECT_NE((unnamed.out + unnamed.err).find("--out"), std::string::npos) << (unnamed.out + unnamed.err);
        const Ran named = Join(ShellQuoted(set.piece(1)) + " --out " + ShellQuoted(set.target()));
        ASSERT_EQ(named.status, 3) << (named.out + named.err);
        EXPECT_EQ(ReadFile(set.target()), set.source);
        // A gap in the numbers is a missing piece, not the end of the set.
        fs::remove(set.target());
        fs::remove(set.piece(2));
        // The target of the join above is deleted first, or this run would end with 2 for an
        // existing file. Pieces 1, 3 and 4 are left, and stopping quietly after piece 1 would pass
        // off 1000 bytes as the whole.
        const Ran gap = Join(ShellQuoted(set.piece(1)) + " --out " + ShellQuoted(set.target()));
        EXPECT_EQ(gap.status, 1) << (gap.out + gap.err);
        EXPECT_NE((gap.out + gap.err).find("Error 53: File not found (" + set.piece(2) + ")\nNo joined file was written.\n"),
                  std::string::npos)
            << (gap.out + gap.err);
        EXPECT_FALSE(fs::exists(set.target()));
    }
}

TEST(JoinCommand, ADamagedPieceFailsByNameLeavingNoTarget)
{
    for (const Damage& damage : Damages) {
        SCOPED_TRACE(damage.label);
        JoinSet set("it's & $x.bin", 5000, 1000);
        // Piece 4 of 5 is neither the one named on the command line nor the last, so the error
        // must come from checking the whole set.
        damage.apply(set.piece(4));
        // Listed after the damage, so that whatever the damage did to the folder isn't blamed on
        // the join.
        const auto before = FileNames(set.folder.path);
        const Ran ran = Join(ShellQuoted(set.piece(1)));
        EXPECT_EQ(ran.status, 1) << (ran.out + ran.err);
        EXPECT_NE((ran.out + ran.err).find(damage.error), std::string::npos) << (ran.out + ran.err);
        EXPECT_NE((ran.out + ran.err).find("(" + set.piece(4) + ")\nNo joined file was written.\n"), std::string::npos)
            << (ran.out + ran.err);
        EXPECT_EQ(FileNames(set.folder.path), before) << "no target, no temporary file";
    }
}

TEST(JoinCommand, NeverReplacesAFileUnlessForced)
{
    JoinSet set("keep me.bin", 3000, 1000);
    WriteFile(set.target(), "the user's own file");
    const Ran refused = Join(ShellQuoted(set.piece(1)));
    EXPECT_EQ(refused.status, 2) << (refused.out + refused.err);
    EXPECT_NE((refused.out + refused.err).find("already exists"), std::string::npos) << (refused.out + refused.err);
    EXPECT_EQ(ReadFile(set.target()), "the user's own file");
    EXPECT_EQ(FileNames(set.folder.path), Expected(set));

    // With --quiet a successful join prints nothing on either stream, while --force lets it
    // replace the user's file.
    const Ran forced = Join(ShellQuoted(set.piece(1)) + " --force --quiet");
    EXPECT_EQ(forced.status, 0) << (forced.out + forced.err);
    EXPECT_EQ((forced.out + forced.err), "");
    EXPECT_EQ(ReadFile(set.target()), set.source);
}

TEST(JoinCommand, RefusesWhatIsNoSetWritingNothing)
{
    TempFolder folder;
    WriteFile(folder / "notes.txt", "x");
    const std::string cases[] = {
        "",                                                                   // nothing named
        ShellQuoted(folder / "notes.txt"),                                    // not a file of a split
        ShellQuoted(folder / "absent.001"),                                   // no such set
        ShellQuoted(folder / "a.001") + " " + ShellQuoted(folder / "b.001"),  // two at once
        "--bogus " + ShellQuoted(folder / "a.001"),
    };
    // The cases share one folder because none may write to it; the single listing after the loop
    // covers them all.
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        const Ran ran = Join(args);
        EXPECT_EQ(ran.status, 2) << (ran.out + ran.err);
        EXPECT_NE((ran.out + ran.err).find("divaro-join: "), std::string::npos) << (ran.out + ran.err);
    }
    EXPECT_EQ(FileNames(folder.path), std::vector<std::string>{"notes.txt"});
}

}  // namespace
