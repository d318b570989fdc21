// The join in core: its temporary file is announced to the front-end while it
// exists, and a failure names the piece as the split names a file.

#include <gtest/gtest.h>

#include <fstream>

#include "JoinSet.h"
#include "core/PieceJoiner.h"

using namespace divaro;
namespace fs = std::filesystem;

namespace {

struct Announced {
    std::vector<std::string> paths;
    bool existedWhenAnnounced = true;
};

JoinRequest RequestFor(Platform& platform, const JoinSet& set, Announced& announced)
{
    JoinRequest request;
    request.set = FindPieceSet(platform, set.piece(1));
    request.targetPath = set.target();
    request.pending = [&announced](const std::string& path) {
        if (!path.empty() && !fs::exists(path))
            announced.existedWhenAnnounced = false;
        announced.paths.push_back(path);
    };
    return request;
}

TEST(Joiner, TheTemporaryFileIsAnnouncedWhileItExistsAndForgottenAfter)
{
    JoinSet set("data.bin", 5000, 1000);
    ScriptedPlatform platform;
    Announced announced;
    const JoinResult result = JoinPieces(platform, RequestFor(platform, set, announced));

    EXPECT_TRUE(result.verified);
    EXPECT_EQ(ReadFile(set.target()), set.source);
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
        std::fstream f(set.piece(3), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(10);
        f.put('!');
    }
    ScriptedPlatform platform;
    Announced announced;
    try {
        JoinPieces(platform, RequestFor(platform, set, announced));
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
