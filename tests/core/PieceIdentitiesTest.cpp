// The pieces' identities kept for the check before the join files: whatever the
// inodes, change times and devices, the check finds every piece unchanged, and names
// the first one whose inode, device, change time or length differs, or that is gone.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/PieceIdentities.h"
#include "tests/support/ScriptedPlatform.h"

using namespace divaro;

namespace {

// Each name's state as the test sets it.
class StatedPaths : public PosixPaths {
public:
    // A name with no entry here reads as a file that is gone, which is how the removed change is
    // expressed.
    std::map<std::string, OpenFileState> states;
    std::set<std::string> failing;  // looked up with an error
    std::optional<OpenFileState> entryState(const std::string& path) override
    {
        // The error is raised before the states are looked at, so a name listed in failing throws
        // even though it also has a state.
        if (failing.count(path))
            throw RunError(err::DeviceIO, path);
        // An absent name is an ordinary answer, an empty optional, and not an error. The check can
        // so tell a piece that is gone from a look-up that failed.
        const auto found = states.find(path);
        if (found == states.end())
            return std::nullopt;
        return found->second;
    }
};

class StatedPlatform : public ScriptedPlatform {
public:
    // The body of the constructor runs after the members are built, so paths already exists when
    // it is handed over, although it is declared below.
    StatedPlatform() { use(paths); }
    StatedPaths paths;
};

// Recording, changing and checking all build names here, so the keys in states match the names the
// check asks for.
std::string NameOf(std::int64_t n) { return "piece." + std::to_string(n); }

struct Sequence {
    const char* label;
    // pieces[i] belongs to piece number first + i. With first 8, the three pieces are 8, 9 and 10.
    std::int64_t first;  // the first piece's number
    std::vector<OpenFileState> pieces;
};

constexpr std::uint64_t MaxInode = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t MinTime = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t MaxTime = std::numeric_limits<std::int64_t>::max();

// Makes count pieces of 1000 bytes with inodes rising by one. Integer division gives each run of
// 50 the same change time: with 300 pieces, indexes 0 to 49 have changed itself and 250 to 299
// have changed + 20000085.
std::vector<OpenFileState> InOrder(std::uint64_t device, std::uint64_t inode, std::int64_t changed, int count)
{
    std::vector<OpenFileState> pieces;
    // The step is worked out in int before it is added. The longest sequence here, 20000 pieces,
    // reaches 399 * 4000017 = 1596006783, which still fits; a count above 26850 would not.
    for (int i = 0; i < count; ++i)
        pieces.push_back({{device, inode + static_cast<std::uint64_t>(i)}, 1000, changed + (i / 50) * 4000017});
    return pieces;
}

const std::vector<Sequence>& Sequences()
{
    // Built once and kept for the whole run, so the reference returned stays valid.
    static const std::vector<Sequence> sequences = {
        {"inodes in order, change times shared by runs of pieces", 1, InOrder(66, 1000, 1798906921920072434, 300)},
        {"a later disk's pieces", 8, InOrder(9, 12, 5, 3)},
        {"many pieces, looked up side by side", 3, InOrder(66, 70, 1798906921920072434, 20000)},
        {"inodes far apart, backwards and at the short form's limit",
         1,
         {{{1, 5}, 7, 10},
          {{1, (1ull << 63) + 7}, 7, 10},
          {{1, 3}, 7, 10},
          {{1, MaxInode}, 7, 10},
          {{1, 0}, 7, 10},
          {{1, 129}, 7, 10},
          {{1, 66}, 7, 10},
          {{1, 67}, 3, 10},
          {{1, 3}, 7, 10},     // steps at the tag's limit: -64, +64, +63
          {{1, 67}, 7, 10},
          {{1, 130}, 7, 10}}},
        {"change times far apart, backwards and before 1970",
         1,
         {{{1, 1}, 7, 0},
          {{1, 2}, 7, 1000000000000000000},
          {{1, 3}, 7, 5},
          {{1, 4}, 7, -7},
          {{1, 5}, 7, MinTime},
          {{1, 6}, 7, MaxTime},
          {{1, 7}, 7, MaxTime},
          {{1, 8}, 7, 0}}},
        {"devices change",
         1,
         {{{1, 10}, 7, 3}, {{1, 11}, 7, 3}, {{2, 12}, 7, 3}, {{2, 13}, 7, 3}, {{1, 14}, 7, 3}, {{1, 14}, 7, 4}}},
    };
    return sequences;
}

// Runs the check over what was recorded and returns the number of the first changed piece, or 0
// when none changed. Piece numbers therefore have to start above 0.
std::int64_t Check(StatedPlatform& platform, const PieceIdentities& identities, const Sequence& sequence)
{
    // Lengths are not taken from the platform but from the sequence as it was written, so a file
    // cut short on the platform differs from them. Piece 9 of a sequence starting at 8 is
    // pieces[1].
    return identities.firstChanged(
        platform, NameOf,
        [&](std::int64_t n) { return sequence.pieces[static_cast<std::size_t>(n - sequence.first)].length; });
}

// One way to alter a piece after it was recorded. It edits only the platform's state, never the
// recorded identities.
struct Change {
    const char* what;
    void (*apply)(StatedPaths&, const std::string& name);
};

// Each entry alters one property, so a check that ignored that property would fail under its
// label. The time is a signed number and must not be raised from MaxTime; the pieces altered are
// the first, second and last of a sequence, and none of those holds it.
const Change Changes[] = {
    {"another inode", [](StatedPaths& p, const std::string& name) { ++p.states[name].id.inode; }},
    {"another device", [](StatedPaths& p, const std::string& name) { p.states[name].id.device ^= 1u << 20; }},
    {"changed later", [](StatedPaths& p, const std::string& name) { ++p.states[name].changed; }},
    {"cut short", [](StatedPaths& p, const std::string& name) { --p.states[name].length; }},
    {"removed", [](StatedPaths& p, const std::string& name) { p.states.erase(name); }},
};

}  // namespace

