// What is checked before the first piece: the kind of source, name lengths, the
// names a split would meet in the output folder and on the target, the probe, and
// where an output name puts the pieces.

#include <gtest/gtest.h>

#include <ostream>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <filesystem>
#include <future>

#include "core/BatchWriter.h"
#include "core/JoinFormats.h"
#include "core/OutputNaming.h"
#include "core/PieceWriter.h"
#include "core/SafetyChecks.h"
#include "core/SplitIntegrity.h"
#include "core/SplitPreparation.h"
#include "tests/support/FakeView.h"
#include "tests/support/Scratch.h"
#include "tests/support/ScriptedPlatform.h"

using namespace divaro;
namespace fs = std::filesystem;

namespace {

// Turns a refusal into its text so that tests can compare it. Without a throw the result is an
// empty string, which the tests read as "allowed". An exception of another type is not caught here
// and fails the calling test.
std::string What(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Refused& refused) {
        return refused.what();
    }
    return "";
}

// --- sources that are not files -----------------------------------------------

struct KindCase {
    const char* what;
    // Called in the test body, not when the table is built, so the object it creates lies in the
    // folder of the test that uses it.
    std::function<std::string(const TempFolder&)> make;  // returns the path
    const char* mentions;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.what; }

class NotAFile : public ::testing::TestWithParam<KindCase> {};

// The same source is refused twice: by the check alone, then by SplitFile, which must reach the
// refusal before its first file operation. The message has to give both the kind and the path.
TEST_P(NotAFile, IsRefusedWithoutOpeningIt)
{
    TempFolder folder;
    const std::string path = GetParam().make(folder);
    ScriptedPlatform platform;
    std::vector<std::string> ops;
    // Each operation the platform announces is noted by name, so an empty list afterwards shows
    // that none was even begun.
    platform.beforeFileOp = [&](const std::string& op, int, std::int64_t) { ops.push_back(op); };
    const std::string message = What([&] { CheckSourceIsFile(platform, path); });
    EXPECT_NE(message.find(GetParam().mentions), std::string::npos) << message;
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_TRUE(ops.empty());

    FakeView view(ops);
    // The figures agree with one another: pieces of 10 bytes, three of them with 5 bytes in the
    // last, make 25 bytes. The plan itself gives no ground for a refusal.
    const SplitRequest request{path, MakeOutputBase(folder / "out.zip"), 10, 3, 5};
    EXPECT_THROW(SplitFile(platform, view, request), Refused);
    EXPECT_TRUE(ops.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotAFile,
    ::testing::Values(KindCase{"a FIFO",
                               [](const TempFolder& f) {
                                   ::mkfifo((f / "pipe").c_str(), 0600);
                                   return f / "pipe";
                               },
                               "a named pipe (FIFO)"},
                      KindCase{"a folder",
                               [](const TempFolder& f) {
                                   fs::create_directory(f / "sub");
                                   return f / "sub";
                               },
                               "a folder"},
                      KindCase{"a device", [](const TempFolder&) { return std::string("/dev/null"); },
                               "a device"},
                      KindCase{"a socket",
                               [](const TempFolder& f) {
                                   const std::string path = f / "sock";
                                   // Binding creates the entry in the folder, and closing the
                                   // descriptor does not remove it, so the path still names a
                                   // socket when the check looks at it.
                                   const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                                   sockaddr_un address{};
                                   address.sun_family = AF_UNIX;
                                   // string::copy writes no terminator. Copying at most one byte
                                   // less than the array holds keeps the last zero of the cleared
                                   // address. The folder's path has to be short enough to fit, or
                                   // the socket would be bound under another name than the one
                                   // returned.
                                   path.copy(address.sun_path, sizeof address.sun_path - 1);
                                   ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
                                   ::close(fd);
                                   return path;
                               },
                               "a socket"}));

// A plain read-only open of a FIFO sleeps until something opens it for writing. No writer exists
// here, so the open must end in an error number instead of waiting.
TEST(NotAFile, OpeningAFifoNeverWaitsForAWriter)
{
    TempFolder folder;
    const std::string pipe = folder / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ScriptedPlatform platform;
    // The open runs on a second thread, so if it blocks, this thread can still time out and report
    // it. The result is the error number, or 0 when the open went through.
    auto opening = std::async(std::launch::async, [&] {
        try {
            platform.handles().openForReading(1, pipe);
        } catch (const RunError& error) {
            return error.number();
        }
        return 0;
    });
    // A future from std::async waits for its task when it is destroyed. Leaving the test with the
    // open still blocked would hang it there, so a writer is opened first to release the reader.
    // O_NONBLOCK makes that second open fail at once, rather than wait, if no reader is left.
    if (opening.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));  // let the open go on
        FAIL() << "opening a FIFO blocked";
    }
    EXPECT_EQ(opening.get(), err::PathFileAccess);
    // A refused open must not leave its number behind as an open handle.
    EXPECT_FALSE(platform.handles().isOpen(1));
}

