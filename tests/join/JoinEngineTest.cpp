/*
 * Drives JoinEngine inside the test process, where single file operations can be made to fail and
 * the engine's reports can be read back. A test sets hooks and answers on the platform, calls
 * Engine::join, then looks at the messages the platform collected, at what the view recorded and
 * at the folder.
 */
#include <gtest/gtest.h>

#include "JoinSet.h"
#include "core/JoinEngine.h"
#include <atomic>

using namespace divaro;
namespace fs = std::filesystem;

namespace {

// Keeps what the engine reports in order of arrival, so tests can check the first and last
// entries; bar updates are dropped.
struct RecordingJoinView : JoinView {
    bool retry = true;
    std::vector<std::string> statuses;
    std::vector<std::string> temporaries;  // every path handed over, "" when it went
    // The underscore is needed because a class can't have a field and a method both called
    // `progress`.
    std::vector<JoinProgress> progress_;
    void setStatus(const std::string& text) override { statuses.push_back(text); }
    void setBar(Bar, std::int64_t, std::int64_t) override {}
    void progress(const JoinProgress& progress) override { progress_.push_back(progress); }
    bool asksRetry() override { return retry; }
    void temporaryFile(const std::string& path) override { temporaries.push_back(path); }
};

// `engine` is built from the other two members, so they must stay declared before it.
struct Engine {
    ScriptedPlatform platform;
    RecordingJoinView view;
    JoinEngine engine{platform, view};

    // Takes the engine's three steps in their required order, each using the result of the one
    // before: find the set from piece 1, check its pieces, join them. A RunError from any step
    // passes straight to the test.
    JoinResult join(const JoinSet& set)
    {
        const PieceSet pieces = engine.find(set.piece(1));
        const auto sizes = engine.check(pieces);
        return engine.join(pieces, sizes, {set.target(), false});
    }
};

RunError Denied(const std::string& path) { return RunError(err::PermissionDenied).at(path); }

// A missing manifest lets the engine fall back on another join file, but one that is there and
// can't be read must stop the join, or a permission problem would silently weaken the check.
TEST(JoinEngine, AJoinFileOrFolderThatCannotBeReadIsAnErrorNotAnotherWayIn)
{
    struct Row {
        std::string label;
        std::string op;
        std::function<std::string(const JoinSet&)> path;
    };
    const Row rows[] = {
        {"Manifest", "open plain", [](const JoinSet& set) { return ManifestFileName(set.request.outputBase); }},
        {"Script", "open plain", [](const JoinSet& set) { return set.script(); }},
        {"FolderWithoutSearch", "entry", [](const JoinSet& set) { return set.piece(2); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        JoinSet set("data.bin", 3000, 1000);
        Engine engine;
        const std::string denied = row.path(set);
        // Fails one operation on one path and lets the rest through, so the error caught below can
        // only stem from that refusal.
        engine.platform.beforePathOp = [&](const std::string& op, const std::string& path) {
            if (op == row.op && path == denied)
                throw Denied(path);
        };
        try {
            engine.join(set);
            // ADD_FAILURE doesn't leave the test as FAIL would, so the target check and the
            // remaining rows still run.
            ADD_FAILURE() << "joined";
        } catch (const RunError& failed) {
            EXPECT_EQ(failed.number(), err::PermissionDenied);
            EXPECT_EQ(failed.path(), denied);
        }
        EXPECT_FALSE(fs::exists(set.target()));
    }
}

TEST(JoinEngine, AReadFailureIsOfferedAgainAndCancelLeavesNothing)
{
    for (const Answer answer : {Answer::Retry, Answer::Cancel}) {
        SCOPED_TRACE(answer == Answer::Retry ? "Retry" : "Cancel");
        JoinSet set("data.bin", 5000, 1000);
        Engine engine;
        std::atomic<int> failures{0};
        engine.platform.beforePathOp = [&](const std::string& op, const std::string& path) {
            // The counter comes last in the condition, so only opens of piece 3 raise it. The
            // first sees 0 and throws; the one after Retry sees 1 and succeeds.
            if (op == "open plain" && path == set.piece(3) && failures++ == 0)
                throw RunError(err::DeviceIO).at(path);
        };
        engine.platform.answers = {answer};
        const auto before = FileNames(set.folder.path);
        if (answer == Answer::Retry) {
            const JoinResult result = engine.join(set);
            EXPECT_TRUE(result.verified);
            EXPECT_EQ(ReadFile(set.target()), set.source);
        } else {
            EXPECT_THROW(engine.join(set), RunError);
            EXPECT_EQ(FileNames(set.folder.path), before) << "no target, no temporary file";
        }
        // One message in both cases: Retry meets no second failure, and Cancel ends the join
        // without asking again.
        ASSERT_EQ(engine.platform.messages.size(), 1u);
        EXPECT_EQ(engine.platform.messages[0].text, "Error 57: Device I/O error (" + set.piece(3) + ")");
        EXPECT_EQ(engine.platform.messages[0].buttons, Buttons::RetryCancel);
        // Two calls whichever answer was given: the path when the temporary file is made, then an
        // empty string.
        ASSERT_EQ(engine.view.temporaries.size(), 2u);
        EXPECT_EQ(engine.view.temporaries.back(), "") << "the view is told the temporary file is gone";
    }
}

TEST(JoinEngine, ReportsItsStepsAsStructuredProgress)
{
    JoinSet set("data.bin", 5000, 1000);
    Engine engine;
    engine.join(set);
    ASSERT_FALSE(engine.view.progress_.empty());
    EXPECT_EQ(engine.view.progress_.front().phase, JoinPhase::Checking);
    // 5000 bytes in pieces of 1000 make five pieces. Pieces count from 1, so the last report reads
    // 5 of 5 with all bytes done.
    const JoinProgress& last = engine.view.progress_.back();
    EXPECT_EQ(last.phase, JoinPhase::Joining);
    EXPECT_EQ(last.piece, 5);
    EXPECT_EQ(last.pieces, 5);
    EXPECT_EQ(last.bytesDone, 5000);
    EXPECT_EQ(last.bytesTotal, 5000);
    EXPECT_EQ(engine.view.statuses.back(), "Working on file 5 of 5.");
}

}  // namespace
