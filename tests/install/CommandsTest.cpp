// The three commands as a user meets them: --version and --help on each, and
// the commands and options the README shows, against what the build makes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Scratch.h"

namespace fs = std::filesystem;

namespace {

// Runs the built programs through a shell and compares their answers with the expected text, then
// reads README.md and holds its code lines and inline code against the same programs, the source
// tree and the build. ReadReadme() collects the raw text, CommandsOf() and OptionsIn() take
// commands and options out of it, and HelpOf() supplies the --help text that the options must
// appear in. The parsing is only as deep as these tests need and knows nothing of shell quoting.
struct Result {
    int status = -1;
    std::string out;  // standard output and error together
};

// The parentheses make the redirections hold for a whole list such as "cd x && y", not just its
// last command. Input comes from /dev/null, so a program that reads it gets end of file instead of
// waiting. The status stays -1 if the pipe cannot be opened or the shell does not exit normally.
Result Shell(const std::string& command)
{
    Result result;
    std::FILE* pipe = popen(("(" + command + ") 2>&1 </dev/null").c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer;
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.out.append(buffer.data(), got);
    // pclose() waits for the shell and gives a wait status, not an exit code: on Linux exit code 2
    // arrives as 512, which WEXITSTATUS turns back into 2.
    const int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

struct Command {
    const char* name;
    const char* path;
};

// Feeds both the EveryCommand tests and HelpOf(). IsProjectCommand() repeats the names, so a new
// command has to be added there too.
const Command Commands[] = {
    {"divaro", DIVARO_WIZARD_BIN},
    {"divaro-split", DIVARO_SPLIT_BIN},
    {"divaro-join", DIVARO_JOIN_BIN},
};

// Without a display: --version and --help answer before any window.
Result Ask(const Command& command, const std::string& args)
{
    return Shell("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '" + std::string(command.path) + "' " +
                 args);
}

class EveryCommand : public ::testing::TestWithParam<Command> {};

TEST_P(EveryCommand, VersionPrintsTheBuildsVersionAndDoesNothingElse)
{
    TempFolder here;
    WriteFile(here.path / "big.iso", std::string(3000, 'x'));
    // The option has to win alone, before a file name and after one.
    for (const char* args : {"--version", "--version big.iso", "big.iso --version"}) {
        const Result run = Shell("cd '" + here.path.string() + "' && " +
                                 "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '" + GetParam().path + "' " + args);
        EXPECT_EQ(run.status, 0) << args << ": " << run.out;
        // Compared whole, with standard error included, so even a warning printed beside the
        // version fails here.
        EXPECT_EQ(run.out, std::string(GetParam().name) + " (Divaro) " DIVARO_VERSION "\n") << args;
        // The program ran inside this folder, so a piece or join file written to the current
        // folder would show up next to big.iso.
        EXPECT_EQ(FileNames(here.path), std::vector<std::string>{"big.iso"}) << args;
    }
}

TEST_P(EveryCommand, HelpNamesVersion)
{
    const Result run = Ask(GetParam(), "--help");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(run.out.starts_with(std::string("Usage: ") + GetParam().name)) << run.out;
    EXPECT_NE(run.out.find("--version"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Commands, EveryCommand, ::testing::ValuesIn(Commands),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // Test names may not contain a hyphen, so divaro-split becomes
                             // divarosplit.
                             std::erase(name, '-');
                             return name;
                         });

// --- The README against the build.

std::string HelpOf(const std::string& name)
{
    for (const Command& command : Commands)
        if (name == command.name)
            return Ask(command, "--help").out;
    return {};
}

// Compares the whole word. A caller that may hold a path, such as bin/divaro, has to cut it to its
// file name first.
bool IsProjectCommand(const std::string& word)
{
    return word == "divaro" || word == "divaro-split" || word == "divaro-join";
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The options a text names: --word, up to a character that cannot be part of one.
std::set<std::string> OptionsIn(const std::string& text)
{
    std::set<std::string> options;
    // The character before the dashes must be a space, a bracket, a bar or the start of the text,
    // so "a--b" names no option. Group 2 leaves that character out: "[--dos|--size=N]" gives --dos
    // and --size. A bare "--" does not match, since a letter must follow.
    static const std::regex option("(^|[\\s\\[(|])(--[a-z][a-z0-9-]*)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        options.insert((*it)[2]);
    return options;
}

struct Readme {
    std::vector<std::string> commandLines;  // the lines of its indented code blocks
    std::vector<std::string> spans;         // its `inline code`
};

Readme ReadReadme()
{
    Readme readme;
    std::istringstream in(ReadFile(DIVARO_SOURCE_DIR "/README.md"));
    // The start of the file counts as a blank line, so a block may begin on the first line.
    bool blankBefore = true, inBlock = false;
    for (std::string line; std::getline(in, line);) {
        // Four spaces open a block only after an empty line; otherwise the line is an indented
        // continuation of a paragraph or list and is searched for inline code instead.
        const bool code = line.starts_with("    ") && (inBlock || blankBefore);
        // An empty line inside a block keeps it open, so the next indented line still belongs to
        // it. An unindented line with text closes it.
        inBlock = code || (inBlock && line.empty());
        blankBefore = line.empty();
        if (code) {
            // Drops the indent and a trailing remark: "    make all  # build" is kept as "make all
            // ". A # with no space before it stays.
            std::string command = line.substr(4);
            if (auto hash = command.find(" #"); hash != std::string::npos)
                command.erase(hash);
            readme.commandLines.push_back(command);
            continue;
        }
        static const std::regex span("`([^`]+)`");
        for (auto it = std::sregex_iterator(line.begin(), line.end(), span); it != std::sregex_iterator(); ++it)
            readme.spans.push_back((*it)[1]);
    }
    return readme;
}

// The commands a shell line runs: the first word of each part between ; && || |.
std::vector<std::string> CommandsOf(const std::string& line)
{
    std::vector<std::string> commands;
    // The -1 below asks for the text between the matches. The double bar stands before the single
    // one so that "a || b" is cut once, not twice.
    static const std::regex separator(";|&&|\\|\\||\\|");
    for (auto it = std::sregex_token_iterator(line.begin(), line.end(), separator, -1);
         it != std::sregex_token_iterator(); ++it) {
        std::vector<std::string> words = Words(*it);
        // Steps over shell words that stand before a command. For "cd x && while [ -e y ]; do
        // sleep 1; done" the result is cd and sleep: the test in brackets and the closing word are
        // dropped below.
        std::size_t i = 0;
        while (i < words.size() && (words[i] == "while" || words[i] == "do" || words[i] == "!"))
            ++i;
        // An empty part is dropped, and so is a whole part whose first remaining word holds an
        // equals sign, as an assignment does.
        if (i == words.size() || words[i] == "done" || words[i] == "[" ||
            words[i].find('=') != std::string::npos)
            continue;
        commands.push_back(words[i]);
    }
    return commands;
}

TEST(Readme, EveryCommandItShowsIsThereAndTakesTheOptionsItIsGiven)
{
    const Readme readme = ReadReadme();
    ASSERT_FALSE(readme.commandLines.empty());
    std::set<std::string> seen;
    for (const std::string& line : readme.commandLines) {
        SCOPED_TRACE(line);
        for (const std::string& command : CommandsOf(line)) {
            seen.insert(command);
            if (command.starts_with("./") || command.starts_with("scripts/")) {
                const fs::path script = fs::path(DIVARO_SOURCE_DIR) / command;
                EXPECT_EQ(access(script.c_str(), X_OK), 0) << command << " is no program of the source";
            } else if (command == "git") {
                // Run on the machine that has the repository, which a user of the tarball may not have.
            } else if (!IsProjectCommand(command)) {
                // The shell's own "command -v" also finds builtins such as cd, which have no file
                // to look for.
                EXPECT_EQ(Shell("command -v '" + command + "'").status, 0)
                    << command << " is not installed here (missing from scripts/setup.sh?)";
            }
        }
        static const std::regex target("--target ([A-Za-z0-9_-]+)");
        std::smatch found;
        if (std::regex_search(line, found, target)) {
            const Result targets = Shell("cmake --build '" DIVARO_BUILD_DIR "' --target help");
            // Matches the list that CMake's Makefile generators print, one "... name" a line. The
            // dots and the line end pin the whole name, so target "test" is not satisfied by
            // "test_all".
            EXPECT_NE(targets.out.find("... " + found[1].str() + "\n"), std::string::npos)
                << "no target " << found[1] << " in this build";
        }
    }
    // Also guards the parsing: if the blocks were no longer recognised, the loop above would have
    // little or nothing to check.
    for (const char* command : {"./scripts/run.sh", "./scripts/test.sh", "divaro-split"})
        EXPECT_TRUE(seen.count(command)) << command << " is no longer shown";
}

// Wherever the README shows a project command with options, in a command line or
// in running text, each is one the command's --help lists.
TEST(Readme, OptionsItGivesACommandAreInThatCommandsHelp)
{
    const Readme readme = ReadReadme();
    std::vector<std::string> texts = readme.spans;
    // Cut at the separators so that options are charged to their own command: in "divaro-split a
    // && cmake --build b", --build is not looked up in the help of divaro-split.
    for (const std::string& line : readme.commandLines) {
        static const std::regex separator(";|&&|\\|\\||\\|");
        for (auto it = std::sregex_token_iterator(line.begin(), line.end(), separator, -1);
             it != std::sregex_token_iterator(); ++it)
            texts.push_back(*it);
    }
    int checked = 0;
    for (const std::string& text : texts) {
        const std::vector<std::string> words = Words(text);
        if (words.empty() || !IsProjectCommand(fs::path(words[0]).filename().string()))
            continue;
        const std::set<std::string> known = OptionsIn(HelpOf(fs::path(words[0]).filename().string()));
        for (const std::string& option : OptionsIn(text)) {
            ++checked;
            EXPECT_TRUE(known.count(option)) << option << " of \"" << text << "\" is not in --help";
        }
    }
    // Without this the test would pass when no text names a project command with an option.
    EXPECT_GT(checked, 0);
}

// The folder table names each terminal command with its options, as its usage line does.
TEST(Readme, TheSynopsisOfEachTerminalCommandListsTheOptionsOfItsUsage)
{
    const Readme readme = ReadReadme();
    for (const char* name : {"divaro-split", "divaro-join"}) {
        SCOPED_TRACE(name);
        const std::string help = HelpOf(name);
        // Keeps the help only up to the usage line for --help, so options described further down
        // do not count. If that line is absent, find() gives npos and the whole help is taken.
        const std::string usage = help.substr(0, help.find("\n       " + std::string(name) + " --help"));
        std::set<std::string> listed = OptionsIn(usage);
        const std::string prefix = std::string(name) + " ";
        // A span with "[--" and at least three options is taken as the synopsis; a shorter example
        // of the same command is passed over. The first match wins.
        const auto synopsis = std::find_if(readme.spans.begin(), readme.spans.end(), [&](const std::string& span) {
            return span.starts_with(prefix) && span.find("[--") != std::string::npos &&
                   OptionsIn(span).size() >= 3;
        });
        ASSERT_NE(synopsis, readme.spans.end()) << "the README names no synopsis of " << name;
        // Equality works both ways: an option missing from the README fails, and so does one the
        // usage line lacks.
        EXPECT_EQ(OptionsIn(*synopsis), listed) << *synopsis << "\nagainst\n" << usage;
    }
}

}  // namespace