// --- names longer than the folder takes ---------------------------------------

struct LengthCase {
    const char* what;
    // A name's length is this stem, one for the dot, and the digits or suffix after it: 251 + 1 +
    // 3 = 255 for piece 999.
    std::size_t stem;  // characters before the dot of the prefix
    std::int64_t pieces;
    const char* refusedName;  // the suffix of the name named; "" when the split may go on
    bool manifest;            // whether the checksum manifest is written
    std::int64_t recovery = 0;  // recovery volumes written
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.what; }

class NameLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(NameLength, TheLongestNameIsCheckedBeforeAnythingIsWritten)
{
    const LengthCase& c = GetParam();
    TempFolder folder;
    const std::string source = folder / "src.bin";
    // The check is given the piece count as a number, so these ten bytes serve for a split into a
    // million pieces as well as for one into three.
    WriteFile(source, "0123456789");
    const std::string base = folder / (std::string(c.stem, 'a') + ".");
    ScriptedPlatform platform;
    // The limit is set here, so the result does not depend on what the disk under the temporary
    // folder allows.
    platform.nameLimitValue = 255;
    const std::string message =
        What([&] { CheckSplitIsSafe(platform, source, base, c.pieces, false, c.manifest, c.recovery); });
    if (*c.refusedName == '\0') {
        EXPECT_EQ(message, "");
        return;
    }
    // The refused rows all miss the limit by one byte, hence the fixed 256: 251 with ".1000", 249
    // with ".sha256" and 244 with ".vol0+1.par2" each make 256. The closing quote in the search
    // ties the suffix to the end of the name.
    EXPECT_NE(message.find(std::string(c.refusedName) + "\" is 256 bytes long"), std::string::npos)
        << message;
    EXPECT_NE(message.find("at most 255 bytes"), std::string::npos) << message;
}

// Which name is the longest depends on the plan. With a stem of 248 the manifest takes 255 bytes
// but ".1000000" takes 256, so the piece is the one named. Volumes count from 0, so twenty of them
// end at ".vol19+1.par2", whose 13 characters pass the limit on a stem of 243, where
// ".vol0+1.par2" still fits.
INSTANTIATE_TEST_SUITE_P(Cases, NameLength,
                         ::testing::Values(LengthCase{"999 pieces fill the limit", 251, 999, "", false},
                                           LengthCase{"piece 1000 passes it", 251, 1000, ".1000", false},
                                           LengthCase{"every name passes it", 252, 3, ".003", false},
                                           LengthCase{"the manifest fills the limit", 248, 999, "", true},
                                           LengthCase{"the manifest passes it", 249, 3, ".sha256", true},
                                           LengthCase{"a piece longer than the manifest passes it", 248,
                                                      1000000, ".1000000", true},
                                           LengthCase{"the recovery volume fills the limit", 243, 3, "", true, 1},
                                           LengthCase{"the recovery volume passes it", 244, 3, ".vol0+1.par2", true, 1},
                                           LengthCase{"the widest volume number passes it", 243, 20, ".vol19+1.par2",
                                                      false, 20}));

