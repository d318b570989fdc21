// What `cmake --install` puts in place, as a desktop, man and bash look for it;
// the uninstall target; and the Debian package made by cpack.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/Scratch.h"

namespace fs = std::filesystem;

namespace {

// Installs the build into temporary folders and examines what arrives there with the tools a
// desktop or a Debian system would use, then tries the uninstall script and the package.
// InstalledTree installs once for a whole suite and its tests only read the result, while the
// uninstall test changes its tree and so makes its own. Every Install() writes the same manifest
// in the build folder, so an uninstall has to follow directly on the install it is meant to undo.
// Tests that need extra tools skip when those are absent.
const std::string BuildDir = DIVARO_BUILD_DIR;
const std::string SourceDir = DIVARO_SOURCE_DIR;

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so it
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. The result
// can be quoted again for a shell inside a shell, as the completion test does.
std::string Quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Result {
    // Stays -1 when the pipe cannot be opened or the shell does not exit normally, so it never
    // passes for success.
    int status = -1;
    std::string output;  // standard output and error together
};

Result Shell(const std::string& command)
{
    Result result;
    // The parentheses let 2>&1 cover every command of a list or pipeline, so a complaint from zcat
    // in "zcat x | groff" is captured too.
    std::FILE* pipe = popen(("(" + command + ") 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer;
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), got);
    const int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

// The name goes to the shell unquoted, so pass plain tool names only.
bool Have(const std::string& tool) { return Shell("command -v " + tool).status == 0; }

// Installs the build under `prefix`. The manifest goes to the build folder under
// the component's name, so a developer's own install_manifest.txt stays.
Result Install(const fs::path& prefix)
{
    // Unspecified is the component CMake gives to install rules that name none, so rules with a
    // component of their own are left out here.
    return Shell("cmake -DCMAKE_INSTALL_PREFIX=" + Quote(prefix.string()) +
                 " -DCMAKE_INSTALL_COMPONENT=Unspecified -P " + Quote(BuildDir + "/cmake_install.cmake"));
}

const std::string Manifest = BuildDir + "/install_manifest_Unspecified.txt";

// Gives paths relative to the root, such as "bin/divaro". Folders are left out, so an empty one
// goes unnoticed; EverythingUnder() is the one that lists them.
std::set<std::string> FilesUnder(const fs::path& root)
{
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (!entry.is_directory())
            files.insert(fs::relative(entry.path(), root).string());
    return files;
}

// Used for the expected file list as well as the size check, so a new icon size is added here
// alone.
const std::vector<int> IconSizes{16, 22, 24, 32, 48, 64, 128, 256, 512};

// Holds one installation for all tests of a suite. The members are static because GoogleTest makes
// a new fixture object for each test. A test must not change the tree, since the next one reads
// it.
class InstalledTree : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Kept by pointer so that the folder lasts exactly from the first test of the suite to the
        // last, not until the program ends.
        scratch_ = new TempFolder;
        prefix_ = scratch_->path / "usr";
        installed_ = Install(prefix_);
    }
    static void TearDownTestSuite()
    {
        delete scratch_;
        scratch_ = nullptr;
    }
    // Checked here because a fatal failure in SetUp() keeps the test body from running, so a
    // failed install is reported with CMake's output and not as missing files.
    void SetUp() override { ASSERT_EQ(installed_.status, 0) << installed_.output; }

    static inline TempFolder* scratch_ = nullptr;
    static inline fs::path prefix_;
    static inline Result installed_;
};

