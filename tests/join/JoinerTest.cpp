// The join in core: its temporary file is announced to the front-end while it
// exists, and a failure names the piece as the split names a file.

#include <gtest/gtest.h>

#include <fstream>

#include "JoinSet.h"
#include "core/JoinEngine.h"

using namespace divaro;
namespace fs = std::filesystem;

namespace {

// Stands in for the front-end and records what the engine tells it about its temporary file. The
// existence check has to be made inside the callback, because the file is gone by the time join
// returns. An empty path is recorded too, but not looked up: it means there is no temporary file
// any more.
struct Announced : JoinView {
    std::vector<std::string> paths;
    bool existedWhenAnnounced = true;
    void setStatus(const std::string&) override {}
    void setBar(Bar, std::int64_t, std::int64_t) override {}
    void temporaryFile(const std::string& path) override
    {
        if (!path.empty() && !fs::exists(path))
            existedWhenAnnounced = false;
        paths.push_back(path);
    }
};

// Takes the engine through its three steps in order: find the set from its first piece, check the
// pieces, then join them with the result of that check. A RunError from these steps passes through
// to the test.
JoinResult JoinPieces(Platform& platform, const JoinSet& set, Announced& announced)
{
    JoinEngine engine(platform, announced);
    const PieceSet pieces = engine.find(set.piece(1));
    return engine.join(pieces, engine.check(pieces), {set.target(), false});
}

TEST(Joiner, TheTemporaryFileIsAnnouncedWhileItExistsAndForgottenAfter)
{
    JoinSet set("data.bin", 5000, 1000);
    ScriptedPlatform platform;
    Announced announced;
    const JoinResult result = JoinPieces(platform, set, announced);

    EXPECT_TRUE(result.verified);
    EXPECT_EQ(ReadFile(set.target()), set.source);
    // One path while the file exists, then one empty path. The entries are indexed below, so a
    // wrong count has to stop the test here.
    ASSERT_EQ(announced.paths.size(), 2u);
    EXPECT_EQ(fs::path(announced.paths[0]).parent_path(), set.folder.path) << "beside the target";
    EXPECT_TRUE(announced.existedWhenAnnounced);
    EXPECT_EQ(announced.paths[1], "");
    EXPECT_EQ(FileNames(set.folder.path), Expected(set)) << "no temporary file left";
}

TEST(Joiner, ADamagedPieceIsARunErrorWithItsPathAndLeavesNothing)
{
    JoinSet set("data.bin", 5000, 1000);
    {
        // Opening with in and out together keeps the old content. The piece stays 1000 bytes long
        // and one byte differs, so the checksum is what gives it away, not the length.
        std::fstream f(set.piece(3), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(10);
        f.put('!');
    }
    ScriptedPlatform platform;
    Announced announced;
    try {
        JoinPieces(platform, set, announced);
        FAIL() << "joined a damaged set";
    } catch (const RunError& error) {
        EXPECT_EQ(errorText(error, true), "Error 57: Device I/O error: its checksum does not match data.sha256 (" +
                                              set.piece(3) + ")");
    }
    ASSERT_EQ(announced.paths.size(), 2u);
    EXPECT_EQ(announced.paths[1], "");
    EXPECT_FALSE(fs::exists(announced.paths[0]));
    EXPECT_FALSE(fs::exists(set.target()));
}

}  // namespace