TEST(RecoveryLimit, MorePiecesThanARecoverySetHoldsAreRefusedOnlyWithRecovery)
{
    TempFolder folder;
    const std::string source = folder / "src.bin";
    WriteFile(source, "0123456789");
    ScriptedPlatform platform;
    const std::string base = folder / "src.";
    // Three calls around the limit: exactly 32768 pieces with one recovery volume pass, one more
    // passes without recovery, and the same count with a volume is refused. The last argument
    // alone separates the second call from the third.
    EXPECT_EQ(What([&] { CheckSplitIsSafe(platform, source, base, 32768, false, true, 1); }), "");
    EXPECT_EQ(What([&] { CheckSplitIsSafe(platform, source, base, 32769, false, true, 0); }), "");
    EXPECT_EQ(What([&] { CheckSplitIsSafe(platform, source, base, 32769, false, true, 1); }),
              "Recovery data covers at most 32768 pieces; this split makes 32769.  Please choose larger pieces.");
}

// The first 999 names take 255 bytes and fit; ".1000" makes 256. A check made piece by piece would
// leave 999 pieces behind before it failed, so the last name has to be tested up front.
TEST(NameLength, NoPieceIsWrittenWhenTheLastNameIsTooLong)
{
    TempFolder folder;
    const std::string source = folder / "src.bin";
    WriteFile(source, std::string(1000, 'x'));
    ScriptedPlatform platform;
    std::vector<std::string> ops;
    platform.beforeFileOp = [&](const std::string& op, int, std::int64_t) { ops.push_back(op); };
    FakeView view(ops);
    // A thousand bytes in pieces of one byte give the thousand pieces that need a fourth digit.
    const SplitRequest request{source, folder / (std::string(251, 'a') + "."), 1, 1000, 1};
    EXPECT_THROW(SplitFile(platform, view, request), Refused);
    EXPECT_TRUE(ops.empty());
    EXPECT_EQ(FileNames(folder.path), std::vector<std::string>{"src.bin"});
}

// --- the names already in the output folder -----------------------------------

struct ExistingCase {
    const char* what;
    std::vector<std::string> present;
    std::int64_t pieces;
    std::int64_t count;
    // The name reported as the first one found. Pieces come before join files, as with x.002 ahead
    // of x.BAT.
    const char* first;  // name part, "" for none
};

void PrintTo(const ExistingCase& c, std::ostream* os) { *os << c.what; }

class ExistingFiles : public ::testing::TestWithParam<ExistingCase> {};

