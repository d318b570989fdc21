/*
 * Runs whole splits on real files and compares the pieces, the join files, the messages and the
 * logged order of calls with what the sizes predict. The Split fixture joins a scripted platform,
 * which logs file operations and gives queued answers, to a view that records statuses and bars.
 * Failure tests set split.inject or split.view.onWait, and the answers, before calling run(),
 * since the hooks throw from inside it. The Writer and Sizes tests are repeated with kernel
 * copying on and off, so expectations that depend on the copy mode ask for the parameter.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/Refused.h"
#include "tests/support/SplitFixture.h"
#include "core/BatchWriter.h"
#include "core/OutputNaming.h"
#include "core/PiecePlan.h"
#include "core/PieceWriter.h"
#include "tests/support/FakeView.h"
#include "tests/support/Scratch.h"
#include "tests/support/ScriptedPlatform.h"

using namespace divaro;

namespace {

// The parameter selects the copy mode: true for kernel copies, false for reads and writes through
// buffers.
class Writer : public ::testing::TestWithParam<bool> {};

// Follows one split from start to end: contents first, then statuses and bars, then the exact
// order of file operations. 3000000 bytes make two floppy-sized pieces of 1457664 bytes and a last
// one of 84672.
TEST_P(Writer, TheFloppyExample)
{
    Split split(3000000, FloppySize, GetParam());
    split.run();

    EXPECT_EQ(split.piece(1), split.slice(1));
    EXPECT_EQ(split.piece(2), split.slice(2));
    EXPECT_EQ(split.piece(3), split.source.substr(2 * FloppySize));
    EXPECT_EQ(split.piece(3).size(), 84672u);
    EXPECT_FALSE(std::filesystem::exists(PieceFileName(split.request.outputBase, 4)));
    EXPECT_EQ(ReadFile(BatchFileName(split.request.outputBase)),
              RecombineBatchText(split.request.outputBase, split.request.sourcePath, 3, false));

    EXPECT_EQ(split.view.statuses,
              (std::vector<std::string>{"Working on file 1 of 3.", "Working on file 2 of 3.",
                                        "Working on file 3 of 3.", "Working on .BAT file.", ""}));
    // Flattens each step to text such as "0 2/3 closed", meaning phase 0, piece 2 of 3, file
    // closed. Each piece reports twice, once when it begins and once when it is closed.
    std::vector<std::string> progress;
    for (const SplitProgress& step : split.view.progress)
        progress.push_back(std::to_string(static_cast<int>(step.phase)) + " " + std::to_string(step.piece) +
                           "/" + std::to_string(step.pieces) + (step.closed ? " closed" : ""));
    EXPECT_EQ(progress, (std::vector<std::string>{"0 1/3", "0 1/3 closed", "0 2/3", "0 2/3 closed", "0 3/3",
                                                  "0 3/3 closed", "1 3/3",
                                                  "2 3/3"}));  // pieces, join files, done
    EXPECT_EQ(split.view.busy, (std::vector<bool>{true, false}));

    // Each bar counts up by one from every reset to its maximum.
    std::vector<std::pair<std::int64_t, std::int64_t>> current;
    // A bar moves two steps per chunk. A floppy-sized piece takes 45 chunks and so counts to 90,
    // and the last piece takes 3 and counts to 6.
    for (const std::int64_t maximum : {90, 90}) {
        for (std::int64_t v = 0; v <= maximum; ++v)
            current.emplace_back(v, maximum);
    }
    // The reset after a piece keeps the old maximum. Piece 2 needs the same maximum, so a single
    // zero shows there; piece 3 needs 6, so a zero out of 90 is followed by a zero out of 6.
    current.emplace_back(0, 90);  // after piece 2
    for (std::int64_t v = 0; v <= 6; ++v)
        current.emplace_back(v, 6);
    EXPECT_EQ(split.view.current, current);
    std::vector<std::pair<std::int64_t, std::int64_t>> overall;
    // The overall bar is never reset: 2 * (45 + 45 + 3) = 186 steps.
    for (std::int64_t v = 0; v <= 186; ++v)
        overall.emplace_back(v, 186);
    EXPECT_EQ(split.view.overall, overall);

    // Every read, copy and write names its absolute position and is followed by events.
    std::vector<std::string> transfers;
    // The log is split at this status, because the join files use handle 2 as well and their
    // writes would otherwise count as piece transfers.
    const auto batch = std::find(split.log.begin(), split.log.end(), "status Working on .BAT file.");
    for (std::size_t i = 0; i < static_cast<std::size_t>(batch - split.log.begin()); ++i) {
        const std::string& entry = split.log[i];
        if (entry.starts_with("read") || entry.starts_with("write 2") || entry.starts_with("copy")) {
            transfers.push_back(entry);
            // Stops the test here rather than read past the end of the log in the next line.
            ASSERT_LT(i + 1, split.log.size());
            EXPECT_EQ(split.log[i + 1], "events") << "after " << entry;
        }
    }
    std::vector<std::string> expected;
    // Appends what one chunk must log. Both positions count from 1: from is in the source, to is
    // in the piece. A kernel copy is logged once, with its target position only, while the
    // buffered way logs a read and then a write.
    const auto chunk = [&](std::int64_t from, std::int64_t to) {
        if (GetParam()) {
            expected.push_back("copy 2 " + std::to_string(to));
        } else {
            expected.push_back("read 1 " + std::to_string(from));
            expected.push_back("write 2 " + std::to_string(to));
        }
    };
    for (std::int64_t n = 1; n <= 2; ++n) {
        // The source position runs on across pieces while the piece position starts again: the
        // first chunk of piece 2 reads at 1457665 and writes at 1.
        for (std::int64_t k = 1; k <= 45; ++k)
            chunk((n - 1) * FloppySize + (k - 1) * ChunkSize + 1, (k - 1) * ChunkSize + 1);
    }
    for (std::int64_t k = 1; k <= 3; ++k)
        chunk(2 * FloppySize + (k - 1) * ChunkSize + 1, (k - 1) * ChunkSize + 1);
    EXPECT_EQ(transfers, expected);
    // All three files are written before the first rename, so none of them gets its final name
    // while another is still unwritten.
    EXPECT_EQ(
        std::vector<std::string>(batch, split.log.end()),
        (std::vector<std::string>{"status Working on .BAT file.", "create 2", "write 2 1",  // batch file
                                  "create 3", "write 3 1",  // the rest of the manifest, written as the pieces were
                                  "create 2", "write 2 1",                                  // join script
                                  "rename 0", "rename 0", "rename 0",                       // all three named
                                  "status "}));
    // Handle 1 is the source, 2 the file being written and 3 the manifest; none may stay open
    // after the run.
    EXPECT_FALSE(split.platform.handles().isOpen(1));
    EXPECT_FALSE(split.platform.handles().isOpen(2));
    EXPECT_FALSE(split.platform.handles().isOpen(3));
}

// One combination of sizes with the maximum the piece bar must have for the first piece and for
// the last.
struct SizeRow {
    std::int64_t sourceSize;
    std::int64_t pieceSize;
    // Two steps per chunk again: 65534 bytes are two whole chunks and give 4, and a last piece of
    // 5 bytes is one chunk and gives 2.
    std::int64_t currentMax;
    std::int64_t lastMax;
};

// GoogleTest finds this by argument-dependent lookup and prints it for a failing row instead of
// the raw bytes of the struct.
void PrintTo(const SizeRow& row, std::ostream* os)
{
    *os << row.sourceSize << " bytes in pieces of " << row.pieceSize;
}

class Sizes : public ::testing::TestWithParam<std::tuple<SizeRow, bool>> {};

// Joins the pieces in order and compares the result with the source, for sizes on and around the
// chunk limits.
TEST_P(Sizes, PiecesJoinToTheSource)
{
    const auto [row, kernel] = GetParam();
    Split split(row.sourceSize, row.pieceSize, kernel);
    // a longer file named like the first piece is replaced, not overwritten in part
    WriteFile(PieceFileName(split.request.outputBase, 1), std::string(3 * row.pieceSize, 'x'));
    split.run();

    std::string joined;
    for (std::int64_t n = 1; n <= split.request.pieceCount; ++n) {
        const std::string piece = split.piece(n);
        // Only the last piece may have another length, and where the source divides evenly it is
        // as long as the rest: 160000 in pieces of 40000 gives four pieces and no empty fifth.
        EXPECT_EQ(piece.size(),
                  static_cast<std::size_t>(n < split.request.pieceCount ? row.pieceSize
                                                                        : split.request.lastPieceSize));
        joined += piece;
    }
    EXPECT_EQ(joined, split.source);
    // The first report already carries the first piece's maximum, and the last one shows the bar
    // full at the last piece's maximum.
    EXPECT_EQ(split.view.current.front().second, row.currentMax);
    EXPECT_EQ(split.view.current.back(), std::pair(row.lastMax, row.lastMax));
    EXPECT_EQ(split.view.overall.back().first, split.view.overall.back().second);
}

// Four rows in both copy modes give eight cases.
INSTANTIATE_TEST_SUITE_P(
    Pieces, Sizes,
    ::testing::Combine(::testing::Values(SizeRow{3 * 65534 + 5, 65534, 4, 2},  // whole chunks, no empty tail
                                         SizeRow{2500, 1000, 2, 2},            // one chunk per piece
                                         SizeRow{4 * 40000, 40000, 4, 4},      // last piece like the others
                                         SizeRow{65536, 32767, 2, 2}),         // two full pieces and one byte
                       ::testing::Bool()));

// Pieces of 3 bytes keep the files tiny while the count passes 999. Piece 1000 starts at offset
// 999 * 3 = 2997, and its status is at index 999 because the list counts from 0.
TEST_P(Writer, ThousandPiecesGetFourDigits)
{
    Split split(1000 * 3, 3, GetParam());
    split.run();
    EXPECT_EQ(split.piece(1000), split.source.substr(2997));
    EXPECT_EQ(split.piece(999), split.source.substr(2994, 3));
    EXPECT_EQ(split.view.statuses.at(999), "Working on file 1000 of 1000.");
}

// --- failures --------------------------------------------------------------------

std::string Unexpected(int number, const std::string& description)
{
    // The tests compare the whole message, so this text has to match the program's character for
    // character, including the carriage return after the description.
    return "Error " + std::to_string(number) + ": " + description +
           "\rYou've found an error that shouldn't have happened!  Please e-mail as much detail as posible "
           "about "
           "this error to support@divaro.invalid.  Thank you!";
}

// Fails one transfer with each error number and looks at the message shown. Numbers 61, 70 and 71
// give only number and description, while 57 and 75 add the request to report the error. All of
// them offer Retry and Cancel.
TEST_P(Writer, AnExpectedStateOfTheDiskIsNamedWithoutTheUnexpectedErrorSentence)
{
    struct Row {
        int number;
        const char* description;
        bool expected;  // full, write-protected or out: no e-mail would help
    };
    for (const Row row : {Row{61, "Disk full", true}, Row{70, "Permission denied", true},
                          Row{71, "Disk not ready", true}, Row{57, "Device I/O error", false},
                          Row{75, "Path/File access error", false}}) {
        SCOPED_TRACE(row.number);
        Split split(100000, 40000, GetParam());
        bool failed = false;
        // The hook sees the name of the operation and its handle, and throwing from it makes that
        // operation fail. The flag lets it fail once only, so the single queued Retry succeeds.
        split.inject = [&](const std::string& name, int handle, std::int64_t) {
            if ((name == "copy" || name == "write") && handle == 2 && !failed) {
                failed = true;
                throw RunError(row.number);
            }
        };
        split.platform.answers = {Answer::Retry};
        split.run();
        // An assertion that ends the test, because the next lines index the first message.
        ASSERT_EQ(split.platform.messages.size(), 1u);
        EXPECT_EQ(split.platform.messages[0].text,
                  row.expected ? "Error " + std::to_string(row.number) + ": " + row.description
                               : Unexpected(row.number, row.description));
        EXPECT_EQ(split.platform.messages[0].buttons, Buttons::RetryCancel);
    }
}

// 100000 bytes in pieces of 40000 make pieces of two, two and one chunks. One failed write must be
// repeated by itself, without repeating the piece or moving the bars twice.
TEST_P(Writer, RetryRepeatsTheFailedChunk)
{
    Split split(100000, 40000, GetParam());
    // Pieces this small are written from a block of the source in either copy mode.
    const std::string op = "write";
    // Only writes to handle 2 are counted, as the tests before it in the condition must hold
    // first. Piece 1 has two of them, so the third opens piece 2. The repeated write is the fourth
    // and goes through.
    int seen = 0;
    split.inject = [&](const std::string& name, int handle, std::int64_t) {
        if (name == op && handle == 2 && ++seen == 3)
            throw RunError(err::DiskFull);
    };
    split.platform.answers = {Answer::Retry};
    split.run();

    ASSERT_EQ(split.platform.messages.size(), 1u);
    EXPECT_EQ(split.platform.messages[0].text, "Error 61: Disk full");  // no e-mail for a full disk
    EXPECT_EQ(split.platform.messages[0].buttons, Buttons::RetryCancel);
    EXPECT_EQ(split.platform.messages[0].icon, Icon::Exclamation);
    EXPECT_EQ(split.piece(1) + split.piece(2) + split.piece(3), split.source);
    // the third chunk (piece 2 at position 1) was tried twice in a row
    const std::string third = op + " 2 1";
    // Piece 1 also logs a write at position 1, so the search starts from the second create, which
    // belongs to piece 2.
    const auto at = std::find(split.log.begin(), split.log.end(), "create 2");
    const auto second = std::find(std::next(at), split.log.end(), "create 2");
    const auto first = std::find(second, split.log.end(), third);
    ASSERT_NE(first, split.log.end());
    // The failed attempt is in the log too, and the second one follows it directly with no events
    // in between.
    EXPECT_EQ(*std::next(first), third);
    // and the bars were advanced once for it
    const std::pair<std::int64_t, std::int64_t> full{10, 10};
    // Five chunks of two steps each give 10; a retry that advanced the bars again would go beyond
    // it.
    EXPECT_EQ(split.view.overall.back(), full);
}

// Unlike a failed chunk, a failure while writing the join files starts that whole step again.
TEST_P(Writer, RetryRerunsTheWholeBatchWriter)
{
    Split split(100000, 40000, GetParam());
    bool failed = false;
    split.inject = [&](const std::string& name, int, std::int64_t) {
        // the fourth create is the batch file; fail its write once
        if (name == "write" && !failed && split.view.statuses.back() == "Working on .BAT file.") {
            failed = true;
            throw RunError(err::DiskFull);
        }
    };
    split.platform.answers = {Answer::Retry};
    split.run();
    EXPECT_TRUE(failed);
    // The status is shown once per attempt, so two of them prove that the step restarted from its
    // beginning and not from the failed write.
    EXPECT_EQ(std::count(split.log.begin(), split.log.end(), "status Working on .BAT file."), 2);
    EXPECT_EQ(ReadFile(BatchFileName(split.request.outputBase)),
              RecombineBatchText(split.request.outputBase, split.request.sourcePath, 3, false));
}

// Fails in piece 2 and answers Cancel. The run must leave by Cancelled, keep piece 1 whole, and
// start neither piece 3 nor the batch file.
TEST_P(Writer, CancelEndsTheProgramWithoutABatchFile)
{
    Split split(100000, 40000, GetParam());
    // Two statuses mean that piece 2 is in turn. No flag is needed, as Cancel allows no second
    // attempt.
    split.inject = [&](const std::string& name, int handle, std::int64_t) {
        if ((name == "copy" || name == "write") && handle == 2 && split.view.statuses.size() == 2)
            throw RunError(err::DiskNotReady);
    };
    split.platform.answers = {Answer::Cancel};
    EXPECT_THROW(split.run(), Cancelled);
    EXPECT_FALSE(split.platform.ended);  // the front-end ends the program
    EXPECT_EQ(split.platform.messages.at(0).text, "Error 71: Disk not ready");  // nor for a disk taken out
    EXPECT_EQ(split.piece(1), split.slice(1));
    EXPECT_EQ(split.piece(2), "");
    EXPECT_FALSE(std::filesystem::exists(PieceFileName(split.request.outputBase, 3)));
    EXPECT_FALSE(split.hasBatch());
}

// Cuts the source to 90000 bytes during piece 3, which should cover offsets 80000 to 100000. The
// run must stop with a message instead of filling the missing part.
TEST_P(Writer, ASourceThatShrankIsNeverPadded)
{
    Split split(100000, 40000, GetParam());
    // Runs before operations of whatever kind once the third status is out. Resizing again to the
    // same length changes nothing, so it needs no flag.
    split.inject = [&](const std::string&, int, std::int64_t) {
        if (split.view.statuses.size() == 3)
            std::filesystem::resize_file(split.request.sourcePath, 90000);
    };
    split.platform.answers = {Answer::Ok};
    EXPECT_THROW(split.run(), Cancelled);
    // No Retry, which could never succeed: the same words as for a source that grew.
    ASSERT_EQ(split.platform.messages.size(), 1u);
    EXPECT_EQ(split.platform.messages[0].text,
              "The file \"" + split.request.sourcePath +
                  "\" changed while it was split: it was 100000 bytes long and is now 90000 bytes.\rThe pieces "
                  "written so far do not make up the file, and no batch file was written.  Please split the file "
                  "again.");
    EXPECT_EQ(split.platform.messages[0].buttons, Buttons::Ok);
    // Piece 3 holds at most source bytes read before the source shrank, never padding.
    const std::string last = split.piece(3);
    // The exact length depends on how much was read before the cut, so only the upper limit and
    // the content are fixed.
    EXPECT_LE(last.size(), 20000u);
    EXPECT_EQ(last, split.source.substr(80000, last.size()));
    EXPECT_FALSE(split.hasBatch());
}

// Three pieces need two waits, because nobody is asked for a disk after the last piece. The join
// files then follow on that last disk, and here the manifest is created on handle 2 too.
TEST_P(Writer, DirectModeAsksForTheNextDiskAfterEachFullPiece)
{
    Split split(100000, 40000, GetParam());
    split.request.direct = true;
    split.run();
    std::vector<std::string> order;
    for (const std::string& entry : split.log) {
        if (entry == "wait" || entry == "create 2")
            order.push_back(entry);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"create 2", "wait", "create 2", "wait", "create 2", "create 2",
                                               "create 2", "create 2"}));  // batch, manifest, script
}

TEST_P(Writer, NoDiskIsAskedForOutsideDirectMode)
{
    Split split(100000, 40000, GetParam());
    split.run();
    EXPECT_EQ(std::count(split.log.begin(), split.log.end(), "wait"), 0);
}

// Throws from the wait itself. The count of 3 is the failed wait after piece 1, its repeat, and
// the one after piece 2.
TEST_P(Writer, AFailedNextDiskStepIsRetried)
{
    Split split(100000, 40000, GetParam());
    split.request.direct = true;
    int waits = 0;
    split.view.onWait = [&] {
        if (++waits == 1)
            throw RunError(err::DiskNotReady);
    };
    split.platform.answers = {Answer::Retry};
    split.run();
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(split.piece(1) + split.piece(2) + split.piece(3), split.source);
}

// A source that cannot be opened is reported to the caller as a RunError and not through a message
// with Retry. The busy state must still be switched off, and no piece may have been created.
TEST_P(Writer, OpeningTheSourceFailsToTheCaller)
{
    Split split(100000, 40000, GetParam());
    split.request.sourcePath = split.folder / "gone.zip";
    // Caught by hand rather than with EXPECT_THROW, because the error's number is checked as well;
    // FAIL covers a run that returns normally.
    try {
        split.run();
        FAIL() << "no error";
    } catch (const RunError& error) {
        EXPECT_EQ(error.number(), err::FileNotFound);
    }
    EXPECT_TRUE(split.platform.messages.empty());
    EXPECT_EQ(split.view.busy, (std::vector<bool>{true, false}));
    EXPECT_FALSE(std::filesystem::exists(PieceFileName(split.request.outputBase, 1)));
}

// Names the two runs by copy mode, so a failure shows which of them broke.
INSTANTIATE_TEST_SUITE_P(CopyModes, Writer, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "KernelCopy" : "Buffers"; });

}  // namespace
