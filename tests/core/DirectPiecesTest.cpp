// Direct to disks, the pieces and the batch file go below the mount point of the
// disk in the drive when each is written, wherever the desktop mounted it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/BatchWriter.h"
#include "core/OutputNaming.h"
#include "core/PieceWriter.h"
#include "tests/support/FakeView.h"
#include "tests/support/Scratch.h"
#include "tests/support/ScriptedPlatform.h"

using namespace divaro;
namespace fs = std::filesystem;

namespace {

// Three disks of one drive, each mounted at a folder of its own.
struct ThreeDisks {
    TempFolder folder;
    ScriptedPlatform platform;
    std::vector<std::string> log;
    FakeView view{log};
    SplitRequest request;
    std::string source = EveryByte(100000);
    int disk = 1;

    fs::path at(int n) const { return folder.path / ("DISK" + std::to_string(n)); }
    void insert(int n, bool mounted = true)
    {
        disk = n;
        platform.driveList = {{"/dev/sdb", "DISK" + std::to_string(n), mounted ? at(n).string() : "", true}};
    }

    ThreeDisks()
    {
        for (int n = 1; n <= 3; ++n)
            fs::create_directories(at(n) / "sub");
        request.sourcePath = folder / "big.iso";
        WriteFile(request.sourcePath, source);
        request.outputBase = MakeOutputBase((at(1) / "sub/big.iso").string());
        request.pieceSize = 40000;
        request.pieceCount = 3;
        request.lastPieceSize = 20000;
        request.direct = true;
        request.drive = "/dev/sdb";
        request.diskRoot = at(1).string();
        insert(1);
        view.onWait = [this] { insert(disk + 1); };
    }
};

}  // namespace

TEST(DirectPieces, EachPieceAndTheBatchFileGoBelowTheDiskInNow)
{
    ThreeDisks split;
    SplitFile(split.platform, split.view, split.request);

    EXPECT_EQ(FileNames(split.at(1) / "sub"), std::vector<std::string>{"big.001"});
    EXPECT_EQ(FileNames(split.at(2) / "sub"), std::vector<std::string>{"big.002"});
    EXPECT_EQ(FileNames(split.at(3) / "sub"),
              (std::vector<std::string>{"big.003", "big.BAT", "big.sh", "big.sha256"}));
    EXPECT_EQ(ReadFile(split.at(1) / "sub/big.001") + ReadFile(split.at(2) / "sub/big.002") +
                  ReadFile(split.at(3) / "sub/big.003"),
              split.source);
    // The batch file names the pieces as they lie beside it.
    EXPECT_EQ(ReadFile(split.at(3) / "sub/big.BAT"),
              RecombineBatchText((split.at(3) / "sub/big.").string(), split.request.sourcePath, 3, false));
}

TEST(DirectPieces, ADiskNotMountedWhenItsPieceIsDueIsNotReadyAndRetryFindsIt)
{
    ThreeDisks split;
    split.view.onWait = [&split] { split.insert(split.disk + 1, split.disk != 1); };  // disk 2 comes in late
    std::vector<std::string> texts;
    split.platform.responder = [&](const MessageRecord& m) {
        texts.push_back(m.text.substr(0, m.text.find('\r')));
        split.insert(2);
        return Answer::Retry;
    };

    SplitFile(split.platform, split.view, split.request);

    EXPECT_EQ(texts, std::vector<std::string>{"Error 71: Disk not ready"});
    EXPECT_EQ(FileNames(split.at(2) / "sub"), std::vector<std::string>{"big.002"});
    EXPECT_EQ(FileNames(split.at(3) / "sub"),
              (std::vector<std::string>{"big.003", "big.BAT", "big.sh", "big.sha256"}));
    EXPECT_FALSE(fs::exists(split.at(1) / "sub/big.002"));  // never onto the first disk's folder
}