TEST_P(ExistingFiles, AreFoundByTheirNamesInOneReadOfTheFolder)
{
    const ExistingCase& c = GetParam();
    TempFolder folder;
    // The pieces go to a folder of their own, so the source beside it can't be counted among the
    // existing files.
    fs::create_directory(folder / "out");
    for (const std::string& name : c.present)
        WriteFile(folder / ("out/" + name), "old");
    WriteFile(folder / "x.zip", "source");
    ScriptedPlatform platform;
    // The count covers pieces and join files together, while the first name comes back with its
    // folder, in the form a question to the user needs.
    const ExistingOutput found =
        CheckSplitIsSafe(platform, folder / "x.zip", folder / "out/x.", c.pieces, false);
    EXPECT_EQ(found.count, c.count);
    EXPECT_EQ(found.first, *c.first ? folder / ("out/" + std::string(c.first)) : "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExistingFiles,
    ::testing::Values(
        ExistingCase{"an empty folder", {}, 3, 0, ""},
        ExistingCase{"names that only look like the plan's",
                     {"x.0001", "x.004", "x.01", "X.001", "x.bat", "x.000", "y.001", "x.001.bak"},
                     3,
                     0,
                     ""},
        ExistingCase{"pieces and the batch file", {"x.BAT", "x.003", "x.002"}, 3, 3, "x.002"},
        ExistingCase{"join files alone", {"x.sh", "x.sha256"}, 3, 2, "x.sha256"},
        ExistingCase{
            "the last of ten million pieces", {"x.10000000", "x.10000001"}, 10000000, 1, "x.10000000"}));

// Every row of the join-file table is a file of the plan (a pattern row by its
// suffix alone, BASE.par2 for the recovery row): found as existing, and
// removed before the first piece of a new split.
TEST(ExistingFiles, EveryJoinFormatIsFoundAndRemovedAsStale)
{
    for (const JoinFormat& format : JoinFormatRows()) {
        // A new folder for each row keeps the expected count at 1; leftovers of an earlier row
        // would add to it.
        TempFolder folder;
        fs::create_directory(folder / "out");
        const std::string name = folder / ("out/x." + std::string(format.suffix));
        WriteFile(name, "old");
        WriteFile(folder / "x.zip", "source");
        ScriptedPlatform platform;
        const ExistingOutput found =
            CheckSplitIsSafe(platform, folder / "x.zip", folder / "out/x.", 3, false);
        EXPECT_EQ(found.count, 1) << format.suffix;
        EXPECT_EQ(found.first, name);
        // Removal gets the prefix and no list of what was found, so it has to derive the names
        // from the table itself. A row known to the search but not to the removal would fail here.
        RemoveJoinFiles(platform, folder / "out/x.");
        EXPECT_FALSE(fs::exists(name)) << format.suffix;
    }
}

TEST(ExistingFiles, ThePatternRowsOfTheJoinFileTableComeFirst)
{
    const std::span<const JoinFormat> rows = JoinFormatRows();
    // The two partial lists must add up to the whole table, or the index test below would compare
    // against the wrong boundary.
    ASSERT_EQ(JoinPatternFormats().size() + JoinFormats().size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].matches != nullptr, i < JoinPatternFormats().size()) << rows[i].suffix;
}

// The count includes the file that is named, so 4 is worded as that file "and 3 other files". A
// count of 1 takes the singular sentence.
TEST(ExistingFiles, ReplaceQuestionNamesTheFirstAndCountsTheRest)
{
    EXPECT_EQ(ReplaceQuestion({1, "out/x.BAT"}),
              "The file \"out/x.BAT\" already exists.\rDo you want to replace it?");
    EXPECT_EQ(ReplaceQuestion({4, "out/x.001"}),
              "The file \"out/x.001\" and 3 other files of this split already exist.\rDo you want to replace "
              "them?");
}

// --- names as the target compares them ----------------------------------------

struct FoldCase {
    const char* base;    // name part of the prefix
    const char* target;  // name part of the source
    // True when a name of the plan equals the source's name once upper and lower case are folded
    // together.
    bool refused;
};

void PrintTo(const FoldCase& c, std::ostream* out) { *out << c.base << " / " << c.target; }

class TargetCase : public ::testing::TestWithParam<FoldCase> {};

// The source lies outside the output folder, so the two can't meet on this disk. The refusal comes
// from the bare names, which would meet once both are in one folder on a target that ignores case.
TEST_P(TargetCase, FoldsEveryLetterOfTheBatchFilesCodePage)
{
    const FoldCase& c = GetParam();
    TempFolder folder;
    fs::create_directory(folder / "out");
    const std::string source = folder / c.target;
    WriteFile(source, "0123456789");
    ScriptedPlatform platform;
    const std::string message =
        What([&] { CheckSplitIsSafe(platform, source, folder / ("out/" + std::string(c.base)), 4, false); });
    EXPECT_EQ(!message.empty(), c.refused) << c.base << " / " << c.target << ": " << message;
}

