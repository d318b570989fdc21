// divaro-split - (standard input) and --pieces N, run as the real command.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/Scratch.h"

namespace fs = std::filesystem;

namespace {

const std::string Split = DIVARO_SPLIT_BIN;
const std::string Join = DIVARO_JOIN_BIN;

// Wraps the text in single quotes, where sh takes each character literally. A single quote can't
// stand inside such a string, so it closes the string, adds an escaped quote and opens a new one:
// it's becomes 'it'\''s'.
std::string Quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The generator is seeded with a fixed number and std::mt19937 is fully specified, so a test sees
// the same bytes on each run. Only the low eight bits of each draw are kept, so zero bytes and
// line breaks can turn up as in real binary data.
std::string Bytes(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// divaro-split with standard input from `input` (a file, a FIFO, a folder).
Ran SplitFrom(const fs::path& input, const std::vector<std::string>& args, const fs::path& folder)
{
    // With exec the command takes the place of the shell, so the status that finish() returns is
    // that of divaro-split itself. The arguments are quoted one by one, while the < must stay
    // outside the quotes to act as a redirection.
    std::string command = "exec " + Quote(Split);
    for (const std::string& arg : args)
        command += " " + Quote(arg);
    return Child("/bin/sh", {"-c", command + " < " + Quote(input.string())}, folder).finish();
}

// One of the three join files is enough for true, so EXPECT_FALSE on the result demands that the
// batch file, the shell script and the checksum list are all absent.
bool HasJoinFiles(const fs::path& folder, const std::string& base)
{
    for (const char* suffix : {"BAT", "sh", "sha256"})
        if (fs::exists(folder / (base + "." + suffix)))
            return true;
    return false;
}

struct StreamCase {
    const char* name;
    std::vector<std::string> extra;  // options besides - --out out/backup --size 1000
    std::string rebuilt;             // the name the join files give the stream
};

class StreamSplit : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamSplit, PiecesAsTheBytesArriveThenJoinFilesThatRebuildTheStreamExactly)
{
    TempFolder dir;
    // 4500 bytes at 1000 a piece make four full pieces and a last one of 500, so the run covers
    // both a piece that fills up and one cut short by the end of the stream.
    const std::string stream = Bytes(4500, 1);
    WriteFile(dir.path / "stream", stream);
    fs::create_directory(dir.path / "out");
    std::vector<std::string> args{"-", "--out", "out/backup", "--size", "1000"};
    args.insert(args.end(), GetParam().extra.begin(), GetParam().extra.end());

    const Ran run = SplitFrom(dir.path / "stream", args, dir.path);

    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("5 pieces written"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("4500 bytes"), std::string::npos) << run.out;
    // The whole listing is compared, so a leftover temporary file or a sixth, empty piece would
    // fail here as well.
    EXPECT_EQ(FileNames(dir.path / "out"),
              (std::vector<std::string>{"backup.001", "backup.002", "backup.003", "backup.004", "backup.005",
                                        "backup.BAT", "backup.sh", "backup.sha256"}));
    // The fifth piece starts at offset 4 * 1000 and holds the remaining 500 bytes.
    EXPECT_EQ(ReadFile(dir.path / "out/backup.005"), stream.substr(4000));
    EXPECT_NE(ReadFile(dir.path / "out/backup.BAT").find("\"" + GetParam().rebuilt + "\""), std::string::npos);