TEST_F(InstalledTree, HoldsTheProgramsManualsCompletionEntriesAndLicence)
{
    std::set<std::string> expected{
        "bin/divaro",
        "bin/divaro-split",
        "share/applications/divaro.desktop",
        "share/metainfo/org.divaro.divaro.metainfo.xml",
        "share/man/man1/divaro.1.gz",
        "share/man/man1/divaro-split.1.gz",
        "share/bash-completion/completions/divaro",
        "share/bash-completion/completions/divaro-split",
        "share/doc/divaro/copyright",
        "share/doc/divaro/changelog.gz",
        "share/icons/hicolor/scalable/apps/divaro.svg",
    };
    for (int size : IconSizes)
        expected.insert("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                        "/apps/divaro.png");
    const auto files = FilesUnder(prefix_);
    for (const auto& file : expected)
        EXPECT_TRUE(files.count(file)) << file << " not installed";
    for (const auto& file : files) {
        // Files of divaro-join are allowed but not required, so the test holds whether or not the
        // build installs that command.
        const bool joinFile = file.find("divaro-join") != std::string::npos;
        EXPECT_TRUE(expected.count(file) || joinFile) << file << " installed but not expected";
    }
    for (const char* program : {"bin/divaro", "bin/divaro-split"})
        EXPECT_EQ(access((prefix_ / program).c_str(), X_OK), 0) << program;
    EXPECT_EQ(ReadFile(prefix_ / "share/doc/divaro/copyright"), ReadFile(SourceDir + "/LICENSE"));
}

// Width and height from a PNG's header.
std::pair<int, int> PngSize(const fs::path& file)
{
    const std::string bytes = ReadFile(file);
    // 24 bytes are needed because the height, the last value read, takes bytes 20 to 23. A file
    // that is no PNG yields 0 by 0, which matches no icon size.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0)
        return {0, 0};
    auto word = [&](std::size_t at) {
        // PNG stores numbers with the highest byte first: 0, 0, 1, 0 gives 256. The cast matters
        // for the 128 pixel icon, whose last byte would be -128 where char is signed.
        int value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value * 256 + static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    return {word(16), word(20)};
}

TEST_F(InstalledTree, EveryIconHasTheSizeOfItsFolder)
{
    for (int size : IconSizes) {
        const auto folder = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(PngSize(prefix_ / "share/icons/hicolor" / folder / "apps/divaro.png"),
                  std::make_pair(size, size))
            << folder;
    }
}

TEST_F(InstalledTree, DesktopEntryAndMetainfoPassTheirValidators)
{
    if (!Have("desktop-file-validate") || !Have("appstreamcli"))
        GTEST_SKIP() << "desktop-file-utils and appstream are not installed (scripts/setup.sh --test)";
    const auto desktop =
        Shell("desktop-file-validate " + Quote(prefix_ / "share/applications/divaro.desktop"));
    EXPECT_EQ(desktop.status, 0) << desktop.output;
    // Any text fails the test, so a hint that leaves the exit status at 0 is caught as well.
    EXPECT_EQ(desktop.output, "");
    const auto metainfo = prefix_ / "share/metainfo/org.divaro.divaro.metainfo.xml";
    // With --no-net the result does not depend on a network connection.
    const auto appstream = Shell("appstreamcli validate --no-net --pedantic " + Quote(metainfo));
    EXPECT_EQ(appstream.status, 0) << appstream.output;
    // Looks for a line beginning with "P:", so a pedantic note fails the test whatever the exit
    // status.
    EXPECT_EQ(appstream.output.find("\nP:"), std::string::npos) << appstream.output;
    const std::string text = ReadFile(metainfo);
    EXPECT_NE(text.find("<launchable type=\"desktop-id\">divaro.desktop</launchable>"), std::string::npos);
    // The search text stops after the version's closing quote, which leaves room for further
    // attributes such as a date.
    EXPECT_NE(text.find("<release version=\"" DIVARO_VERSION "\""), std::string::npos) << text;
}

TEST_F(InstalledTree, ManualPagesRenderWithoutWarningsAndCarryTheVersion)
{
    if (!Have("groff"))
        GTEST_SKIP() << "groff-base is not installed (scripts/setup.sh --test)";
    for (const auto& file : FilesUnder(prefix_ / "share/man/man1")) {
        const auto page = prefix_ / "share/man/man1" / file;
        // With -z groff formats the page but prints nothing, and -ww turns on all warnings, so
        // whatever is captured is a complaint. The status is that of groff, the last command of
        // the pipeline.
        const auto rendered = Shell("zcat " + Quote(page) + " | groff -man -ww -z -Tutf8");
        EXPECT_EQ(rendered.status, 0) << file;
        EXPECT_EQ(rendered.output, "") << file;
        const auto source = Shell("zcat " + Quote(page));
        // Forbids the sign anywhere in the page, so a mail address in a manual would fail here
        // too.
        EXPECT_EQ(source.output.find('@'), std::string::npos) << file << ": a placeholder is left";
        EXPECT_NE(source.output.find("\"Divaro " DIVARO_VERSION "\""), std::string::npos) << file;
    }
}

// man in the C locale renders for a plain ASCII terminal, where a half has no glyph.
TEST_F(InstalledTree, ManualPagesSpellAHalfOutOnAnAsciiTerminalAndShowItInUtf8)
{
    if (!Have("groff"))
        GTEST_SKIP() << "groff-base is not installed (scripts/setup.sh --test)";
    for (const char* file : {"divaro.1.gz", "divaro-split.1.gz"}) {
        const auto page = Quote(prefix_ / "share/man/man1" / file);
        // The options after -P go to groff's terminal driver and turn off colour codes and
        // overstriking, which would otherwise break up the words searched for.
        const auto ascii = Shell("zcat " + page + " | LC_ALL=C groff -man -Tascii -P-cbou");
        EXPECT_NE(ascii.output.find("3 1/2-inch"), std::string::npos) << file << ascii.output;
        // Without a space the size would read as thirty-one halves.
        EXPECT_EQ(ascii.output.find("31/2"), std::string::npos) << file;
        const auto utf8 = Shell("zcat " + page + " | groff -man -Tutf8 -P-cbou");
        EXPECT_NE(utf8.output.find("3\u00bd-inch"), std::string::npos) << file;
    }
}

TEST_F(InstalledTree, TheInstalledSplitCommandRuns)
{
    const auto help = Shell(Quote(prefix_ / "bin/divaro-split") + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("fat32"), std::string::npos) << help.output;
}

struct CompletionCase {
    const char* name;
    std::vector<std::string> words;  // the command line; the last word is being completed
    // The complete answer expected, not a sample: a missing word and an extra one both fail.
    std::set<std::string> offered;
};

// Forms a suite of its own, so the inherited set-up makes a fresh installation, shared by all the
// cases.
class Completion : public InstalledTree, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(Completion, OffersWhatTheCommandTakesThere)
{
    TempFolder here;
    WriteFile(here.path / "big.iso", "x");
    // A file that looks like an option. It may be offered only after "--"; before that, completing
    // "--si" has to give --size alone.
    WriteFile(here.path / "--size.txt", "x");
    std::string words;
    // Quoting keeps an empty last word as '', which stands for a cursor after a space. Without it
    // that word would vanish from the array.
    for (const auto& word : GetParam().words)
        words += " " + Quote(word);
    // One script serves every command; bash-completion finds it under each name.
    const auto script = prefix_ / "share/bash-completion/completions/divaro-split";
    // Plays the part of bash: fills COMP_WORDS, points COMP_CWORD at the last word and calls the
    // function with the command's name. For divaro-split, --size and an empty word the index is 2.
    // The inner script is quoted as a whole, over words already quoted.
    const auto run = Shell("cd " + Quote(here.path) + " && bash -c " +
                           Quote("source " + Quote(script) + "; COMP_WORDS=(" + words +
                                 "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _divaro_complete " +
                                 Quote(GetParam().words[0]) + "; printf '%s\\n' \"${COMPREPLY[@]}\""));
    ASSERT_EQ(run.status, 0) << run.output;
    std::set<std::string> offered;
    std::size_t start = 0;
    for (std::size_t end; (end = run.output.find('\n', start)) != std::string::npos; start = end + 1)
        if (end > start)
            offered.insert(run.output.substr(start, end - start));
    EXPECT_EQ(offered, GetParam().offered);
}

// A new option of divaro-split has to be added to EverySplitOption and to each case whose prefix
// it matches.
INSTANTIATE_TEST_SUITE_P(
    Cases, Completion,
    ::testing::Values(
        CompletionCase{"SplitOption", {"divaro-split", "--si"}, {"--size"}},
        CompletionCase{"NamedSizes", {"divaro-split", "--size", ""}, {"floppy", "cd", "dvd", "fat32"}},
        CompletionCase{"NamedSizesByPrefix", {"divaro-split", "--size", "f"}, {"floppy", "fat32"}},
        CompletionCase{"FileAfterOut", {"divaro-split", "--out", "bi"}, {"big.iso"}},
        CompletionCase{"FileToSplit", {"divaro-split", "--dos", "b"}, {"big.iso"}},
        CompletionCase{"FilesOnlyAfterDoubleDash", {"divaro-split", "--", "--s"}, {"--size.txt"}},
        CompletionCase{"CalledByPath", {"/usr/bin/divaro-split", "--d"}, {"--dos"}},
        CompletionCase{"EverySplitOption",
                       {"divaro-split", "--"},
                       {"--size", "--pieces", "--out", "--name", "--dos", "--force", "--quiet", "--no-checksums",
                        "--recovery", "--help", "--version", "--"}},
        CompletionCase{"JoinOption", {"divaro-join", "--f"}, {"--force", "--from-drive"}},
        CompletionCase{"FileAfterJoinOut", {"divaro-join", "--out", "b"}, {"big.iso"}},
        CompletionCase{"WizardOptions", {"divaro", "--v"}, {"--version"}},
        CompletionCase{"WizardJoin", {"divaro", "--j"}, {"--join"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Folders carry a trailing slash and count on their own, so an empty one shows: share/man/man1
// gives share/, share/man/ and share/man/man1/.
std::set<std::string> EverythingUnder(const fs::path& root)
{
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        found.insert(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
    return found;
}

TEST(Uninstall, RemovesEveryFileAndFolderTheInstallMadeAndNothingThatWasThere)
{
    TempFolder scratch;
    const auto prefix = scratch.path / "usr";
    fs::create_directories(prefix / "share/doc/other");
    WriteFile(prefix / "share/doc/other/README", "not ours");
    fs::create_directories(prefix / "share/man/man1");  // there before, and empty
    const auto before = EverythingUnder(prefix);
    ASSERT_EQ(Install(prefix).status, 0);
    // Makes sure the install really added something, so that the comparison at the end proves a
    // removal.
    ASSERT_TRUE(fs::exists(prefix / "share/icons/hicolor/48x48/apps/divaro.png"));

    const auto removed = Shell("cmake -DMANIFEST=" + Quote(Manifest) + " -P " +
                               Quote(SourceDir + "/packaging/Uninstall.cmake"));

    EXPECT_EQ(removed.status, 0) << removed.output;
    // Fails if a folder made by the install is left behind, and equally if the other README or the
    // empty man1 folder has gone.
    EXPECT_EQ(EverythingUnder(prefix), before);
}

TEST(Uninstall, WithoutAnInstallSaysSoAndFails)
{
    const auto removed = Shell("cmake -DMANIFEST=/nonexistent/install_manifest.txt -P " +
                               Quote(SourceDir + "/packaging/Uninstall.cmake"));
    // The failing status lets a script notice that nothing was removed; the message tells the
    // user.
    EXPECT_NE(removed.status, 0);
    EXPECT_NE(removed.output.find("Nothing to uninstall"), std::string::npos) << removed.output;
}

TEST(DebianPackage, DependsOnTheLinkedLibrariesAndWhatQtLoadsAndHoldsStrippedPrograms)
{
    for (const char* tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps", "file"})
        if (!Have(tool))
            GTEST_SKIP() << tool << " is missing (scripts/setup.sh --test installs dpkg-dev and file)";
    TempFolder out;
    // Runs in the scratch folder and writes the package there through -B, so the package does not
    // land in the build folder.
    const auto made = Shell("cd " + Quote(out.path) + " && cpack -G DEB --config " +
                            Quote(BuildDir + "/CPackConfig.cmake") + " -B " + Quote(out.path));
    ASSERT_EQ(made.status, 0) << made.output;
    const fs::path deb =
        out.path / ("divaro_" DIVARO_VERSION "_" + Shell("dpkg --print-architecture").output);
    const auto found = Shell("ls " + Quote(out.path) + "/divaro_*.deb");
    ASSERT_EQ(found.status, 0) << made.output;
    // ls ends each name with a line end, which must not become part of the path.
    const std::string package = found.output.substr(0, found.output.find('\n'));

    const auto depends = Shell("dpkg-deb -f " + Quote(package) + " Depends").output;
    for (const char* dependency :
         {"libc6", "libstdc++6", "libqt6core6", "libqt6widgets6", "qt6-qpa-plugins", "qt6-wayland", "fonts-liberation2"})
        EXPECT_NE(depends.find(dependency), std::string::npos) << dependency << " missing from: " << depends;

    // A postrm or a conffile keeps the package listed after apt remove, until a purge.
    const auto control = Shell("dpkg-deb -I " + Quote(package)).output;
    EXPECT_EQ(control.find(" postrm "), std::string::npos) << control;
    EXPECT_EQ(control.find(" conffiles "), std::string::npos) << control;

    const auto listing = Shell("dpkg-deb -c " + Quote(package));
    ASSERT_EQ(listing.status, 0);
    for (const char* file :
         {"./usr/bin/divaro", "./usr/bin/divaro-split", "./usr/share/applications/divaro.desktop",
          "./usr/share/man/man1/divaro-split.1.gz", "./usr/share/doc/divaro/copyright"})
        EXPECT_NE(listing.output.find(std::string(" ") + file + "\n"), std::string::npos) << file;
    std::size_t start = 0;
    for (std::size_t end; (end = listing.output.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = listing.output.substr(start, end - start);
        // Each entry, folders included, has to lie under /usr.
        EXPECT_NE(line.find(" ./usr/"), std::string::npos) << line;
        // Folders made under a umask of 002 would be listed as drwxrwxr-x and carry that mode onto
        // the user's system.
        EXPECT_EQ(line.find("drwxrwxr"), std::string::npos) << "folder writable by its group: " << line;
    }

    // Optional, unlike the tools at the top: without lintian the rest of the test still runs.
    if (Have("lintian")) {
        const auto lint = Shell("lintian --display-level '>=warning' " + Quote(package));
        EXPECT_EQ(lint.status, 0) << lint.output;
        for (const char* level : {"E: ", "W: "})
            EXPECT_EQ(lint.output.find(level), std::string::npos) << lint.output;
        // The lower level brings in tags that are not held against the package, so only the three
        // hardening tags are looked for and the exit status is ignored.
        const auto tags = Shell("lintian --display-level '>=pedantic' " + Quote(package)).output;
        EXPECT_EQ(tags.find("hardening-no-relro"), std::string::npos) << tags;
        EXPECT_EQ(tags.find("hardening-no-bindnow"), std::string::npos) << tags;
        EXPECT_EQ(tags.find("hardening-no-pie"), std::string::npos) << tags;
    }

    const auto unpacked = out.path / "unpacked";
    ASSERT_EQ(Shell("dpkg-deb -x " + Quote(package) + " " + Quote(unpacked)).status, 0);
    for (const char* program : {"usr/bin/divaro", "usr/bin/divaro-split"}) {
        const auto kind = Shell("file -b " + Quote(unpacked / program)).output;
        // The comma matters: an unstripped program is described as ", not stripped", which also
        // ends in the word stripped.
        EXPECT_NE(kind.find(", stripped"), std::string::npos) << program << ": " << kind;
    }
}

}  // namespace