// The plan has four pieces, so É.004 would be met but É.005 is past its end. Folding changes case
// and nothing more: é does not match a plain e, and ß does not become SS. The rows with .bat and
// .SH show that join files are compared as well as pieces, extension included.
INSTANTIATE_TEST_SUITE_P(Cases, TargetCase,
                         ::testing::Values(FoldCase{"é.", "É.002", true}, FoldCase{"É.", "é.004", true},
                                           FoldCase{"øæå.", "ØÆÅ.001", true}, FoldCase{"ı.", "I.003", true},
                                           FoldCase{"ÿ.", "ÿ.bat", true}, FoldCase{"data.", "DATA.SH", true},
                                           FoldCase{"é.", "e.002", false}, FoldCase{"é.", "É.005", false},
                                           FoldCase{"ß.", "SS.002", false}, FoldCase{"x.", "x.0002", false}));

// --- the probe -----------------------------------------------------------------

TEST(Probe, AFileMadeJustBeforeTheProbeIsLeftAlone)
{
    TempFolder folder;
    ScriptedPlatform platform;
    bool raced = false;
    platform.beforeFileOp = [&](const std::string& op, int, std::int64_t) {
        // The flag lets the other file appear once. Without it the hook would write it again ahead
        // of the probe's second attempt.
        if (op == "create" && !raced) {
            raced = true;
            WriteFile(folder / "x.000", "another program's file");
        }
    };
    ProbeOutputFolder(platform, folder / "x.");
    EXPECT_EQ(ReadFile(folder / "x.000"), "another program's file");
    // The one remaining name shows that the probe also removed the file it made under its second
    // name.
    EXPECT_EQ(FileNames(folder.path), std::vector<std::string>{"x.000"});
}

// Piece names of this prefix already take 255 bytes, the usual limit of a file system. A fallback
// name made by adding characters would fail there and condemn a folder that could take the pieces.
TEST(Probe, IsNeverLongerThanAPieceName)
{
    TempFolder folder;
    const std::string base = folder / (std::string(251, 'p') + ".");  // piece names of 255 bytes
    // Occupies the name the probe tries first, which forces it to find a second one.
    WriteFile(base + "000", "kept");
    ScriptedPlatform platform;
    std::vector<std::string> created;
    platform.beforeFileOp = [&](const std::string& op, int, std::int64_t) {
        if (op == "create")
            created.push_back(op);
    };
    EXPECT_NO_THROW(ProbeOutputFolder(platform, base));
    EXPECT_EQ(created.size(), 2u);  // the taken name, then one of the same length
    EXPECT_EQ(ReadFile(base + "000"), "kept");
    EXPECT_EQ(FileNames(folder.path).size(), 1u);
}

// --- where an output name puts the pieces ----------------------------------------

struct BaseCase {
    PathRule rule;
    // A trailing separator, or a bare drive, stands for a folder, and the stem then comes from the
    // source. Otherwise the last part gives the stem and its extension is dropped.
    const char* outputName;
    const char* source;
    const char* base;
};

void PrintTo(const BaseCase& c, std::ostream* os) { *os << c.outputName << " + " << c.source; }

class OutputBase : public ::testing::TestWithParam<BaseCase> {};

// The result ends in a dot, ready for the piece number. Leading dots are removed from the stem:
// .bashrc gives "bashrc.", and "..." leaves nothing, so "file." takes its place. A bare "a:" gets
// no separator added, which keeps it relative to the current folder of that drive.
TEST_P(OutputBase, NeverMakesHiddenPieces)
{
    const BaseCase& c = GetParam();
    EXPECT_EQ(MakeOutputBase(c.outputName, c.source, c.rule), c.base) << c.outputName << " + " << c.source;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputBase,
    ::testing::Values(BaseCase{PathRule::Posix, "out/", "dl/holiday.zip", "out/holiday."},
                      BaseCase{PathRule::Posix, "/", "holiday.zip", "/holiday."},
                      BaseCase{PathRule::Posix, "out/", "dl/.bashrc", "out/bashrc."},
                      BaseCase{PathRule::Posix, "out/.hidden.zip", "dl/x.zip", "out/hidden."},
                      BaseCase{PathRule::Posix, "out/...", "dl/x.zip", "out/file."},
                      BaseCase{PathRule::Posix, "out/big.iso", "dl/x.zip", "out/big."},
                      BaseCase{PathRule::Windows, "c:\\temp\\", "c:\\dl\\msie301.zip", "c:\\temp\\msie301."},
                      BaseCase{PathRule::Windows, "a:", "c:\\dl\\setup.exe", "a:setup."}));

