/*
 * Splits standard input, whose length is unknown until it ends, into pieces and then writes the
 * join files. SplitStream opens the stream on handle 1 and runs a StreamRun, which writes each
 * piece through handle 2. The piece count, last length, digests and file identities gather along
 * the way; only after the last piece can all be checked once more and the join files name them.
 * Failures travel as exceptions through SplitStream, which closes the handles and ends the busy
 * state.
 */
#include "StreamSplit.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "JoinFileSet.h"
#include "JoinFormats.h"
#include "JoinWriting.h"
#include "ManifestFile.h"
#include "Messages.h"
#include "OutputNaming.h"
#include "PieceIdentities.h"
#include "Sha256.h"
#include "SplitIntegrity.h"
#include "SplitView.h"
#include "platform/Platform.h"
#include "platform/UnfinishedFiles.h"

namespace divaro {

namespace {

// One read of the stream: big enough for few calls, small enough to keep memory flat.
constexpr std::size_t StreamBlock = 1 << 20;

// Serves one call of go, since done_, digests_ and written_ are not reset. The platform, view and
// request are held by reference and must outlive it.
class StreamRun {
public:
    StreamRun(Platform& platform, SplitView& view, const StreamRequest& request)
        : platform_(platform),
          view_(view),
          request_(request),
          folder_(FolderOf(request.outputBase))
    {
    }

    StreamSplitDone go()
    {
        RemoveJoinFiles(platform_, request_.outputBase);
        std::vector<char> block(static_cast<std::size_t>(std::min<std::int64_t>(StreamBlock, request_.pieceSize)));
        // With pieces of 1,000 bytes, a stream of 2,500 gives lengths 1,000, 1,000 and 500. One of
        // exactly 2,000 fills two pieces without showing its end; the third call then reads
        // nothing and returns 0, which leaves the loop uncounted.
        for (bool ended = false; !ended;) {
            const std::int64_t length = writePiece(done_.pieceCount + 1, block, ended);
            if (length == 0)
                break;
            ++done_.pieceCount;
            done_.lastPieceSize = length;
            done_.bytes += length;
        }
        platform_.handles().close(1);
        // A single piece is no split: it stays where it was written, but no join files follow.
        if (done_.pieceCount < 2)
            throw StreamTooShort(done_.bytes, request_.outputBase);
        checkPieces();
        writeJoinFiles();
        return done_;
    }

private:
    // Piece n from the bytes that arrive, up to a full piece; its length, 0 when
    // the stream had ended before its first byte (no file is made then).
    std::int64_t writePiece(std::int64_t n, std::vector<char>& block, bool& ended)
    {
        Files& files = platform_.files();
        const std::string name = PieceFileName(request_.outputBase, n);
        std::int64_t length = 0;
        Sha256Digest digest;
        if (request_.checksums && !digest.start())
            throw RunError(err::OutOfMemory);
        while (length < request_.pieceSize) {
            // Does not ask past the piece's end, because those bytes belong to the next piece: one
            // of 1,500,000 bytes asks for 1,048,576 and, if they all arrive, then for 451,424.
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::int64_t>(block.size(), request_.pieceSize - length));
            const std::size_t got = files.readNext(1, block.data(), want);
            // Creating the file waits for the first byte, so a stream that ends on a piece
            // boundary leaves no empty file behind.
            if (got > 0 && length == 0) {
                // The count is known only at the end: the status names the piece alone.
                view_.setProgress({SplitPhase::Pieces, n, 0});
                view_.setStatus(Arg(Tr("StreamSplit", "Working on file %1."), {std::to_string(n)}));
                platform_.handles().createForWriting(2, name);
            }
            if (got > 0) {
                // Positions in a file count from 1, so the first block goes to 1, not 0.
                files.writeAt(2, length + 1, block.data(), got);
                if (request_.checksums && !digest.add(block.data(), got))
                    throw RunError(err::Internal);
            }
            length += static_cast<std::int64_t>(got);
            platform_.events().doEvents();
            // A short read does not end the piece; only 0 bytes means the end of the stream.
            if (got == 0) {
                ended = true;
                break;
            }
        }
        if (length == 0)
            return 0;
        CheckStillNamed(platform_, 2, name);
        if (request_.flush)
            files.flush(2);
        // Taken after the last write and while the handle is still open; checkPieces later
        // compares the piece with this state.
        written_.record(n, files.openFileState(2));
        platform_.handles().close(2);
        view_.setProgress({SplitPhase::Pieces, n, 0, true});
        if (request_.checksums) {
            Sha256 sum;
            if (!digest.finish(sum))
                throw RunError(err::Internal);
            // Pushed in piece order, so the digest of piece n has index n - 1.
            digests_.push_back(sum);
        }
        return length;
    }

