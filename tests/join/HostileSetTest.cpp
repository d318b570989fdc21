/*
 * Builds small sets of three pieces, spoils each in one way and runs the real join command or the
 * join script on them, expecting a given status and message and an unchanged folder. Tables hold
 * the ways: a row's prepare function changes the set, and the test lists the folder after that and
 * again after the run. A file name beside the set's folder serves to catch anything written
 * outside it. The script's tests run once under each shell from Shells() and go on to joins that
 * must succeed, with odd names and with different SHA-256 tools. Folders of chosen tools stand in
 * for the search path there, which decides what the script can find.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <random>

#include "JoinSet.h"
#include "Shells.h"
#include "core/Manifest.h"

using namespace divaro;
namespace fs = std::filesystem;

namespace {

// The arguments are pasted into a shell command, so callers quote each path themselves.
Ran Join(const std::string& args) { return RunCommand(std::string(DIVARO_JOIN_BIN) + " " + args); }

// A name beside the set's folder that no test shares.
std::string OutsideName()
{
    // Static, so each call in one process draws a new number; the process id as the seed gives
    // test processes running side by side different sequences.
    static std::mt19937 random(static_cast<unsigned>(::getpid()));
    return "divaro-outside-" + std::to_string(random());
}

std::string Manifest(const JoinSet& set) { return ManifestFileName(set.request.outputBase); }
std::string Batch(const JoinSet& set) { return BatchFileName(set.request.outputBase); }

// The manifest with line `n` (1 is the first piece's) given another name.
void RenameInManifest(const JoinSet& set, int n, const std::string& name)
{
    std::string text = ReadFile(Manifest(set));
    std::size_t at = 0;
    // Skips n line ends. The manifest begins with one heading line, so skipping one lands on the
    // first piece's line.
    for (int k = 0; k < n; ++k)
        at = text.find('\n', at) + 1;
    // A line starts with 64 hex digits and two separating characters, so the name begins 66
    // characters in and runs to the line end.
    const std::size_t nameAt = at + 66;
    text.replace(nameAt, text.find('\n', nameAt) - nameAt, name);
    WriteFile(Manifest(set), text);
}

void Replace(const std::string& path, const std::string& from, const std::string& to)
{
    std::string text = ReadFile(path);
    const auto at = text.find(from);
    // Fails when the text looked for is not there, since the set would then go unspoiled. It
    // leaves only this helper, not the test that called it.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    WriteFile(path, text);
}

// A set that something or someone made hostile, and what divaro-join must say.
struct HostileRow {
    std::string label;
    // False builds the set without a manifest, so the command has only sizes and counts to go by.
    bool checksums;
    // Changes the set; returns the arguments after the first piece's path.
    std::function<std::string(JoinSet&, const std::string& outside)> prepare;
    // In these rows 2 goes with a name, link or folder that is refused for what it is. 1 goes with
    // pieces or records that are absent, cut off or do not agree, and with the name of a million
    // letters.
    int status;
    std::string says;
    std::int64_t piece = 0;  // above 0: the failure names this piece by its path
};

// A row that spoils the batch file or the manifest first removes the files that could supply the
// same facts. Where only the manifest is spoiled and the script is gone, --out names the target.
// --force makes sure that a refusal is about the target itself and not about replacing a file.
const HostileRow HostileRows[] = {
    {"ScriptTargetUpward", true,
     [](JoinSet& set, const std::string& outside) {
         // No file of that name exists beforehand, so the test also shows that none is created one
         // folder up.
         SetScriptValue(set, "target", ShellQuoted("../" + outside));
         return std::string(" --force");
     },
     2, "names the joined file \"../divaro-outside-"},
    {"ScriptTargetAbsolute", true,
     [](JoinSet& set, const std::string& outside) {
         SetScriptValue(set, "target", ShellQuoted((set.folder.path.parent_path() / outside).string()));
         return std::string(" --force");
     },
     2, "which holds \"/\""},
    {"BatchTargetUpward", true,
     [](JoinSet& set, const std::string& outside) {
         fs::remove(set.script());
         fs::remove(Manifest(set));
         // The batch file ends its lines with a carriage return and line feed; matching both picks
         // the target name at a line's end and not a piece's name within it.
         Replace(Batch(set), " \"" + set.name + "\"\r\n", " \"../" + outside + "\"\r\n");
         return std::string(" --force");
     },
     2, "names the joined file"},
    {"BatchPieceAbsolute", true,
     [](JoinSet& set, const std::string&) {
         fs::remove(set.script());
         fs::remove(Manifest(set));
         Replace(Batch(set), "\"" + set.pieceName(2) + "\"", "\"/etc/hostname\"");
         return std::string();
     },
     2, "names a piece \"/etc/hostname\""},
    {"ManifestPieceUpward", true,
     [](JoinSet& set, const std::string&) {
         fs::remove(set.script());
         RenameInManifest(set, 2, "../" + set.pieceName(2));
         return " --out " + ShellQuoted(set.target());
     },
     2, "names a piece \"../"},
    {"ManifestNulInName", true,
     [](JoinSet& set, const std::string&) {
         fs::remove(set.script());
         // The NUL is added as a string of length 1 because a literal would end at it, and the
         // name would lose the part that follows.
         RenameInManifest(set, 2, set.pieceName(2) + std::string(1, '\0') + "x");
         return " --out " + ShellQuoted(set.target());
     },
     2, "holds a NUL character"},
    {"ManifestEscapeSequence", true,
     [](JoinSet& set, const std::string&) {
         fs::remove(set.script());
         // Printed raw, the first sequence would set a terminal's title and the second clear its
         // screen. The message has to show them as the visible text \x1B and \x07.
         RenameInManifest(set, 2, "\x1B]0;owned\x07\x1B[2J.002");
         return " --out " + ShellQuoted(set.target());
     },
     2, "\"\\x1B]0;owned\\x07\\x1B[2J.002\", which holds a control character"},
    {"ManifestHugeName", true,
     [](JoinSet& set, const std::string&) {
         fs::remove(set.script());
         // The name must be shortened to its two ends with dots between them, which the size limit
         // in the test checks as well.
         RenameInManifest(set, 2, std::string(1000000, 'n'));
         return " --out " + ShellQuoted(set.target());
     },
     1, "nnn...nnn"},
    {"SymbolicLinkPiece", true,
     [](JoinSet& set, const std::string&) {
         fs::create_directory(set.folder / "real");
         fs::rename(set.piece(2), set.folder / "real/piece");
         // The link leads to the genuine piece, so its size and digest are right and only its
         // being a link can cause the refusal.
         fs::create_symlink(set.folder / "real/piece", set.piece(2));
         return std::string();
     },
     2, " is a symbolic link"},
    {"StrayHugeNumber", false,
     [](JoinSet& set, const std::string&) {
         for (const std::string& joinFile : JoinFileNames(set.request.outputBase))
             fs::remove(joinFile);
         // Pieces 1 to 3 exist and this file bears a number far beyond them. The error has to name
         // piece 4, the first gap, so the highest number found must not cost a step for each
         // number below it.
         WriteFile(set.piece(100000000000), "x");
         return " --out " + ShellQuoted(set.target());
     },
     1, "Error 53: File not found", 4},
    {"ScriptHugeCount", false,
     [](JoinSet& set, const std::string&) {
         fs::remove(Batch(set));
         // The four values agree with each other: 999999999999999999 pieces of 1 byte make that
         // same total. Pieces 1 to 3 are not 1 byte long, yet it is the absence of piece 4 that
         // must be reported.
         SetScriptValue(set, "count", "999999999999999999");
         SetScriptValue(set, "size", "1");
         SetScriptValue(set, "last", "1");
         SetScriptValue(set, "total", "999999999999999999");
         return std::string();
     },
     1, "Error 53: File not found", 4},
    {"ManifestHugeCount", true,
     [](JoinSet& set, const std::string&) {
         fs::remove(set.script());
         // The heading now promises far more lines than the three that follow, which must be
         // noticed without making room for that many.
         Replace(Manifest(set), "Pieces: 3\n", "Pieces: 999999999999999999\n");
         return " --out " + ShellQuoted(set.target());
     },
     1, "is cut off"},
    {"ManifestCutOff", true,
     [](JoinSet& set, const std::string&) {
         fs::remove(set.script());
         std::string text = ReadFile(Manifest(set));
         // Searching back from size - 2 steps over the line end that closes the text and finds the
         // one before it, so exactly the last line is erased.
         text.erase(text.rfind('\n', text.size() - 2) + 1);  // the last line gone
         WriteFile(Manifest(set), text);
         return " --out " + ShellQuoted(set.target());
     },
     1, "is cut off"},
    {"ManifestNotTheScriptsOwn", true,
     [](JoinSet& set, const std::string&) {
         // Lowering the count and dropping a line leaves a manifest that agrees with itself. Only
         // the script, which is kept, can show that it belongs to another set.
         Replace(Manifest(set), "Pieces: 3\n", "Pieces: 2\n");
         std::string text = ReadFile(Manifest(set));
         text.erase(text.rfind('\n', text.size() - 2) + 1);
         WriteFile(Manifest(set), text);
         return std::string();
     },
     1, "is not the one written with these pieces"},
    {"ScriptCutOff", true,
     [](JoinSet& set, const std::string&) {
         const std::string text = ReadFile(set.script());
         WriteFile(set.script(), text.substr(0, text.size() / 2 + 1));
         return std::string();
     },
     1, "it was cut short or changed"},
    {"BatchCutOff", false,
     [](JoinSet& set, const std::string&) {
         fs::remove(set.script());
         std::string text = ReadFile(Batch(set));
         // All copy lines stay in place and only the closing lines go, so the list of pieces still
         // looks complete.
         text.erase(text.find("Echo.\r\nEcho Finished"));
         WriteFile(Batch(set), text);
         return std::string();
     },
     1, "is cut off after its copy lines"},
    {"StrayNextNumber", false,
     [](JoinSet& set, const std::string&) {
         // As long as a full piece, so its size gives nothing away; the script's record of 3
         // pieces does.
         WriteFile(set.piece(4), std::string(1000, 'x'));
         return std::string();
     },
     1, "Error 52: Bad file name or number: it is not a piece of this set (every byte.sh records 3 pieces)", 4},
    {"MissingLastPieceCounted", false,
     [](JoinSet& set, const std::string&) {
         // The batch file is kept and still counts three pieces, so the set cannot pass for a
         // complete one of two.
         fs::remove(set.script());
         fs::remove(set.piece(3));
         return std::string();
     },
     1, "Error 53: File not found", 3},
    {"ShortFirstPieceBySizes", false,
     [](JoinSet& set, const std::string&) {
         fs::remove(set.script());
         fs::resize_file(set.piece(1), 999);
         return std::string();
     },
     1, "Error 62: Input past end of file: 999 bytes, not 1000", 1},
    {"TargetIsALink", true,
     [](JoinSet& set, const std::string& outside) {
         // The file outside exists before the run, so the test can compare its contents afterwards
         // and see whether the link was followed.
         WriteFile(set.folder.path.parent_path() / outside, "someone's file");
         fs::create_symlink(set.folder.path.parent_path() / outside, set.target());
         return std::string(" --force");
     },
     2, "is not a plain file and was left as it is"},
    {"TargetIsAFolder", true,
     [](JoinSet& set, const std::string&) {
         fs::create_directory(set.target());
         return std::string(" --force");
     },
     2, "is a folder"},
};

TEST(JoinCommandRefuses, HostileSetsWritingNothingInsideOrOutsideTheFolder)
{
    for (const HostileRow& row : HostileRows) {
        SCOPED_TRACE(row.label);
        JoinSet set("every byte.bin", 2999, 1000, row.checksums);
        const std::string outside = OutsideName();
        const fs::path outsidePath = set.folder.path.parent_path() / outside;
        const std::string args = row.prepare(set, outside);
        // Looked up after prepare, because some rows put a file there themselves. The folder is
        // listed after it for the same reason.
        const bool outsideThere = fs::exists(outsidePath);
        const std::string outsideBefore = outsideThere ? ReadFile(outsidePath) : "";
        const auto before = FileNames(set.folder.path);

        const Ran ran = Join(ShellQuoted(set.piece(1)) + args);
        EXPECT_EQ(ran.status, row.status) << (ran.out + ran.err);
        EXPECT_NE((ran.out + ran.err).find(row.says), std::string::npos) << (ran.out + ran.err);
        if (row.piece > 0) {
            // The path in brackets stands directly before the closing sentence, so the failure
            // must name this very piece.
            EXPECT_NE((ran.out + ran.err).find("(" + set.piece(row.piece) + ")\nNo joined file was written.\n"),
                      std::string::npos)
                << (ran.out + ran.err);
        }
        EXPECT_EQ((ran.out + ran.err).find('\x1B'), std::string::npos) << "no raw escape reaches the terminal";
        EXPECT_LT((ran.out + ran.err).size(), 2000u) << "long names are shortened";
        EXPECT_EQ(FileNames(set.folder.path), before) << "nothing written in the folder";
        EXPECT_EQ(fs::exists(outsidePath), outsideThere) << "nothing written beside it";
        if (outsideThere) {
            EXPECT_EQ(ReadFile(outsidePath), outsideBefore);
        }
        // The outside file is not in the set's own folder, so it is cleared here for each row.
        fs::remove(outsidePath);
    }
}

TEST(JoinCommand, SaysCheckedBySizeOnlyOnTheLastLineWithItsOwnStatus)
{
    JoinSet set("plain.bin", 2500, 1000, false);
    const Ran ran = Join(ShellQuoted(set.piece(1)));
    // 3 tells a calling script that the file was joined but its contents were not checked, apart
    // from both success and failure.
    EXPECT_EQ(ran.status, 3) << (ran.out + ran.err);
    EXPECT_TRUE(ran.out.ends_with("\nChecked by size only (no checksum file).\n")) << (ran.out + ran.err);
    EXPECT_EQ(ReadFile(set.target()), set.source);
    const Ran help = Join("--help");
    EXPECT_NE((help.out + help.err).find("3 joined, but\nchecked by size only"), std::string::npos) << (help.out + help.err);
}

using ScriptRefusesHostile = Script;

// The same hostile sets against the join script, under each shell.
struct ScriptHostileRow {
    std::string label;
    std::function<void(JoinSet&, const std::string& outside)> prepare;
    // Appended to the script's command as it stands, hence the leading blank.
    std::string args;
    int status;  // -1: any failure
    // An empty text is found in any output, so such a row checks the status alone.
    std::string says;
};

// The rows differ from the command's table where the script itself is the program. One that lost
// its end may stop in a different way under each shell, so that row fixes neither status nor
// wording. One with a line added still runs and has to notice the change itself.
const ScriptHostileRow ScriptHostileRows[] = {
    {"SymbolicLinkPiece",
     [](JoinSet& set, const std::string&) {
         fs::create_directory(set.folder / "real");
         fs::rename(set.piece(2), set.folder / "real/piece");
         fs::create_symlink(set.folder / "real/piece", set.piece(2));
     },
     "", 2, "is a symbolic link"},
    {"TargetIsAFolder", [](JoinSet& set, const std::string&) { fs::create_directory(set.target()); }, " -f", 2,
     "is not a plain file"},
    {"TargetIsALink",
     [](JoinSet& set, const std::string& outside) {
         WriteFile(set.folder.path.parent_path() / outside, "someone's file");
         fs::create_symlink(set.folder.path.parent_path() / outside, set.target());
     },
     " -f", 2, "is not a plain file"},
    {"ScriptCutOff",
     [](JoinSet& set, const std::string&) {
         const std::string text = ReadFile(set.script());
         WriteFile(set.script(), text.substr(0, text.size() - 200));
     },
     "", -1, ""},
    {"ScriptWithMoreAppended",
     [](JoinSet& set, const std::string&) { std::ofstream(set.script(), std::ios::app) << "echo more\n"; }, "", 1,
     "it was cut short or changed"},
    {"ManifestCutOff",
     [](JoinSet& set, const std::string&) {
         // The command says "is cut off" about such a manifest when the script is gone. The script
         // is here to compare, so it says that the manifest is not its own.
         std::string text = ReadFile(Manifest(set));
         text.erase(text.rfind('\n', text.size() - 2) + 1);
         WriteFile(Manifest(set), text);
     },
     "", 1, "is not the one written with these pieces"},
    {"MissingLastPiece", [](JoinSet& set, const std::string&) { fs::remove(set.piece(3)); }, "", 1,
     ".003 is missing"},
};

// Without a manifest the script names what the sizes cannot tell: numbered
// files beside the set that are none of its pieces.
TEST_P(ScriptRefusesHostile, StrayNumberedFilesBesideASetWithoutManifest)
{
    // The number after the last, piece 2 spelled with one more zero, and a number beyond what 64
    // bits hold, which a shell's arithmetic could not represent.
    for (const std::string stray : {"004", "0002", "100000000000000000000"}) {
        SCOPED_TRACE(stray);
        JoinSet set("every byte.bin", 2999, 1000, false);
        // 1000 bytes is the size of a full piece, so only the name can tell the stray from one.
        WriteFile(set.folder / (NamePart(set.request.outputBase) + stray), std::string(1000, 'x'));
        const auto before = FileNames(set.folder.path);
        const Ran ran = run(set);
        EXPECT_EQ(ran.status, 1) << (ran.out + ran.err);
        EXPECT_NE((ran.out + ran.err).find("every byte." + stray + " is not a piece of this set"), std::string::npos)
            << (ran.out + ran.err);
        EXPECT_EQ(FileNames(set.folder.path), before);
    }
}

TEST_P(ScriptRefusesHostile, SetsWritingNothingInsideOrOutsideTheFolder)
{
    for (const ScriptHostileRow& row : ScriptHostileRows) {
        SCOPED_TRACE(row.label);
        JoinSet set("every byte.bin", 2999, 1000);
        const std::string outside = OutsideName();
        const fs::path outsidePath = set.folder.path.parent_path() / outside;
        row.prepare(set, outside);
        const bool outsideThere = fs::exists(outsidePath);
        const auto before = FileNames(set.folder.path);
        const Ran ran = run(set, row.args);
        if (row.status < 0)
            EXPECT_NE(ran.status, 0) << (ran.out + ran.err);
        else
            EXPECT_EQ(ran.status, row.status) << (ran.out + ran.err);
        EXPECT_NE((ran.out + ran.err).find(row.says), std::string::npos) << (ran.out + ran.err);
        EXPECT_EQ(FileNames(set.folder.path), before) << "nothing written in the folder";
        // Tools like mv and ln put a file inside a folder given as the target, so looking at the
        // names in the set's folder alone is not enough.
        if (fs::is_directory(set.target())) {
            EXPECT_TRUE(fs::is_empty(set.target())) << "nothing written into a folder at the target";
        }
        if (outsideThere) {
            // The one row that makes the outside file writes this text, so any other contents mean
            // the run wrote through the link.
            EXPECT_EQ(ReadFile(outsidePath), "someone's file");
        }
        fs::remove(outsidePath);
    }
}

// A program of that name that first makes a folder at the target, as another
// user in a shared folder might just then, and then runs the real program.
void RacingTool(const ToolFolder& tools, const std::string& program, const std::string& target)
{
    const std::string path = tools.folder / program;
    // Removed first so that a new file is made, not one written through whatever the tool folder
    // holds under that name.
    fs::remove(path);
    WriteFile(path, "#!/bin/sh\nmkdir " + ShellQuoted(target) + " 2>/dev/null\nexec " + Located(program) +
                        " \"$@\"\n");
    fs::permissions(path, fs::perms::owner_all);
}

TEST_P(ScriptRefusesHostile, AFolderMadeAtTheTargetJustBeforeTheLastStep)
{
    struct Row {
        std::string label;
        std::string program;  // the one that makes the folder first
        std::string args;
    };
    // Without -f the last step goes through ln, with -f through mv, so each row spoils the tool
    // that its own last step uses.
    for (const Row& row : {Row{"Joining", "ln", ""}, Row{"Replacing", "mv", " -f"}}) {
        SCOPED_TRACE(row.label);
        JoinSet set("every byte.bin", 2999, 1000);
        if (!row.args.empty())
            WriteFile(set.target(), "the user's own file");
        std::vector<std::string> programs = ScriptTools;
        programs.push_back("sha256sum");
        programs.push_back("mkdir");
        ToolFolder tools(programs);
        RacingTool(tools, row.program, set.target());
        // Replacing starts with the user's file at the target, and mkdir would fail on it, so this
        // version removes the file first. It overwrites the tool made just above, which is already
        // executable.
        if (!row.args.empty()) {
            // The folder can only come once the user's file is gone.
            WriteFile(tools.folder / row.program,
                      "#!/bin/sh\nrm -f " + ShellQuoted(set.target()) + "\nmkdir " + ShellQuoted(set.target()) +
                          " 2>/dev/null\nexec " + Located(row.program) + " \"$@\"\n");
        }
        const Ran ran = run(set, row.args, tools.path());
        EXPECT_EQ(ran.status, 1) << (ran.out + ran.err);
        EXPECT_EQ((ran.out + ran.err).find("Finished writing"), std::string::npos) << (ran.out + ran.err);
        ASSERT_TRUE(fs::is_directory(set.target()));
        EXPECT_TRUE(fs::is_empty(set.target())) << "the joined file never lands in the folder";
        auto names = FileNames(set.folder.path);
        // The same list a successful join leaves, because the folder at the target bears the
        // joined file's name.
        auto expected = Expected(set);
        EXPECT_EQ(names, expected) << "no temporary file left";
    }
}

using ScriptRebuildsAnyName = Script;

TEST_P(ScriptRebuildsAnyName, EvenOnesThatLookLikeItsTemporaryFile)
{
    for (const bool withMktemp : {true, false}) {
        // The last name is spelled like a mktemp template. The pieces of such sets carry names
        // close to those of temporary files, so a careless choice or clean-up could hit a piece.
        for (const std::string name : {"notes.tmp", "notes.tmp.0", "notes.tmp.XXXXXX"}) {
            SCOPED_TRACE(name + (withMktemp ? " with mktemp" : " without mktemp"));
            JoinSet set(name, 2500, 1000);
            std::vector<std::string> programs = ScriptTools;
            programs.push_back("sha256sum");
            // Leaves the script to find a temporary name by its own means.
            if (!withMktemp)
                std::erase(programs, "mktemp");
            const ToolFolder tools(programs);
            const Ran ran = run(set, "", tools.path());
            ASSERT_EQ(ran.status, 0) << (ran.out + ran.err);
            EXPECT_EQ(ReadFile(set.target()), set.source);
            EXPECT_EQ(FileNames(set.folder.path), Expected(set));
        }
    }
}

// Each SHA-256 tool the script may meet, alone on its PATH.
struct ToolRow {
    std::string label;
    std::vector<std::string> programs;
};

// The first program of a row is the tool itself and the one looked up before the row runs. shasum
// brings perl along because it is a Perl script.
const ToolRow ToolRows[] = {
    {"Sha256sum", {"sha256sum"}},
    {"Shasum", {"shasum", "perl"}},
    {"Busybox", {"busybox"}},
    {"Openssl", {"openssl"}},
};

TEST_P(ScriptRebuildsAnyName, CheckedByWhicheverSha256ToolIsThere)
{
    for (const ToolRow& row : ToolRows) {
        SCOPED_TRACE(row.label);
        // A tool that this machine lacks is passed over, so a pass does not mean that all four
        // were tried.
        if (!Installed(row.programs.front()))
            continue;
        std::vector<std::string> programs = ScriptTools;
        programs.insert(programs.end(), row.programs.begin(), row.programs.end());
        const ToolFolder tools(programs);
        {
            JoinSet set("good.bin", 2500, 1000);
            const Ran ran = run(set, "", tools.path());
            ASSERT_EQ(ran.status, 0) << (ran.out + ran.err);
            EXPECT_EQ(ReadFile(set.target()), set.source);
        }
        {
            JoinSet set("bad.bin", 2500, 1000);
            // This damage keeps the piece's size, so the refusal can come only from a digest that
            // the tool worked out.
            Damages[0].apply(set.piece(2));
            const auto before = FileNames(set.folder.path);
            const Ran ran = run(set, "", tools.path());
            EXPECT_EQ(ran.status, 1) << (ran.out + ran.err);
            EXPECT_NE((ran.out + ran.err).find("Piece " + set.pieceName(2) + " is damaged"), std::string::npos)
                << (ran.out + ran.err);
            EXPECT_EQ(FileNames(set.folder.path), before);
        }
    }
}

TEST_P(ScriptRebuildsAnyName, WithNoSha256ToolOnlyWhenToldAndSaysSo)
{
    // The basic tools alone, with none of the SHA-256 programs added.
    const ToolFolder tools(ScriptTools);
    JoinSet set("unchecked.bin", 2500, 1000);
    Damages[0].apply(set.piece(2));  // what no size check can see
    const auto before = FileNames(set.folder.path);
    const Ran refused = run(set, "", tools.path());
    EXPECT_EQ(refused.status, 2) << (refused.out + refused.err);
    EXPECT_NE((refused.out + refused.err).find("No SHA-256 tool here"), std::string::npos) << (refused.out + refused.err);
    EXPECT_NE((refused.out + refused.err).find(" -f"), std::string::npos) << (refused.out + refused.err);
    EXPECT_EQ(FileNames(set.folder.path), before);

    // The same damaged set again: with -f it is joined all the same, and status 3 with the last
    // line says that nobody checked the contents.
    const Ran forced = run(set, " -f", tools.path());
    EXPECT_EQ(forced.status, 3) << (forced.out + forced.err);
    EXPECT_TRUE(forced.out.ends_with("\nChecked by size only (no SHA-256 tool).\n")) << (forced.out + forced.err);
}

TEST_P(ScriptRebuildsAnyName, HintsThatWorkFromTheUsersFolder)
{
    JoinSet set("keep me.bin", 2500, 1000);
    WriteFile(set.target(), "the user's own file");
    // Started from / by a relative path, as `sh stick/x.sh` from the home folder.
    const std::string relative = set.script().substr(1);
    const Ran refused = run(set, "", "", relative);
    EXPECT_EQ(refused.status, 2) << (refused.out + refused.err);
    const auto from = (refused.out + refused.err).find("To replace it, run: ");
    ASSERT_NE(from, std::string::npos) << (refused.out + refused.err);
    // "To replace it, run: " is 20 characters long; the hint is the rest of that line.
    const std::string hint = (refused.out + refused.err).substr(from + 20, (refused.out + refused.err).find('\n', from) - from - 20);
    EXPECT_NE(hint.find(ShellQuoted(relative)), std::string::npos) << hint;
    // No change of folder is made here, so the hint itself has to make the relative path work from
    // wherever the user stands.
    const Ran forced = RunCommand("dash -c " + ShellQuoted(hint));
    EXPECT_EQ(forced.status, 0) << hint << "\n" << (forced.out + forced.err);
    EXPECT_EQ(ReadFile(set.target()), set.source);
}

// Both suite names are aliases of the fixture Script, but each needs its own line here; a TEST_P
// suite without one runs no tests.
INSTANTIATE_TEST_SUITE_P(Shells, ScriptRefusesHostile, ::testing::ValuesIn(Shells()), ShellName);
INSTANTIATE_TEST_SUITE_P(Shells, ScriptRebuildsAnyName, ::testing::ValuesIn(Shells()), ShellName);

}  // namespace