// Here the disk decides: the same spelling is a folder if one exists there and a file name if not,
// so "sub" gives sub/holiday. while "new" gives new. beside it. The source's own folder is not
// created, as its name alone is used.
TEST(OutputBase, AnExistingFolderHoldsThePiecesUnderTheSourcesName)
{
    TempFolder folder;
    fs::create_directory(folder / "sub");
    ScriptedPlatform platform;
    const std::string source = folder / "dl/holiday.zip";
    EXPECT_EQ(OutputBaseFor(platform, folder / "sub", source), folder / "sub/holiday.");
    EXPECT_EQ(OutputBaseFor(platform, folder / "sub/", source), folder / "sub/holiday.");
    EXPECT_EQ(OutputBaseFor(platform, folder / "new", source), folder / "new.");
    // "." and ".." are existing folders, so they gain a separator. Treated as names, they would be
    // nothing but dots.
    EXPECT_EQ(OutputBaseFor(platform, ".", source), "./holiday.");
    EXPECT_EQ(OutputBaseFor(platform, "..", source), "../holiday.");
}

// --- the batch file as a stream --------------------------------------------------

TEST(BatchStream, ComesInBoundedBlocksThatMakeTheWholeText)
{
    std::string streamed;
    std::size_t largest = 0;
    // A block is copied into the result during the call, and the largest size is kept for the
    // bound below.
    StreamRecombineBatch("out/x.", "dl/x.zip", 200000, false, [&](std::string_view block) {
        streamed += block;
        largest = std::max(largest, block.size());
    });
    EXPECT_EQ(streamed, RecombineBatchText("out/x.", "dl/x.zip", 200000, false));
    // More than 2,000,000 bytes in blocks below 80,000 means more than 25 calls, so the text can't
    // have come in one piece. The size of a block must stay bounded however many pieces there are.
    EXPECT_GT(streamed.size(), 2000000u);
    EXPECT_LT(largest, 80000u);
}

// --- the MS-DOS form says why it is denied ------------------------------------------

struct DosCase {
    const char* base;
    const char* source;
    // A fragment to be found in the message, so the test fixes which name and which rule are
    // reported but not the whole wording.
    const char* reason;  // "" when allowed
};

void PrintTo(const DosCase& c, std::ostream* os) { *os << c.base << " + " << c.source; }

class DosReason : public ::testing::TestWithParam<DosCase> {};

TEST_P(DosReason, NamesTheNameAndTheRule)
{
    const DosCase& c = GetParam();
    const std::string fault = DosNameFault(c.base, c.source);
    if (*c.reason == '\0')
        EXPECT_EQ(fault, "");
    else
        EXPECT_NE(fault.find(c.reason), std::string::npos) << fault;
}

// The dot counts towards the length: "abcdefg." has 8 characters and passes, "abcdefgh." has 9 and
// does not. The source's name is held to the rules too, as c++.zip shows, though the prefix beside
// it is fine.
INSTANTIATE_TEST_SUITE_P(
    Cases, DosReason,
    ::testing::Values(DosCase{"out/abcdefg.", "dl/x.zip", ""},
                      DosCase{"out/abcdefgh.", "dl/x.zip", "\"abcdefgh.\" of the pieces has 9 characters"},
                      DosCase{"out/c.", "dl/c++.zip", "\"c++.zip\" of the file to split holds \"+\""},
                      DosCase{"out/my file.", "dl/x.zip", "\"my file.\" of the pieces holds a blank"},
                      DosCase{"out/x.", "dl/nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn.zip",
                              "too long"}));

}  // namespace