    // Right only after the loop in go, when the piece count is final: of pieces of 1,000, 1,000
    // and 500 bytes, piece 2 gives 1,000 and piece 3 gives 500.
    std::int64_t lengthOf(std::int64_t n) const
    {
        return n == done_.pieceCount ? done_.lastPieceSize : request_.pieceSize;
    }

    // Every piece still the file written, with its length, before the join files name them.
    void checkPieces()
    {
        const std::int64_t changed = written_.firstChanged(
            platform_, [&](std::int64_t n) { return PieceFileName(request_.outputBase, n); },
            [&](std::int64_t n) { return lengthOf(n); });
        if (changed != 0)
            throw PieceChanged(PieceFileName(request_.outputBase, changed));
    }

    void writeJoinFiles()
    {
        view_.setProgress({SplitPhase::JoinFiles, done_.pieceCount, done_.pieceCount});
        const std::string source = StreamSourcePath(request_.outputBase, request_.sourceName);
        JoinFileSet files(platform_, request_.outputBase, request_.flush);
        // The manifest's first line holds the count, so its lines wait for the stream's end.
        std::optional<ManifestFile> manifest;
        if (request_.checksums)
            manifest.emplace(request_.outputBase, done_.pieceCount, true);
        // Whatever is thrown inside this block ends in discard and abandon, so a failed run
        // withdraws its join files and manifest before the exception goes on.
        try {
            JoinWriting writing{.platform = platform_,
                                .view = view_,
                                .files = files,
                                .outputBase = request_.outputBase,
                                .sourcePath = source,
                                .pieceCount = done_.pieceCount,
                                .pieceSize = request_.pieceSize,
                                .lastPieceSize = done_.lastPieceSize,
                                .dosForm = request_.dosForm,
                                .flush = request_.flush,
                                .manifest = manifest ? &*manifest : nullptr,
                                .digests = digests_};
            WriteJoinFileRows(writing);
            files.commit();
            const unfinished::SignalsWait wait;  // kept and said so, as one step
            files.keep();
            if (manifest)
                manifest->kept();
            view_.setProgress({SplitPhase::Done, done_.pieceCount, done_.pieceCount});
        } catch (RunError& error) {
            // The error is handed over before discard runs, and the bare throw passes on that same
            // object.
            files.name(error);
            files.discard();
            if (manifest)
                manifest->abandon(platform_);
            throw;
        } catch (...) {
            files.discard();
            if (manifest)
                manifest->abandon(platform_);
            throw;
        }
        // Outside the try block, so a failure here is reported but no longer discards the join
        // files. An empty folder stands for the current one.
        if (request_.flush)
            platform_.folders().flushFileSystem(folder_.empty() ? "." : folder_);
    }

    Platform& platform_;
    SplitView& view_;
    const StreamRequest& request_;
    std::string folder_;
    std::vector<Sha256> digests_;  // 32 bytes a piece
    PieceIdentities written_;
    StreamSplitDone done_;
};

}  // namespace

namespace {

std::string TooShortText(std::int64_t length, const std::string& outputBase)
{
    if (length == 0)
        return Tr("StreamSplit", "standard input was empty: nothing was written");
    return Arg(Tr("StreamSplit",
                  "standard input ended after %1 bytes, within the first piece: %2 holds all of it, "
                  "and there are no join files"),
               {std::to_string(length), PieceFileName(outputBase, 1)});
}

}  // namespace

StreamTooShort::StreamTooShort(std::int64_t length, const std::string& outputBase)
    : Refused(TooShortText(length, outputBase)), bytes(length)
{
}

// Adds a slash only where the folder does not end in one: "/data" and "big" give "/data/big", "/"
// gives "/big", and no folder gives plain "big".
std::string StreamSourcePath(const std::string& outputBase, const std::string& sourceName)
{
    const std::string folder = FolderOf(outputBase);
    if (folder.empty())
        return sourceName;
    return folder.back() == '/' ? folder + sourceName : folder + "/" + sourceName;
}

StreamSplitDone SplitStream(Platform& platform, SplitView& view, const StreamRequest& request)
{
    view.setBusy(true);
    try {
        platform.handles().close(1);
        platform.handles().openStandardInput(1);
        StreamSplitDone done = StreamRun(platform, view, request).go();
        view.setBusy(false);
        view.setStatus("");
        return done;
    } catch (...) {
        // The failure may have come with the stream, a piece or both still open.
        platform.handles().closeAll();
        view.setBusy(false);
        throw;
    }
}

}  // namespace divaro
