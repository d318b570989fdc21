#include "PieceWriter.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "DiskChecks.h"
#include "JoinFileSet.h"
#include "JoinFormats.h"
#include "JoinWriting.h"
#include "Messages.h"
#include "ManifestFile.h"
#include "OutputLock.h"
#include "OutputNaming.h"
#include "PieceIdentities.h"
#include "ReadBackPass.h"
#include "SmallPieceHasher.h"
#include "RemovableOutput.h"
#include "SafetyChecks.h"
#include "SplitIntegrity.h"
#include "Refused.h"
#include "SplitView.h"
#include "recovery/SplitRecovery.h"
#include "recovery/VolumeRoom.h"
#include "platform/Platform.h"
#include "platform/UnfinishedFiles.h"

namespace divaro {

namespace {

constexpr std::int64_t ChunksOf(std::int64_t bytes) { return (bytes + ChunkSize - 1) / ChunkSize; }
// With the manifest on, one kernel copy moves at most this many chunks (about 1 MiB), so
// the read-back follows the copy range by range and a piece's digest is ready just
// after its last byte.
constexpr std::int64_t ReadBackChunks = 32;
// Pieces of at most this are small: written from a block of the source in one call, read
// back by the writer itself as it closes them, and their names checked with the rest
// before the join files.
constexpr std::int64_t InlineBytes = 64 * 1024;
// How much of the source one read brings in for small pieces.
constexpr std::int64_t SourceBlock = 256 * 1024;
// Pieces that start on a multiple of this in the source may be clones of it.
constexpr std::int64_t CloneAlignment = 4096;

// One piece as the loop copies it: full chunks, then a tail of 1 to 32767 bytes.
struct Piece {
    std::int64_t number = 0;
    std::int64_t start = 0;   // 1-based source position of its first byte
    std::int64_t length = 0;  // PieceSize, or LastPieceSize for the last piece
    std::int64_t chunks = 0;  // C, or CL
    std::int64_t tail = 0;    // T, or TL
    bool last = false;

    std::int64_t offset(std::int64_t k) const { return (k - 1) * ChunkSize; }
    std::int64_t from(std::int64_t k) const { return start + offset(k); }
    std::int64_t to(std::int64_t k) const { return offset(k) + 1; }
    std::int64_t lengthOf(std::int64_t k) const { return k < chunks ? ChunkSize : tail; }
};

// A piece copied ahead of its turn by a copying thread, into an unnamed file.
struct Ahead {
    Piece piece;
    int handle = 0;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable moved;
    std::int64_t copied = 0;  // whole chunks from the first, under the mutex
    bool finished = false;    // all copied, or stopped short: the writer copies the rest
};

// Pieces copied at once are read back and hashed at once too.
ReadBackSettings passSettings(const SplitRequest& request)
{
    ReadBackSettings settings;
    const auto atOnce = static_cast<unsigned>(std::max(request.piecesAtOnce, 0));
    settings.behindThreads = std::max(settings.behindThreads, atOnce);
    // Each piece read while written keeps its thread: one for each from the start.
    if (request.pieceSize > settings.laneMostBytes)
        settings.threads = std::max(settings.threads, atOnce);
    return settings;
}

// One run of the writer: its inputs, the bar values and the copy path in use.
class Run {
public:
    Run(Platform& platform, SplitView& view, const SplitRequest& request)
        : platform_(platform),
          view_(view),
          request_(request),
          stride_(request.copyCalls),
          pass_(passSettings(request)),
          follows_(request.checksums || request.recovery > 0)
    {
        if (request.checksums)
            manifest_.emplace(request.outputBase, request.pieceCount, !request.direct);
    }