    // The script is started from the parent of out, yet the rebuilt stream is expected in out. It
    // must therefore find the pieces by its own place and not by the current folder.
    const Ran script = Child("/bin/sh", {"out/backup.sh"}, dir.path).finish();
    ASSERT_EQ(script.status, 0) << script.err;
    EXPECT_EQ(ReadFile(dir.path / "out" / GetParam().rebuilt), stream);
    // Only the first piece is named; divaro-join has to find the other four. The result goes to
    // another name and folder, so it can't be mistaken for the file the script made.
    const Ran joined = Child(Join, {"out/backup.001", "--out", "joined", "--quiet"}, dir.path).finish();
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(ReadFile(dir.path / "joined"), stream);
}

// The last argument takes the test name from the case instead of a running index. GoogleTest
// allows only letters, digits and underscores there, which limits what the name field may hold.
INSTANTIATE_TEST_SUITE_P(Names, StreamSplit,
                         ::testing::Values(StreamCase{"OutputBasePlusDat", {}, "backup.dat"},
                                           StreamCase{"GivenName", {"--name", "home.tar"}, "home.tar"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both streams end before 1000 bytes have come. The short one leaves its 16 bytes in backup.001,
// although the run fails with status 1; the empty one leaves no piece at all. Neither gets join
// files.
TEST(StreamSplitEnds, WithinTheFirstPieceOrEmptyItFailsWithNoJoinFilesAndKeepsWhatCame)
{
    TempFolder dir;
    WriteFile(dir.path / "short", "only these bytes");
    WriteFile(dir.path / "empty", "");

    const Ran shortRun = SplitFrom(dir.path / "short", {"-", "--out", "backup", "--size", "1000"}, dir.path);
    EXPECT_EQ(shortRun.status, 1) << shortRun.err;
    EXPECT_NE(shortRun.err.find("within the first piece"), std::string::npos) << shortRun.err;
    EXPECT_EQ(ReadFile(dir.path / "backup.001"), "only these bytes");
    EXPECT_FALSE(HasJoinFiles(dir.path, "backup"));

    const Ran emptyRun = SplitFrom(dir.path / "empty", {"-", "--out", "nothing", "--size", "1000"}, dir.path);
    EXPECT_EQ(emptyRun.status, 1) << emptyRun.err;
    EXPECT_NE(emptyRun.err.find("empty"), std::string::npos) << emptyRun.err;
    EXPECT_FALSE(fs::exists(dir.path / "nothing.001"));
    EXPECT_FALSE(HasJoinFiles(dir.path, "nothing"));
}

TEST(StreamSplitEnds, AReadFailureFailsWithNoJoinFiles)
{
    TempFolder dir;
    fs::create_directory(dir.path / "folder");  // read() on a folder fails
    // The shell can open a folder for reading, so the redirection succeeds and the error first
    // shows up when divaro-split reads. That makes it a failure in mid-run, with status 1, and not
    // a refused command line.
    const Ran run = SplitFrom(dir.path / "folder", {"-", "--out", "backup", "--size", "1000"}, dir.path);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("no join files"), std::string::npos) << run.err;
    EXPECT_FALSE(HasJoinFiles(dir.path, "backup"));
}

// Interrupts a split that is waiting for more input. The FIFO lets the test hold the stream open
// at a chosen byte, which a plain file could not do.
TEST(StreamSplitEnds, CtrlCCountsTheCompletePiecesWithoutATotalAndLeavesNoJoinFiles)
{
    TempFolder dir;
    const fs::path fifo = dir.path / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The child is left running while the test feeds it. Opening a FIFO waits for the other end,
    // so the shell stands at the redirection until the writer below opens. Because of exec, pid()
    // then belongs to divaro-split, and the signal reaches it and not a shell around it.
    Child split("/bin/sh",
                {"-c", "exec " + Quote(Split) + " - --out backup --size 1000 < " + Quote(fifo.string())},
                dir.path);
    {
        // The writer must outlive finish(). If it closed earlier, divaro-split would see the end
        // of the stream and complete a normal split of three pieces.
        std::ofstream writer(fifo, std::ios::binary);
        // 2500 bytes fill two pieces and half of a third. Without the flush they could stay in the
        // stream's buffer, and the third piece would not begin.
        writer << Bytes(2500, 2) << std::flush;
        using namespace std::chrono_literals;
        // Looks every 10 ms, for about 10 seconds at most, until the third piece exists. A signal
        // sent sooner could arrive before two pieces are complete and change the count in the
        // message.
        for (auto waited = 0ms; !fs::exists(dir.path / "backup.003") && waited < 10s; waited += 10ms)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(100ms);
        ::kill(split.pid(), SIGINT);
        const Ran run = split.finish();
        // 130 is 128 plus 2, the number of SIGINT, as shells report an interrupted command. The
        // message shows that the command had its say before it ended.
        EXPECT_EQ(run.status, 130) << run.err;
        EXPECT_NE(run.err.find("interrupted: 2 pieces are complete, and there is no batch file"), std::string::npos)
            << run.err;
    }
    EXPECT_FALSE(HasJoinFiles(dir.path, "backup"));
    EXPECT_EQ(ReadFile(dir.path / "backup.002").size(), 1000u);
}

// The text in says is looked for as a part of standard error, so the full wording of a message may
// change around it.
struct RefusalCase {
    const char* name;
    std::vector<std::string> args;
    std::string says;
};

class StreamRefusals : public ::testing::TestWithParam<RefusalCase> {};

// A refusal gives status 2, where the failures in mid-run above give 1. The folder must look the
// same afterwards, which shows that the options were checked before a piece was opened.
TEST_P(StreamRefusals, AreRefusedBeforeAnythingIsWritten)
{
    TempFolder dir;
    WriteFile(dir.path / "stream", Bytes(3000, 3));
    // Only the case with --out old collides with this file. In the others it is a bystander, so
    // one expected listing serves them all.
    WriteFile(dir.path / "old.BAT", "an earlier split's");
    const Ran run = SplitFrom(dir.path / "stream", GetParam().args, dir.path);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(GetParam().says), std::string::npos) << run.err;
    EXPECT_EQ(FileNames(dir.path), (std::vector<std::string>{"old.BAT", "stream"}));
    EXPECT_EQ(ReadFile(dir.path / "old.BAT"), "an earlier split's");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamRefusals,
    ::testing::Values(RefusalCase{"NoOut", {"-", "--size", "1000"}, "--out is needed"},
                      RefusalCase{"Pieces", {"-", "--out", "x", "--pieces", "3"}, "give --size instead"},
                      RefusalCase{"Recovery", {"-", "--out", "x", "--recovery", "1"}, "--recovery needs"},
                      RefusalCase{"ExistingJoinFile", {"-", "--out", "old", "--size", "1000"}, "--force"},
                      RefusalCase{"NameWithAFile", {"stream", "--name", "x.tar"}, "keeps its own name"}),
    [](const auto& info) { return std::string(info.param.name); });

// For a refused case lengths is empty, which demands that not even the first piece was made.
struct PiecesCase {
    const char* name;
    std::size_t bytes;
    std::string pieces;
    int status;
    std::string says;                  // on stdout when split, on stderr when refused
    std::vector<std::size_t> lengths;  // of the pieces made
};

class PiecesOption : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(PiecesOption, MakesNPiecesOfOneSizeAndSaysTheSizeOrRefuses)
{
    TempFolder dir;
    WriteFile(dir.path / "big.iso", Bytes(GetParam().bytes, 4));
    const Ran run = Child(Split, {"--pieces", GetParam().pieces, "big.iso"}, dir.path).finish();
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    // The stream to search is picked by the status the run really had. If that is not the expected
    // one, both outputs are printed.
    EXPECT_NE((run.status == 0 ? run.out : run.err).find(GetParam().says), std::string::npos)
        << run.out << run.err;
    std::vector<std::size_t> lengths;
    // Counts up until a name is missing. The fixed two zeros suit the numbers 1 to 9 only, so a
    // case must stay below ten pieces.
    for (int n = 1; fs::exists(dir.path / ("big.00" + std::to_string(n))); ++n)
        lengths.push_back(ReadFile(dir.path / ("big.00" + std::to_string(n))).size());
    EXPECT_EQ(lengths, GetParam().lengths);
}

// The piece size is the length divided by the count, rounded up: 10 bytes in 4 pieces give 3,
// hence 3, 3, 3 and 1. For 9 bytes no size yields 4 pieces, since 3 gives three and 2 gives five.
// With 5 bytes, even a size of 1 gives no more than five.
INSTANTIATE_TEST_SUITE_P(
    Cases, PiecesOption,
    ::testing::Values(PiecesCase{"EvenlyDivided", 3000, "3", 0, "Piece size: 1000 bytes (3 pieces)", {1000, 1000, 1000}},
                      PiecesCase{"LastShorter", 10, "4", 0, "Piece size: 3 bytes", {3, 3, 3, 1}},
                      PiecesCase{"NoSizeGivesThatMany", 9, "4", 2, "no piece size gives 4 pieces", {}},
                      PiecesCase{"MoreThanTheBytes", 5, "6", 2, "too few for 6 pieces", {}},
                      PiecesCase{"One", 5, "1", 2, "2 or more", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameterized tests run under the suite name Cases/PiecesOption, so this plain test can
// share the word without mixing fixtures.
TEST(PiecesOption, IsNotTakenWithSize)
{
    TempFolder dir;
    WriteFile(dir.path / "big.iso", Bytes(3000, 5));
    // The two options agree here, as 3000 bytes at 1000 make 3 pieces. They are refused together
    // all the same, before a piece is written.
    const Ran run = Child(Split, {"--pieces", "3", "--size", "1000", "big.iso"}, dir.path).finish();
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("not both"), std::string::npos) << run.err;
    EXPECT_EQ(FileNames(dir.path), std::vector<std::string>{"big.iso"});
}

}  // namespace
