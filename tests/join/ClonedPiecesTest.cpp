// Splits on a file system that clones (XFS with reflink, on a loop image; root only):
// a piece that shares the source's extents is hashed from the source range, any other
// piece is read back, and the manifest holds for the pieces either way.

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "JoinSet.h"
#include "core/Manifest.h"
#include "tests/support/FakeView.h"

using namespace divaro;
namespace fs = std::filesystem;

namespace {

class ClonedPieces : public ::testing::Test {
protected:
    TempFolder scratch;
    fs::path image;
    fs::path volume;
    // googletest calls TearDown even after a skip or a failed assertion in SetUp, so this tells it
    // whether there is anything to unmount.
    bool mounted = false;

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting needs root";
        if (RunCommand("command -v mkfs.xfs").status != 0)
            GTEST_SKIP() << "no mkfs.xfs (xfsprogs)";
        image = scratch.path / "xfs.img";
        volume = scratch.path / "volume";
        fs::create_directory(volume);
        // truncate makes a sparse file, so the image takes up little real space. reflink=1 is what
        // lets files on the volume share extents.
        ASSERT_EQ(RunCommand("truncate -s 320M " + image.string() + " && mkfs.xfs -q -f -m reflink=1 " +
                             image.string()).status, 0);
        ASSERT_EQ(RunCommand("mount -o loop " + image.string() + " " + volume.string()).status, 0);
        mounted = true;
    }
    void TearDown() override
    {
        if (mounted)
            RunCommand("umount " + volume.string());
    }
};

TEST_F(ClonedPieces, AreHashedFromTheSourceAndEveryOtherPieceIsReadBack)
{
    struct Row {
        const char* label;
        std::int64_t pieceSize;
        bool clones;  // whole blocks: the kernel shares the source's extents (else at most part of one)
    };
    // With 4096-byte blocks 1 MiB is exactly 256 of them, while 1000000 bytes is 244 and a
    // fraction, so later pieces start in the middle of a block.
    const Row rows[] = {{"pieces of whole blocks", 1024 * 1024, true}, {"pieces of 1000000 bytes", 1000000, false}};
    const std::string source = EveryByte(5 * 1024 * 1024);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const fs::path folder = volume / (row.clones ? "a" : "b");
        fs::create_directory(folder);
        SplitRequest request;
        request.sourcePath = folder / "data.bin";
        WriteFile(request.sourcePath, source);
        request.outputBase = MakeOutputBase(request.sourcePath);
        request.pieceSize = row.pieceSize;
        // Rounds up: 5242880 bytes in pieces of 1000000 give 6, the last of 5242880 - 5 * 1000000
        // = 242880 bytes. In pieces of 1 MiB they give 5, the last one whole.
        request.pieceCount = (5 * 1024 * 1024 + row.pieceSize - 1) / row.pieceSize;
        request.lastPieceSize = 5 * 1024 * 1024 - (request.pieceCount - 1) * row.pieceSize;
        request.copyCalls = CopyCalls::WholePiece;
        ScriptedPlatform platform;
        std::mutex mutex;
        std::map<std::string, int> reads;
        platform.beforeReadBack = [&](const std::string& path, std::int64_t) {
            // The hook can be called from several hashing threads at once, and the map must not be
            // changed by two of them together.
            std::lock_guard lock(mutex);
            ++reads[path];
        };
        FakeView view;
        SplitFile(platform, view, request);
        const Ran check = RunCommand("cd " + ShellQuoted(folder.string()) + " && sha256sum -c --quiet data.sha256");
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        // Stops before the last piece, which is covered only by the sha256sum run above.
        for (std::int64_t n = 1; n < request.pieceCount; ++n) {
            const std::string piece = PieceFileName(request.outputBase, n);
            if (row.clones) {
                EXPECT_EQ(RunCommand("filefrag -v " + ShellQuoted(piece) + " | grep -q shared").status, 0)
                    << piece << " is no clone";
            }
            // Indexing adds a zero for a path that was never read, which is the count wanted here.
            // No lock is needed once SplitFile has returned.
            EXPECT_EQ(reads[piece] == 0, row.clones) << piece << ": read back " << reads[piece] << " times";
        }
        // The source's own path turns up among the read-backs only when pieces are hashed through
        // the range they share.
        EXPECT_EQ(reads[request.sourcePath] > 0, row.clones);
    }
}

}  // namespace