// Records each sequence and expects 0 while the platform agrees. It then alters the first, second
// and last piece in each way, on a fresh copy of the states, and expects the number of the altered
// piece.
TEST(PieceIdentities, EveryPieceAsWrittenPassesAndTheFirstChangedIsNamed)
{
    for (const Sequence& sequence : Sequences()) {
        SCOPED_TRACE(sequence.label);
        StatedPlatform platform;
        PieceIdentities identities;
        for (std::size_t i = 0; i < sequence.pieces.size(); ++i) {
            const std::int64_t n = sequence.first + static_cast<std::int64_t>(i);
            identities.record(n, sequence.pieces[i]);
            platform.paths.states[NameOf(n)] = sequence.pieces[i];
        }
        EXPECT_EQ(Check(platform, identities, sequence), 0);
        // The number of the last piece, not a count: 8 + 3 - 1 = 10 for the later disk.
        const auto last = sequence.first + static_cast<std::int64_t>(sequence.pieces.size()) - 1;
        for (const Change& change : Changes) {
            for (const std::int64_t n : {sequence.first, sequence.first + 1, last}) {
                SCOPED_TRACE(std::string(change.what) + ", piece " + std::to_string(n));
                StatedPlatform changed;
                // Copying the untouched states keeps one change from leaking into the next, while
                // the identities are recorded only once per sequence.
                changed.paths.states = platform.paths.states;
                change.apply(changed.paths, NameOf(n));
                // The last piece must not be altered twice: flipping the same device bit again
                // would restore it, and the check would rightly find nothing.
                if (n != last)
                    change.apply(changed.paths, NameOf(last));  // a later one too: the first is named
                EXPECT_EQ(Check(changed, identities, sequence), n);
            }
        }
    }
}

// Pieces 1 to 4 are recorded and cleared, then 5 to 7 are recorded. The platform knows only 5 to
// 7, so a record surviving clear() would be looked up, found gone and reported instead of 0.
TEST(PieceIdentities, ClearedForTheNextDiskHoldsOnlyWhatFollows)
{
    StatedPlatform platform;
    PieceIdentities identities;
    const Sequence before{"disk 1", 1, InOrder(3, 500, 77, 4)};
    const Sequence after{"disk 2", 5, InOrder(4, 20, 91, 3)};
    for (std::size_t i = 0; i < before.pieces.size(); ++i)
        identities.record(before.first + static_cast<std::int64_t>(i), before.pieces[i]);
    identities.clear();
    EXPECT_TRUE(identities.empty());
    for (std::size_t i = 0; i < after.pieces.size(); ++i) {
        identities.record(after.first + static_cast<std::int64_t>(i), after.pieces[i]);
        platform.paths.states[NameOf(after.first + static_cast<std::int64_t>(i))] = after.pieces[i];
    }
    // Disk 1's pieces are gone from the drive: only disk 2's are checked.
    EXPECT_EQ(Check(platform, identities, after), 0);
}

// Many pieces are looked up by several threads: whichever thread meets a change or a
// failed look-up first, the lowest piece decides, a failure only where it is the lowest.
TEST(PieceIdentities, ManyPiecesNameTheLowestChangeWhicheverThreadFindsIt)
{
    // changed and failing hold piece numbers in no particular order, since each is applied by
    // name; only the lowest number matters for the result.
    struct Case {
        const char* label;
        std::vector<std::int64_t> changed;
        std::vector<std::int64_t> failing;
        std::int64_t expected;  // -1: the look-up's error
    };
    const Case cases[] = {
        {"one change in a later block", {7001}, {}, 7001},
        {"a change in the second block, a later one in the fifth", {2100, 600}, {}, 600},
        {"changes in every thread's blocks", {19999, 5000, 1500, 1100, 1400}, {}, 1100},
        {"the very last piece", {20000}, {}, 20000},
        {"a failed look-up before any change", {1100}, {700}, -1},
        {"a change before failed look-ups", {700}, {1100, 12000}, 700},
    };
    // Numbered from 1, so piece 20000 is the last and lies at index 19999.
    const Sequence sequence{"many", 1, InOrder(5, 900, 44, 20000)};
    PieceIdentities identities;
    StatedPlatform platform;
    for (std::size_t i = 0; i < sequence.pieces.size(); ++i) {
        identities.record(static_cast<std::int64_t>(i) + 1, sequence.pieces[i]);
        platform.paths.states[NameOf(static_cast<std::int64_t>(i) + 1)] = sequence.pieces[i];
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StatedPlatform changed;
        changed.paths.states = platform.paths.states;
        for (const std::int64_t n : c.changed)
            ++changed.paths.states[NameOf(n)].changed;
        for (const std::int64_t n : c.failing)
            changed.paths.failing.insert(NameOf(n));
        // With 700 failing and 1100 changed, the error must come out. With 700 changed and 1100
        // failing, the answer is 700 and the failure must not surface, even if a thread met it
        // first.
        if (c.expected < 0)
            EXPECT_THROW(Check(changed, identities, sequence), RunError);
        else
            EXPECT_EQ(Check(changed, identities, sequence), c.expected);
    }
}