    // A run that ends before its manifest is whole leaves no temporary manifest, and
    // no piece copied ahead gets a name.
    ~Run()
    {
        stopAhead();
        if (manifest_)
            manifest_->abandon(platform_);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void go();

private:
    // Runs one step; a RunError asks Retry (the same step again) or Cancel (the end).
    template <class Step>
    void retried(Step&& step)
    {
        for (;;) {
            try {
                step();
                return;
            } catch (const RunError& error) {
                if (error.number() == err::InputPastEnd)
                    checkSourceLength();
                const Answer answer = platform_.dialogs().messageBox(FailureText(platform_, error),
                                                                     Buttons::RetryCancel, Icon::Exclamation);
                if (answer != Answer::Retry)
                    throw Cancelled{};
            } catch (const SplitBroken& broken) {
                // Retry cannot mend it: the message, then the end, with no batch file.
                platform_.dialogs().messageBox(broken.what(), Buttons::Ok, Icon::Exclamation);
                throw Cancelled{};
            }
        }
    }

    // A source that ends before its planned length was changed, which Retry cannot
    // mend: the message, then the end.
    void checkSourceLength()
    {
        try {
            if (platform_.handles().isOpen(1))
                CheckSourceUnchanged(platform_, 1, request_.sourcePath,
                                     (request_.pieceCount - 1) * request_.pieceSize + request_.lastPieceSize,
                                     sourceWritten_);
        } catch (const SplitBroken& broken) {
            platform_.dialogs().messageBox(broken.what(), Buttons::Ok, Icon::Exclamation);
            throw Cancelled{};
        } catch (const RunError&) {
            // not measurable now: the failure itself is reported
        }
    }

    void events() { platform_.events().doEvents(); }
    void advance()
    {
        view_.setBar(Bar::Current, ++current_, currentMax_);
        view_.setBar(Bar::Overall, ++overall_, overallMax_);
    }
    void resetCurrent(std::int64_t maximum)
    {
        currentMax_ = maximum;
        current_ = 0;
        view_.setBar(Bar::Current, current_, currentMax_);
    }
    void status(std::int64_t n)
    {
        view_.setProgress({SplitPhase::Pieces, n, request_.pieceCount});
        view_.setStatus(Arg(workingOn_, {std::to_string(n), pieceCountText_}));
    }

    Piece pieceAt(std::int64_t n) const;
    void start();
    void beginPiece(const Piece& piece);
    void copyPiece(const Piece& piece, std::int64_t first = 1);
    // A small piece from the block of the source that holds it, a write per chunk.
    void copySmall(const Piece& piece);
    void closePiece(const Piece& piece);

    // Whether pieces are copied ahead of their turn at all (before the first piece).
    bool aheadFits();
    // Pieces up to `last` begun ahead where they may be.
    void launchAhead(std::int64_t last);
    void copyAhead(Ahead& ahead, CopyPace& pace);
    void copier();  // a copying thread: pieces begun ahead, one at a time, in order
    // The turn of a piece copied ahead: it takes its name, its progress follows the
    // thread's copy, and the writer copies what the thread left.
    void aheadTurn(const Piece& piece);
    void stopAhead();

    // Several whole chunks in one kernel copy; the number moved, 0 when the call
    // failed or the kernel declined (the chunks then go one by one).
    std::int64_t copyChunks(const Piece& piece, std::int64_t k, std::int64_t count);
    // One chunk as its own read and write steps.
    void copyChunk(const Piece& piece, std::int64_t k);
    // Reads (or copies in the kernel) one chunk, then advances and lets events run.
    void readChunk(std::int64_t from, std::int64_t to, std::int64_t length);
    // Writes the chunk read last (nothing left to write after a kernel copy).
    void writeChunk(std::int64_t to, std::int64_t length);
    // The output base on the disk in the drive now.
    std::string base()
    {
        return PathOnCurrentDisk(platform_, request_.drive, request_.diskRoot, request_.outputBase);
    }
    // The folder of the output base on the disk in the drive now.
    std::string folder()
    {
        const std::string at = FolderOf(base());
        return at.empty() ? "." : at;
    }
    // On its medium before it is closed; a failed flush writes the piece again.
    void flushPiece(const Piece& piece);
    // Every piece on this disk still the file written, then the disk's files on
    // its medium where they leave the machine.
    void finishDisk();
    // Direct to disks: the disk out of the lock and the desktop's mount, then the next
    // one in: a disk like the first, or one with room for a volume.
    void nextDisk();
    void nextDisk(std::int64_t freeBytes, bool atLeast);
    // Direct to disks: each recovery volume on a disk of its own, after the join files.
    void writeVolumesOnDisks();
    // The batch file and the join files, whole or not at all.
    void writeJoinFiles();
    // The read-back of the piece begins with its file (a failure asks Retry).
    void followPiece(const Piece& piece);
    void wrote(std::int64_t bytes)
    {
        if (follows_ && !inline_)
            pass_.written(turn_, bytes);
    }
    // The digests read so far into the manifest, written out as they fill a block
    // (direct to disks, only on the last disk at the end).
    void takeDigests();
    // Every piece closed so far read back; a failure is a failure of the split.
    void waitForHashes();

    Platform& platform_;
    SplitView& view_;
    const SplitRequest& request_;
    const std::string workingOn_ = Tr("PieceWriter", "Working on file %1 of %2.");
    const std::string pieceCountText_ = std::to_string(request_.pieceCount);
    CopyStride stride_;
    std::vector<char> buffer_ = std::vector<char>(ChunkSize);
    std::vector<char> block_;        // source bytes for small pieces
    std::int64_t blockStart_ = 0;    // 1-based source position of block_[0]
    std::int64_t blockLength_ = 0;   // bytes of block_ read
    bool kernelCopy_ = true;
    bool copied_ = false;
    bool durable_ = false;     // files on their medium before a disk change and the end
    PieceIdentities written_;  // the pieces on the disk in now, as this run wrote them
    std::int64_t current_ = 0;
    std::int64_t currentMax_ = 0;
    std::int64_t overall_ = 0;
    std::int64_t overallMax_ = 0;
    std::unique_ptr<recovery::RecoveryBuilder> recovery_;  // fed by the read-back pass, so outlives it
    ReadBackPass pass_;
    // With the manifest alone and small pieces only: their digests on a thread of their own.
    std::unique_ptr<SmallPieceHasher> hasher_;
    bool follows_;                          // the pieces are read back (manifest or recovery data)
    std::optional<ManifestFile> manifest_;  // with the manifest on
    std::shared_ptr<HeldFile> source_;      // where pieces may be clones of the source
    std::uint64_t sourceDomain_ = 0;
    std::int64_t sourceWritten_ = 0;        // when the source's bytes were last written, as the run began
    bool clones_ = false;
    bool inline_ = false;  // the piece is small enough to be read back on this thread
    int out_ = 2;           // the handle of the piece at its turn
    std::int64_t turn_ = 0;  // the number of that piece
    bool ahead_ = false;    // more pieces may be copied ahead
    std::atomic<bool> aheadRefused_{false};  // the kernel would not copy for a thread
    // A thread's calls of one chunk were slow: no more pieces at once, and the writer's
    // calls follow the pace from then on.
    std::atomic<bool> aheadSlow_{false};
    CopyPace slowPace_;  // the pace that showed it, under aheadMutex_
    bool pacedBySlow_ = false;
    std::int64_t launched_ = 0;              // the last piece begun ahead
    std::deque<std::unique_ptr<Ahead>> aheads_;  // in piece order
    std::vector<std::thread> copiers_;           // as many as pieces at once, at most
    std::mutex aheadMutex_;
    std::condition_variable aheadWork_;
    std::deque<Ahead*> pending_;  // begun ahead, not taken by a copier yet
    bool closing_ = false;        // the copiers end
};

Piece Run::pieceAt(std::int64_t n) const
{
    Piece piece;
    piece.number = n;
    piece.last = n == request_.pieceCount;
    piece.start = (n - 1) * request_.pieceSize + 1;
    piece.length = piece.last ? request_.lastPieceSize : request_.pieceSize;
    piece.chunks = ChunksOf(piece.length);
    piece.tail = piece.length - (piece.chunks - 1) * ChunkSize;
    return piece;
}

// Both bars set up before the first piece.
void Run::start()
{
    events();
    resetCurrent(ChunksOf(request_.pieceSize) * 2);
    overallMax_ =
        (ChunksOf(request_.lastPieceSize) + ChunksOf(request_.pieceSize) * (request_.pieceCount - 1)) * 2;
    overall_ = 0;
    view_.setBar(Bar::Overall, overall_, overallMax_);
}

// The status line and the new, empty piece file.
void Run::beginPiece(const Piece& piece)
{
    if (!piece.last) {
        events();
        status(piece.number);
        events();
    } else {
        events();
        status(piece.number);
        resetCurrent(piece.chunks * 2);
        events();
    }
    turn_ = piece.number;
    if (!aheads_.empty() && aheads_.front()->piece.number == piece.number) {
        out_ = aheads_.front()->handle;
        inline_ = false;
        retried([&] { platform_.handles().nameUnnamed(out_, PieceFileName(base(), piece.number)); });
    } else {
        out_ = 2;
        retried([&] { platform_.handles().createForWriting(2, PieceFileName(base(), piece.number)); });
    }
    events();
}

// Chunk by chunk in order, several to a kernel call where the stride allows.
void Run::copyPiece(const Piece& piece, std::int64_t first)
{
    // Sizes the kernel may clone keep its copy.
    if (piece.length <= InlineBytes && request_.pieceSize % CloneAlignment != 0) {
        copySmall(piece);
        return;
    }
    if (aheadSlow_ && !pacedBySlow_) {
        std::lock_guard lock(aheadMutex_);
        stride_.paced(slowPace_);
        pacedBySlow_ = true;
    }
    for (std::int64_t k = first; k <= piece.chunks;) {
        std::int64_t count = kernelCopy_ ? stride_.next(piece.chunks - k + 1) : 1;
        if (follows_ && !clones_)
            count = std::min(count, ReadBackChunks);
        if (count > 1) {
            if (const std::int64_t moved = copyChunks(piece, k, count); moved > 0) {
                k += moved;
                continue;
            }
            // Again one by one from the first of them: the chunk that fails asks
            // Retry for itself alone. Copying a chunk twice lands the same bytes.
            for (const std::int64_t end = k + count; k < end; ++k)
                copyChunk(piece, k);
            continue;
        }
        copyChunk(piece, k);
        ++k;
    }
}

void Run::copySmall(const Piece& piece)
{
    const std::int64_t end = piece.start + piece.length;
    if (piece.start < blockStart_ || end > blockStart_ + blockLength_) {
        const std::int64_t planned = (request_.pieceCount - 1) * request_.pieceSize + request_.lastPieceSize;
        const std::int64_t length = std::min(std::max(SourceBlock, piece.length), planned - piece.start + 1);
        blockLength_ = 0;
        block_.resize(static_cast<std::size_t>(std::max(SourceBlock, piece.length)));
        retried([&] { platform_.files().readAt(1, piece.start, block_.data(), static_cast<std::size_t>(length)); });
        blockStart_ = piece.start;
        blockLength_ = length;
    }
    const char* bytes = block_.data() + (piece.start - blockStart_);
    for (std::int64_t k = 1; k <= piece.chunks; ++k)
        retried([&] {
            platform_.files().writeAt(2, piece.to(k), bytes + piece.offset(k),
                                      static_cast<std::size_t>(piece.lengthOf(k)));
        });
    for (std::int64_t i = 0; i < piece.chunks * 2; ++i)
        advance();
    events();
}

std::int64_t Run::copyChunks(const Piece& piece, std::int64_t k, std::int64_t count)
{
    const std::int64_t bytes = std::min(count * ChunkSize, piece.length - piece.offset(k));
    const auto began = std::chrono::steady_clock::now();
    try {
        if (!platform_.files().copyAt(1, piece.from(k), out_, piece.to(k), static_cast<std::size_t>(bytes))) {
            kernelCopy_ = false;
            return 0;
        }
    } catch (const RunError&) {
        stride_.shrink();
        return 0;
    }
    stride_.copied(count, began, std::chrono::steady_clock::now());
    wrote(piece.offset(k) + bytes);
    for (std::int64_t i = 0; i < count * 2; ++i)
        advance();
    events();
    return count;
}

void Run::copyChunk(const Piece& piece, std::int64_t k)
{
    const std::int64_t length = piece.lengthOf(k);
    if (k == piece.chunks) {
        if (!piece.last)
            events();
        events();
    }
    readChunk(piece.from(k), piece.to(k), length);
    writeChunk(piece.to(k), length);
}

void Run::readChunk(std::int64_t from, std::int64_t to, std::int64_t length)
{
    retried([&] {
        const auto began = std::chrono::steady_clock::now();
        copied_ = kernelCopy_ && platform_.files().copyAt(1, from, out_, to, static_cast<std::size_t>(length));
        if (copied_) {
            stride_.copied(1, began, std::chrono::steady_clock::now());
        } else {
            kernelCopy_ = false;
            platform_.files().readAt(1, from, buffer_.data(), static_cast<std::size_t>(length));
        }
    });
    advance();
    events();
}

void Run::writeChunk(std::int64_t to, std::int64_t length)
{
    if (!copied_)
        retried([&] { platform_.files().writeAt(out_, to, buffer_.data(), static_cast<std::size_t>(length)); });
    wrote(to - 1 + length);
    advance();
    events();
}

// Closes the piece; after a full piece the current bar starts again and, in
// direct-to-disk mode, the next disk is asked for.
void Run::closePiece(const Piece& piece)
{
    // Every byte planned is copied: the source must not have grown or been replaced meanwhile.
    if (piece.last)
        retried(
            [&] {
                CheckSourceUnchanged(platform_, 1, request_.sourcePath, piece.start - 1 + piece.length,
                                     sourceWritten_);
            });
    // Another run may have taken the name while the piece was written (a small piece's
    // name is checked with the rest before the join files).
    OpenFileState written;  // after the last write
    if (piece.length <= InlineBytes)
        retried([&] { written = platform_.files().openFileState(2); });
    else
        retried([&] { written = CheckStillNamed(platform_, out_, PieceFileName(base(), piece.number)); });
    if (durable_) {
        flushPiece(piece);  // may write the piece again
        retried([&] { written = platform_.files().openFileState(out_); });
    }
    written_.record(piece.number, written);
    if (follows_ && inline_ && hasher_) {
        // Read back through the handle that wrote it, here; hashed with others elsewhere.
        retried([&] {
            char* into = hasher_->reserve(static_cast<std::size_t>(piece.length));
            platform_.files().readAt(2, 1, into, static_cast<std::size_t>(piece.length));
        });
        hasher_->add();
    } else if (follows_ && inline_) {
        // Read back through the handle that wrote it, here: no hand-off for so few bytes.
        retried([&] {
            pass_.readHere(piece.number, piece.length, [&](std::int64_t offset, char* into, std::size_t count) {
                platform_.files().readAt(2, offset + 1, into, count);
            });
        });
    } else if (follows_) {
        pass_.ended(piece.number);
    }
    retried([&] { platform_.handles().close(out_); });
    out_ = 2;
    view_.setProgress({SplitPhase::Pieces, piece.number, request_.pieceCount, true});
    takeDigests();
    if (piece.last)
        return;
    resetCurrent(currentMax_);
    if (request_.direct) {
        waitForHashes();  // before the disk leaves the drive
        finishDisk();
        nextDisk();
    }
}

void Run::flushPiece(const Piece& piece)
{
    for (;;) {
        try {
            platform_.files().flush(out_);
            return;
        } catch (const RunError& error) {
            const Answer answer = platform_.dialogs().messageBox(FailureText(platform_, error),
                                                                 Buttons::RetryCancel, Icon::Exclamation);
            if (answer != Answer::Retry)
                throw Cancelled{};
        }
        // What the failed flush held may never reach the disk: the piece again from its start.
        overall_ -= piece.chunks * 2;
        resetCurrent(currentMax_);
        copyPiece(piece);
    }
}

void Run::finishDisk()
{
    retried([&] {
        const std::string at = base();
        const std::int64_t changed = written_.firstChanged(
            platform_, [&](std::int64_t n) { return PieceFileName(at, n); },
            [&](std::int64_t n) { return n == request_.pieceCount ? request_.lastPieceSize : request_.pieceSize; });
        if (changed != 0)
            throw PieceChanged(PieceFileName(at, changed));
        // The names may have been looked up in the folder the lock holds: still the one at its path.
        if (!written_.empty() && !platform_.folders().stillNamed(at))
            throw PieceChanged(PieceFileName(at, written_.first()));
    });
    written_.clear();
    if (durable_)
        retried([&] { platform_.folders().flushFileSystem(folder()); });
}

void Run::nextDisk()
{
    nextDisk(request_.diskSize > 0 ? request_.diskSize : request_.pieceSize, false);
}

void Run::nextDisk(std::int64_t freeBytes, bool atLeast)
{
    std::string at;
    retried([&] { at = base(); });
    platform_.folders().unlockBase(at);  // an open folder would keep the disk mounted
    platform_.disks().unmountDisk(request_.drive);
    retried([&] { view_.waitForNextDisk(freeBytes, atLeast); });
    retried([&] { LockOutputBase(platform_, base()); });
}

namespace {

// The volumes as the builder hands them out, each one on the disk in the drive
// when it begins; the pieces are gone with their disks, so nothing is read again.
class DiskVolumes : public recovery::RecoveryOutput {
public:
    using Step = std::function<void(const std::function<void()>&)>;
    DiskVolumes(Platform& platform, Step retried, std::function<std::string()> base,
                std::function<void()> nextDisk, bool flush)
        : platform_(platform),
          retried_(std::move(retried)),
          base_(std::move(base)),
          nextDisk_(std::move(nextDisk)),
          flush_(flush)
    {
    }
    void readPiece(std::int64_t, std::int64_t, char*, std::size_t) override { throw RunError(err::Internal); }
    void create(const std::string& path) override
    {
        nextDisk_();
        std::string at;
        retried_([&] { at = base_(); });
        const std::string name = at.substr(0, at.size() - NamePart(at).size()) + NamePart(path);
        set_.emplace(platform_, at, flush_);
        retried_([&] { named([&] { set_->create(2, name); }); });
    }
    void write(std::int64_t position, const char* data, std::size_t count) override
    {
        retried_([&] { named([&] { platform_.files().writeAt(2, position + 1, data, count); }); });
    }
    void close() override
    {
        retried_([&] {
            named([&] {
                set_->close(2);
                set_->commit();
            });
        });
        set_->keep();
        set_.reset();
    }

private:
    template <class Step>
    void named(Step&& step)
    {
        try {
            step();
        } catch (RunError& error) {
            set_->name(error);
            throw;
        }
    }