// --- the one preparation of both front-ends --------------------------------------

TEST(PrepareSplit, StopsAtTheFirstStepThatRefusesAndAsksBeforeReplacing)
{
    TempFolder folder;
    WriteFile(folder / "data.bin", EveryByte(3000));
    ScriptedPlatform platform;
    SplitChoices choices;
    choices.sourcePath = folder / "data.bin";
    choices.pieceSize = 1000;
    int asked = 0;
    // Answers No and counts how often it was asked. A refusal from an earlier step must come
    // without a question.
    const auto never = [&](const ExistingOutput&) {
        ++asked;
        return false;
    };

    SplitChoices missing = choices;
    missing.sourcePath = folder / "gone.bin";
    try {
        PrepareSplit(platform, missing, never);
        ADD_FAILURE() << "a missing source was measured";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), err::FileNotFound);
    }

    // A piece size equal to the 3000 bytes of the source would give one piece, which is no split.
    // The exception carries both sizes, so a front-end can word its own message.
    SplitChoices whole = choices;
    whole.pieceSize = 3000;
    try {
        PrepareSplit(platform, whole, never);
        ADD_FAILURE() << "one piece was planned";
    } catch (const PlanRefused& refused) {
        EXPECT_EQ(refused.sourceSize, 3000);
        EXPECT_EQ(refused.pieceSize, 3000);
    }

    SplitChoices longName = choices;
    longName.outputName = folder / "averylongname.bin";
    longName.dosForm = true;
    EXPECT_THROW(PrepareSplit(platform, longName, never), FormRefused);

    // The second of the three pieces 3000 bytes make. No output name is chosen, so the pieces
    // would lie beside the source as data.001 to data.003.
    WriteFile(folder / "data.002", "old");
    // Taken after the old piece is written, so the later comparison notices a removed file as well
    // as an added one.
    const auto before = FileNames(folder.path);
    try {
        PrepareSplit(platform, choices, never);
        ADD_FAILURE() << "an existing piece was replaced without a Yes";
    } catch (const ReplaceRefused& refused) {
        EXPECT_EQ(refused.existing.count, 1);
        EXPECT_EQ(refused.existing.first, folder / "data.002");
    }
    // One question for four calls: the first three stopped before it.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(FileNames(folder.path), before);  // no probe left
    EXPECT_EQ(ReadFile(folder / "data.002"), "old");
}

TEST(PrepareSplit, TheRequestCarriesEveryChoiceAndWhatExists)
{
    TempFolder folder;
    fs::create_directory(folder / "out");
    WriteFile(folder / "data.bin", EveryByte(2500));
    WriteFile(folder / "out/d.BAT", "old");
    ScriptedPlatform platform;
    SplitChoices choices;
    choices.sourcePath = folder / "data.bin";
    choices.pieceSize = 1000;
    choices.outputName = folder / "out/d.bin";
    choices.dosForm = true;
    choices.checksums = false;
    const PreparedSplit prepared =
        PrepareSplit(platform, choices, [](const ExistingOutput&) { return true; });
    const SplitRequest& request = prepared.request;
    EXPECT_EQ(request.outputBase, folder / "out/d.");
    EXPECT_EQ(request.pieceCount, 3);
    EXPECT_EQ(request.lastPieceSize, 500);
    EXPECT_TRUE(request.dosForm);
    EXPECT_FALSE(request.checksums);
    EXPECT_FALSE(request.direct);
    // Marks the request as already checked, so whoever receives it can tell that the preparation
    // has been through.
    EXPECT_TRUE(request.safetyChecked);
    EXPECT_EQ(prepared.existing.count, 1);
    EXPECT_EQ(prepared.existing.first, folder / "out/d.BAT");
    EXPECT_FALSE(fs::exists(folder / "out/d.000"));
}
