// The program's own arguments: --help and --version, and "--" before a file
// named like an option.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Arguments.h"
#include "platform/PosixFiles.h"
#include "tests/support/Scratch.h"

namespace {

// Checks how a command line is sorted into what was asked for, the words left to Qt and the text
// of the file name. ReadArguments does the first split; its forQt list and file text then go on to
// FileArgument, which joins the words with blanks into one name, or to SeveralFiles, which asks
// the disk whether the words are separate files. The first test therefore works on plain words,
// while the second writes real files.
struct Case {
    const char* what;
    std::vector<std::string> argv;
    Asked asked;
    std::string file;  // the file the wizard is given, Qt taking nothing
};

}  // namespace

TEST(Arguments, HelpVersionAndTheEndOfOptions)
{
    const Case cases[] = {
        {"nothing", {"divaro"}, Asked::Run, ""},
        {"help", {"divaro", "--help"}, Asked::Help, ""},
        {"short help", {"divaro", "-h"}, Asked::Help, ""},
        {"version", {"divaro", "--version"}, Asked::Version, ""},
        {"help after a Qt option", {"divaro", "-style", "fusion", "--help"}, Asked::Help, "-style fusion"},
        {"a file named like an option", {"divaro", "--", "--help"}, Asked::Run, "--help"},
        {"words after the end", {"divaro", "--", "-x", "y.iso"}, Asked::Run, "-x y.iso"},
        {"a second end is part of the file", {"divaro", "--", "--"}, Asked::Run, "--"},
        {"a name with a blank", {"divaro", "/home/ana/my", "file.iso"}, Asked::Run, "/home/ana/my file.iso"},
        {"words on both sides of the end", {"divaro", "a", "--", "--version"}, Asked::Run, "a --version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> words = c.argv;
        std::vector<char*> argv;
        // These pointers lead into the strings of words, so words must not grow or be changed in
        // size while argv is in use.
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        Arguments arguments = ReadArguments(int(words.size()), argv.data());
        EXPECT_EQ(arguments.asked, c.asked);
        // The list handed to Qt ends with a null pointer like a real argv, so it holds at least
        // that one entry; back() on an empty vector would be undefined.
        ASSERT_FALSE(arguments.forQt.empty());
        EXPECT_EQ(arguments.forQt.back(), nullptr);
        const int qtArgc = int(arguments.forQt.size()) - 1;
        // The file text is compared for Run alone, so "-style fusion" in the row with --help is
        // not checked.
        if (c.asked == Asked::Run) {
            EXPECT_EQ(FileArgument(qtArgc, arguments.forQt.data(), arguments.file), c.file);
        }
    }
}

// A file manager passes several selected files as words of their own (%F).
TEST(Arguments, SeveralExistingFilesAreTakenAsSuchAndTheFirstGoesOn)
{
    TempFolder dir;
    WriteFile(dir.path / "a.iso", "a");
    WriteFile(dir.path / "b c.iso", "b");
    // Both "my" and "my file.iso" exist, so the words "my" and "file.iso" could mean either one
    // name or two; the one name must win.
    WriteFile(dir.path / "my", "m");
    WriteFile(dir.path / "my file.iso", "f");
    const std::string a = dir / "a.iso", bc = dir / "b c.iso";
    struct Several {
        const char* what;
        std::vector<std::string> words;
        std::vector<std::string> files;
    };
    // An empty list means that the words are not several files, which is also the answer for a
    // single one.
    const Several cases[] = {
        {"one file", {a}, {}},
        {"two files, one with a blank", {a, bc}, {a, bc}},
        {"after the end of options", {"--", a, bc}, {a, bc}},
        {"one name with a blank in two words", {dir / "my", "file.iso"}, {}},
        {"a word that is no file", {a, dir / "missing.iso"}, {}},
        {"a folder", {a, dir.path.string()}, {}},
    };
    divaro::PosixPaths paths;
    for (const Several& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> words{"divaro"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        Arguments arguments = ReadArguments(int(words.size()), argv.data());
        const int qtArgc = int(arguments.forQt.size()) - 1;
        EXPECT_EQ(SeveralFiles(paths, qtArgc, arguments.forQt.data(), arguments.file), c.files);
    }
    const std::string text = SeveralFilesText({a, bc});
    EXPECT_NE(text.find("2 files"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\r\r" + a)) << text;
}