    Platform& platform_;
    Step retried_;
    std::function<std::string()> base_;
    std::function<void()> nextDisk_;
    bool flush_;
    std::optional<JoinFileSet> set_;
};

}  // namespace

void Run::writeVolumesOnDisks()
{
    DiskVolumes volumes(
        platform_, [this](const std::function<void()>& step) { retried(step); }, [this] { return base(); },
        [this] {
            finishDisk();  // the disk before, on its medium
            nextDisk(recovery::VolumeBytes(request_.outputBase, request_.pieceSize, request_.pieceCount), true);
        },
        durable_);
    recovery_->writeVolumes(volumes);
}

void Run::writeJoinFiles()
{
    // Every piece is complete from here, the recovery files first among the join files.
    view_.setProgress({SplitPhase::JoinFiles, request_.pieceCount, request_.pieceCount});
    for (;;) {
        std::string at;
        retried([&] { at = base(); });
        JoinFileSet files(platform_, at, durable_);
        try {
            JoinWriting writing{.platform = platform_,
                                .view = view_,
                                .files = files,
                                .outputBase = at,
                                .sourcePath = request_.sourcePath,
                                .pieceCount = request_.pieceCount,
                                .pieceSize = request_.pieceSize,
                                .lastPieceSize = request_.lastPieceSize,
                                .dosForm = request_.dosForm,
                                .flush = durable_,
                                .direct = request_.direct,
                                .recovery = request_.recovery > 0,
                                .manifest = manifest_ ? &*manifest_ : nullptr,
                                .recoveryBuilder = recovery_.get()};
            WriteJoinFileRows(writing);
            files.commit();
            const unfinished::SignalsWait wait;  // kept and said so, as one step
            files.keep();
            if (manifest_)
                manifest_->kept();
            view_.setProgress({SplitPhase::Done, request_.pieceCount, request_.pieceCount});
            return;
        } catch (RunError& error) {
            files.name(error);
            files.discard();
            // The last piece left no room on its disk: the join files go on one more.
            if (request_.direct && error.number() == err::DiskFull) {
                nextDisk();
                continue;
            }
            const Answer answer = platform_.dialogs().messageBox(FailureText(platform_, error),
                                                                 Buttons::RetryCancel, Icon::Exclamation);
            if (answer != Answer::Retry)
                throw Cancelled{};
        } catch (const SplitBroken& broken) {
            files.discard();
            platform_.dialogs().messageBox(broken.what(), Buttons::Ok, Icon::Exclamation);
            throw Cancelled{};
        }
    }
}

void Run::followPiece(const Piece& piece)
{
    if (!follows_)
        return;
    inline_ = piece.length <= InlineBytes;
    if (inline_)
        return;
    retried([&] { pass_.makeRoom(); });
    std::shared_ptr<HeldFile> written;
    retried([&] { written = platform_.files().holdForReading(2); });
    clones_ = source_ && written->cloneDomain() == sourceDomain_;
    pass_.begin(piece.number, std::move(written), piece.length, clones_ ? source_ : nullptr, piece.start);
}

void Run::takeDigests()
{
    if (!follows_)
        return;
    const auto add = [&](const Sha256& digest) {
        if (manifest_)
            manifest_->add(digest);
    };
    if (hasher_)
        retried([&] { hasher_->take(add); });
    else
        pass_.take(add);
    if (!manifest_)
        return;
    if (!request_.direct)
        retried([&] { manifest_->write(platform_, base()); });
}

void Run::waitForHashes()
{
    if (hasher_)
        retried([&] {
            hasher_->take([&](const Sha256& digest) { manifest_->add(digest); }, true);
        });
    else if (follows_)
        retried([&] { pass_.wait(); });
}

bool Run::aheadFits()
{
    if (request_.piecesAtOnce < 2 || request_.direct || durable_ || source_ || request_.pieceCount < 2 ||
        request_.pieceSize < request_.aheadBytes)
        return false;
    // Clones cost next to nothing one at a time: with no read-back the source is held
    // here only to tell.
    if (!follows_ && request_.pieceSize % CloneAlignment == 0) {
        try {
            if (platform_.files().holdForReading(1)->cloneDomain() != 0)
                return false;
        } catch (const RunError&) {
            return false;
        }
    }
    // Room for every piece: a disk that runs full does so at the piece in turn, as when
    // one piece is copied at a time.
    const std::int64_t bytes = (request_.pieceCount - 1) * request_.pieceSize + request_.lastPieceSize;
    DiskCounts counts;
    try {
        counts = platform_.folders().queryDisk(folder());
    } catch (const RunError&) {
        return false;
    }
    const std::int64_t room = counts.freeClusters * counts.sectorsPerCluster * counts.bytesPerSector;
    return room >= bytes + 1024 * 1024;  // and the join files
}

void Run::launchAhead(std::int64_t last)
{
    while (ahead_ && launched_ < std::min(last, request_.pieceCount)) {
        const Piece piece = pieceAt(launched_ + 1);
        if (piece.length < request_.aheadBytes || piece.length <= InlineBytes || aheadRefused_ || aheadSlow_) {
            ahead_ = false;  // this piece and those after it at their turns
            return;
        }
        auto ahead = std::make_unique<Ahead>();
        ahead->piece = piece;
        ahead->handle = platform_.handles().freeHandle();
        try {
            if (!platform_.handles().createUnnamed(ahead->handle, PieceFileName(base(), piece.number))) {
                ahead_ = false;
                return;
            }
        } catch (const RunError&) {
            ahead_ = false;  // the piece's own creation at its turn reports it
            return;
        }
        std::shared_ptr<HeldFile> written;
        try {
            if (follows_) {
                retried([&] { pass_.makeRoom(); });
                written = platform_.files().holdForReading(ahead->handle);
            }
        } catch (const RunError&) {
            platform_.handles().close(ahead->handle);
            ahead_ = false;
            return;
        } catch (...) {
            platform_.handles().close(ahead->handle);
            throw;
        }
        if (follows_)
            pass_.begin(piece.number, std::move(written), piece.length);
        launched_ = piece.number;
        Ahead& started = *ahead;
        aheads_.push_back(std::move(ahead));
        {
            std::lock_guard lock(aheadMutex_);
            pending_.push_back(&started);
        }
        aheadWork_.notify_one();
        if (copiers_.size() < static_cast<std::size_t>(request_.piecesAtOnce)) {
            try {
                copiers_.emplace_back([this] { copier(); });
            } catch (const std::system_error&) {
                ahead_ = false;
                if (copiers_.empty()) {  // nobody copies it: the writer, all of it at its turn
                    std::lock_guard lock(aheadMutex_);
                    pending_.clear();
                    started.finished = true;
                }
            }
        }
    }
}

void Run::copier()
{
    CopyPace pace(1);  // from one chunk up: the first calls tell a slow disk
    for (;;) {
        Ahead* ahead;
        {
            std::unique_lock lock(aheadMutex_);
            aheadWork_.wait(lock, [this] { return closing_ || !pending_.empty(); });
            if (closing_)
                return;
            ahead = pending_.front();
            pending_.pop_front();
        }
        copyAhead(*ahead, pace);
    }
}

void Run::copyAhead(Ahead& ahead, CopyPace& pace)
{
    const Piece& piece = ahead.piece;
    try {
        for (std::int64_t k = 1; k <= piece.chunks && !ahead.stop && !aheadSlow_;) {
            const std::int64_t count = std::min({ReadBackChunks, pace.most(), piece.chunks - k + 1});
            const std::int64_t bytes = std::min(count * ChunkSize, piece.length - piece.offset(k));
            const auto began = std::chrono::steady_clock::now();
            if (!platform_.files().copyAt(1, piece.from(k), ahead.handle, piece.to(k),
                                          static_cast<std::size_t>(bytes))) {
                aheadRefused_ = true;
                break;
            }
            pace.copied(count, began, std::chrono::steady_clock::now());
            // A slow disk gains nothing from pieces at once, and each call under way
            // holds the process's end: the rest goes one piece at a time.
            if (pace.slow() && !aheadSlow_) {
                std::lock_guard lock(aheadMutex_);
                slowPace_ = pace;
                aheadSlow_ = true;
            }
            if (follows_)
                pass_.written(piece.number, piece.offset(k) + bytes);
            k += count;
            std::lock_guard lock(ahead.mutex);
            ahead.copied = k - 1;
            ahead.moved.notify_all();
        }
    } catch (...) {
        // The writer copies the rest at the piece's turn, where a failure asks Retry.
    }
    // Under the lock: once the writer sees it finished, the piece may go away.
    std::lock_guard lock(ahead.mutex);
    ahead.finished = true;
    ahead.moved.notify_all();
}

void Run::aheadTurn(const Piece& piece)
{
    Ahead& ahead = *aheads_.front();
    beginPiece(piece);
    std::int64_t shown = 0;
    for (bool finished = false; !finished;) {
        std::int64_t copied;
        {
            std::unique_lock lock(ahead.mutex);
            ahead.moved.wait_for(lock, std::chrono::milliseconds(5),
                                 [&] { return ahead.copied > shown || ahead.finished; });
            copied = ahead.copied;
            finished = ahead.finished;
        }
        for (; shown < copied; ++shown) {
            advance();
            advance();
        }
        events();
    }
    copyPiece(piece, shown + 1);
    closePiece(piece);
    aheads_.pop_front();
}

void Run::stopAhead()
{
    for (auto& ahead : aheads_)
        ahead->stop = true;
    {
        std::lock_guard lock(aheadMutex_);
        closing_ = true;
        pending_.clear();
    }
    aheadWork_.notify_all();
    for (auto& copier : copiers_)
        copier.join();
    copiers_.clear();
    for (auto& ahead : aheads_) {
        try {
            platform_.handles().close(ahead->handle);  // unnamed: gone with its bytes
        } catch (const RunError&) {
        }
    }
    aheads_.clear();
}

void Run::go()
{
    // The pieces are the source as it is now; a write to it later breaks the set.
    retried([&] { sourceWritten_ = platform_.files().openFileState(1).written; });
    // One run per set; a front-end may hold the lock already.
    retried([&] { LockOutputBase(platform_, base()); });
    retried([&] { durable_ = request_.direct || OnRemovableDrive(platform_, base()); });
    // No join file of an earlier run may outlive the pieces it names.
    retried([&] { RemoveJoinFiles(platform_, base()); });
    if (request_.recovery > 0) {
        // Before the first piece: the recovery set orders the pieces by their first bytes.
        retried([&] {
            recovery_ = recovery::StartRecovery(platform_, base(), request_.pieceSize, request_.pieceCount,
                                                request_.lastPieceSize, request_.recovery, request_.recoveryMemory);
        });
        pass_.addSink(*recovery_);
        // The pieces leave the drive as they are written: the volumes are built in one pass.
        if (request_.direct && recovery_->readPasses() > 0)
            throw Refused(Tr("PieceWriter", "The recovery data for disks this large does not fit in memory.  "
                                            "Choose fewer lost disks."));
    }
    if (manifest_ && !recovery_ && !durable_ && request_.pieceSize <= InlineBytes)
        hasher_ = std::make_unique<SmallPieceHasher>();
    // Pieces the kernel may clone are read back from the source range they share.
    if (follows_ && request_.pieceSize % CloneAlignment == 0)
        retried([&] {
            source_ = platform_.files().holdForReading(1);
            sourceDomain_ = source_->cloneDomain();
        });
    if (sourceDomain_ == 0)
        source_.reset();
    ahead_ = aheadFits();
    start();
    for (std::int64_t n = 1; n <= request_.pieceCount; ++n) {
        const Piece piece = pieceAt(n);
        launchAhead(n + request_.piecesAtOnce - 1);
        if (!aheads_.empty() && aheads_.front()->piece.number == n) {
            aheadTurn(piece);
            continue;
        }
        beginPiece(piece);
        followPiece(piece);
        copyPiece(piece);
        closePiece(piece);
    }
    retried([&] { platform_.handles().close(1); });
    source_.reset();
    waitForHashes();
    takeDigests();
    finishDisk();  // before the first join file
    writeJoinFiles();
    if (recovery_ && request_.direct)
        writeVolumesOnDisks();
    std::string at;
    retried([&] { at = base(); });
    platform_.folders().unlockBase(at);
}

}  // namespace

int PiecesAtOnceHere()
{
    unsigned cores = std::thread::hardware_concurrency();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cores = static_cast<unsigned>(CPU_COUNT(&set));
    // A copying thread and a reading one for each piece.
    return std::clamp(static_cast<int>(cores / 2), 3, 8);
}

SplitRequest SplitRequest::From(const SplitJob& job)
{
    SplitRequest request;
    request.sourcePath = job.sourcePath;
    request.outputBase = job.outputBase;
    request.pieceSize = job.pieceSize;
    request.pieceCount = job.pieceCount;
    request.lastPieceSize = job.lastPieceSize;
    request.direct = job.splitMode == SplitMode::DirectToDisks;
    request.diskSize = job.diskSize;
    request.piecesAtOnce = PiecesAtOnceHere();
    return request;
}

std::string UnexpectedErrorText(Platform& platform, int number, const std::string& description)
{
    return UnexpectedErrorText(platform, RunError(number, description));
}

std::string UnexpectedErrorText(Platform& platform, const RunError& error)
{
    return errorText(error, platform.process().reportsPaths()) + "\r" +
           Arg(Tr("PieceWriter",
                  "You've found an error that shouldn't have happened!  Please e-mail as much "
                  "detail as posible about this error to %1.  Thank you!"),
               {platform.settings().supportAddress()});
}

std::string FailureText(Platform& platform, const RunError& error)
{
    switch (error.number()) {
    case err::DiskFull:
    case err::PermissionDenied:
    case err::DiskNotReady:
        return errorText(error, platform.process().reportsPaths());
    default:
        return UnexpectedErrorText(platform, error);
    }
}

void SplitFile(Platform& platform, SplitView& view, const SplitRequest& request)
{
    if (!request.safetyChecked)
        CheckSplitIsSafe(platform, request.sourcePath, request.outputBase, request.pieceCount,
                         request.dosForm, request.checksums, request.recovery);
    view.setBusy(true);
    try {
        platform.handles().close(1);
        platform.handles().openForReading(1, request.sourcePath);
    } catch (...) {
        view.setBusy(false);
        throw;
    }
    Run(platform, view, request).go();
    view.setBusy(false);
    view.setStatus("");
}

}  // namespace divaro
