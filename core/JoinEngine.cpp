/*
 * Joins the pieces of a set into one file, through a temporary file in the target's folder that is
 * renamed once it is complete. When the pieces are all at hand, a check measures them first and
 * its sizes give the join each piece's place in the output, so several threads can copy at once.
 * When pieces turn up one by one, the other join measures, copies and verifies each before it asks
 * for the next. Both share the block copy, the target check and the final rename, and an exception
 * on the way removes the temporary file.
 */
#include "JoinEngine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <thread>

#include "JoinNames.h"
#include "Messages.h"
#include "OutputNaming.h"
#include "platform/Platform.h"

namespace divaro {

namespace {

// Each worker holds one such block, so four workers take 1 MiB of buffers.
constexpr std::size_t BlockSize = 256 * 1024;
constexpr unsigned MostThreads = 4;
constexpr std::int64_t CheckingStride = 1024;  // pieces between two status lines while checking

// A failure naming the path it concerns, for a retry question or a report.
RunError At(RunError error, const std::string& path)
{
    // A path set closer to the failure is more exact and is kept.
    if (error.path().empty())
        error.at(path);
    return error;
}

RunError Described(int number, const std::string& detail, const std::string& path)
{
    return RunError(number, errorDescription(number) + ": " + detail).at(path);
}

// The length of a piece that is there as a plain file; a missing one fails, a
// link or any other kind of entry is refused.
std::int64_t PieceLength(Paths& paths, const std::string& path)
{
    Entry entry;
    try {
        entry = paths.entry(path);
    } catch (const RunError& error) {
        throw At(error, path);
    }
    if (entry.kind == EntryKind::Missing)
        throw RunError(err::FileNotFound).at(path);
    if (entry.kind == EntryKind::Link)
        throw Refused(Arg(Tr("JoinEngine", "piece %1 is a symbolic link; pieces are read only as plain files"),
                          {ShownName(path)}));
    if (entry.kind != EntryKind::Regular)
        throw Refused(Arg(Tr("JoinEngine", "piece %1 is not a plain file"), {ShownName(path)}));
    return entry.length;
}

// The size most pieces before the last have; of two as common, the larger.
std::int64_t CommonSize(const std::vector<std::int64_t>& sizes)
{
    std::map<std::int64_t, std::int64_t> seen;
    // The last piece is left out, as it may be shorter.
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i)
        ++seen[sizes[i]];
    std::int64_t best = sizes.front();
    std::int64_t times = 0;
    for (const auto& [size, n] : seen) {
        // The map runs from small to large, so >= lets the larger of two equally common sizes win:
        // 100, 100, 90, 90, 40 gives 100. A single piece counts none and keeps its own size. The
        // list must not be empty.
        if (n >= times) {
            best = size;
            times = n;
        }
    }
    return best;
}

// How one piece's copy went wrong: a failure of the machine may be retried.
struct CopyFailure {
    // When cancelled is set the error is only a filler: callers test that flag first and throw
    // Cancelled.
    RunError error;
    bool retryable = false;
    bool cancelled = false;
};

// A handle of its own, closed when it goes.
struct OwnHandle {
    Handles& handles;
    int number;
    explicit OwnHandle(Handles& owner) : handles(owner), number(owner.freeHandle()) {}
    // A copy would close the same number twice.
    OwnHandle(const OwnHandle&) = delete;
    OwnHandle& operator=(const OwnHandle&) = delete;
    ~OwnHandle() { handles.close(number); }
};

// Reads the piece once, block by block, writes each block at `at` onwards (0-based)
// in the output and, with `hash`, hashes the same bytes.
std::optional<CopyFailure> CopyPiece(Platform& platform, const std::string& piece, std::int64_t size, int out,
                                     const std::string& target, std::int64_t at, bool hash,
                                     std::vector<char>& block, Sha256& digest,
                                     const std::atomic<bool>* cancel)
{
    Files& files = platform.files();
    // Opened anew for each call, so threads never share a piece's handle and a retry starts with a
    // fresh one.
    const OwnHandle in(platform.handles());
    try {
        platform.handles().openPlainForReading(in.number, piece);
    } catch (const RunError& error) {
        return CopyFailure{At(error, piece), true};
    }
    Sha256Digest context;
    // A failing hash is not marked retryable, unlike a failing open or write.
    if (hash && !context.start())
        return CopyFailure{RunError(err::DeviceIO).at(piece)};
    std::int64_t from = 0;
    // An empty piece skips the loop, but its digest is still finished below.
    while (from < size) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return CopyFailure{RunError(err::DeviceIO), false, true};
        // A piece of 600000 bytes goes in blocks of 262144, 262144 and 75712.
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size - from, block.size()));
        try {
            // File positions count from 1 while from and at count from 0, hence the + 1 here and
            // in the write.
            files.readAt(in.number, from + 1, block.data(), n);
        } catch (const RunError& error) {
            // It became shorter while it was joined: no retry brings the bytes back.
            RunError failure = error;
            failure.at(piece);
            return CopyFailure{failure, error.number() != err::InputPastEnd};
        }
        if (hash && !context.add(block.data(), n))
            return CopyFailure{RunError(err::DeviceIO).at(piece)};
        try {
            // A piece that starts at 1000 has its first byte written at position 1001. The place
            // depends only on at and from, so threads can write in any order and a retry
            // overwrites the same range.
            files.writeAt(out, at + from + 1, block.data(), n);
        } catch (const RunError& error) {
            RunError failure = error;
            // The user is shown the target they asked for, not the name of the temporary file.
            failure.at(target);
            return CopyFailure{failure, true};
        }
        from += static_cast<std::int64_t>(n);
    }
    if (hash && !context.finish(digest))
        return CopyFailure{RunError(err::DeviceIO).at(piece)};
    return std::nullopt;
}

// The temporary file beside the target under a name no entry had, removed
// unless kept; the view knows it while it exists.
class Temporary {
public:
    // The file is made in the target's own folder, since a rename works within one file system. If
    // construction throws, the destructor does not run and the view hears of no file.
    Temporary(Platform& platform, JoinView& view, const std::string& folder)
        : platform_(platform), view_(view), handle_(platform.handles().freeHandle())
    {
        std::random_device seed;
        std::mt19937_64 random(seed());
        constexpr std::string_view Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        try {
            for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
                std::string name = ".divaro-join-";
                for (int k = 0; k < 8; ++k)
                    name += Letters[random() % Letters.size()];
                // False means the name was taken, so another is tried, up to 100 times; an error
                // ends the attempts at once.
                if (platform.handles().createNew(handle_, folder + name))
                    path_ = folder + name;
            }
        } catch (const RunError& error) {
            throw At(error, folder.empty() ? "./" : folder);
        }
        if (path_.empty())
            throw RunError(err::PathFileAccess).at(folder.empty() ? "./" : folder);
        view_.temporaryFile(path_);
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary()
    {
        // Closed before it is deleted, as some systems refuse to delete an open file.
        platform_.handles().close(handle_);
        if (!kept_) {
            // An exception must not leave a destructor, least of all while another one unwinds the
            // join; a file that cannot be deleted stays behind.
            try {
                platform_.paths().deleteFile(path_);
            } catch (const RunError&) {
            }
        }
        view_.temporaryFile({});
    }
    int handle() const { return handle_; }
    const std::string& path() const { return path_; }
    void close() { platform_.handles().close(handle_); }
    void keep() { kept_ = true; }

private:
    Platform& platform_;
    JoinView& view_;
    int handle_;
    std::string path_;
    bool kept_ = false;
};

// Names the target as the temporary file once it is complete; the rename
// never follows what is at the target.
JoinResult Publish(Platform& platform, Temporary& temp, const JoinRequest& request, std::int64_t total, bool verify)
{
    // Closed before the rename, so that no open handle holds the file while it changes its name.
    temp.close();
    bool published = false;
    try {
        // -f replaces a plain file alone; a rename never follows what is at the target.
        const EntryKind there = platform.paths().entry(request.targetPath).kind;
        // The target is looked at again because copying takes time and something may have appeared
        // there. The rename may replace an entry only if a plain file was seen and replacing was
        // asked for.
        if (there == EntryKind::Missing || (request.replace && there == EntryKind::Regular))
            published = platform.paths().rename(temp.path(), request.targetPath,
                                                 request.replace && there == EntryKind::Regular);
    } catch (const RunError& error) {
        throw At(error, request.targetPath);
    }
    // Reached when the kind ruled the rename out or the rename reported false. The temporary file
    // is not kept, so its destructor removes it.
    if (!published) {
        const std::string shown = ShownName(request.targetPath);
        throw Refused(request.replace
                          ? Arg(Tr("JoinEngine", "%1 is not a plain file now and was left as it is"), {shown})
                          : Arg(Tr("JoinEngine", "%1 appeared meanwhile and was left as it is; give --force to "
                                                 "replace it"),
                                {shown}));
    }
    // Set only after the rename has succeeded; from here the destructor leaves the file alone.
    temp.keep();
    return {total, verify};
}

// A piece of a size the plan does not give it: a RunError naming it.
void SizeFault(const std::string& path, std::int64_t size, std::int64_t n, std::int64_t count, std::int64_t common,
               const std::optional<std::int64_t>& lastPieceSize)
{
    // Pieces before the last must have exactly the common size. The last must match its recorded
    // size or, without one, have from 1 byte up to the common size.
    std::int64_t want = common;
    bool ok = size == want;
    if (n == count) {
        if (lastPieceSize) {
            want = *lastPieceSize;
            ok = size == want;
        } else {
            ok = size >= 1 && size <= want;
            // Picks the number for the message: an empty last piece reads "0 bytes, not 1", one
            // that is too long is compared with the common size.
            want = size < 1 ? 1 : want;
        }
    }
    // Too short and too long get different error numbers, so the caller can tell a truncated piece
    // from an oversized one.
    if (!ok)
        throw Described(size < want ? err::InputPastEnd : err::BadRecordLength,
                        Arg(Tr("JoinEngine", "%1 bytes, not %2"), {std::to_string(size), std::to_string(want)}), path);
}

}  // namespace

JoinEngine::JoinEngine(Platform& platform, JoinView& view) : platform_(platform), view_(view) {}

PieceSet JoinEngine::find(const std::string& path) { return FindPieceSet(platform_, path); }

recovery::SetRepair JoinEngine::repair(const PieceSet& set)
{
    return recovery::RepairPieces(platform_, set.folder, set.base);
}

// Measures the pieces without reading their contents and returns the sizes in piece order, as join
// needs them. The first fault found ends the check.
std::vector<std::int64_t> JoinEngine::check(const PieceSet& set)
{
    const auto count = static_cast<std::int64_t>(set.pieces.size());
    std::vector<std::int64_t> sizes;
    sizes.reserve(set.pieces.size());
    for (std::int64_t n = 1; n <= count; ++n) {
        // Reports at pieces 1, 1025, 2049 and so on, and at the last, so a large set does not
        // flood the view.
        if (n % CheckingStride == 1 || n == count) {
            view_.setStatus(
                Arg(Tr("JoinEngine", "Checking file %1 of %2."), {std::to_string(n), std::to_string(count)}));
            view_.progress({JoinPhase::Checking, n, count, 0, 0});
        }
        const std::string path = set.folder + set.pieces[static_cast<std::size_t>(n - 1)];
        sizes.push_back(PieceLength(platform_.paths(), path));
    }
    // A set recorded as longer than the pieces listed: the list ends at its first missing piece.
    if (set.count > count)
        throw RunError(err::FileNotFound).at(set.folder + PieceFileName(set.base, count + 1));
    const std::int64_t common = set.pieceSize ? *set.pieceSize : CommonSize(sizes);
    // A second pass, because without a recorded piece size the common one is known only after all
    // pieces are measured.
    for (std::int64_t n = 1; n <= count; ++n)
        SizeFault(set.folder + set.pieces[static_cast<std::size_t>(n - 1)], sizes[static_cast<std::size_t>(n - 1)], n,
                  count, common, set.lastPieceSize);
    // Stray numbered files are a fault only without digests, when nothing else could show that the
    // set is longer than recorded.
    if (set.digests.empty() && !set.strays.empty()) {
        const std::string recorded =
            set.countFrom.empty()
                ? Tr("JoinEngine", "the pieces numbered from 1")
                : Arg(Tr("JoinEngine", "%1 records %2 pieces"), {ShownName(set.countFrom), std::to_string(set.count)});
        std::string detail =
            Arg(Tr("JoinEngine", "it is not a piece of this set (%1); move it away and join again"), {recorded});
        if (set.strays.size() > 1)
            detail += Arg(Tr("JoinEngine", " (and %1 more numbered files)"), {std::to_string(set.strays.size() - 1)});
        throw Described(err::BadFileName, detail, set.folder + set.strays.front());
    }
    // The join looks up a digest for every piece by index, so a shorter list would be read past
    // its end.
    if (!set.digests.empty() && set.digests.size() != set.pieces.size())
        throw Described(err::InputPastEnd, Tr("JoinEngine", "it does not list every piece"),
                        set.folder + set.manifest);
    return sizes;
}

// Runs before the temporary file is made, so a refusal costs no copying. Publish looks at the
// target again later.
void JoinEngine::checkTarget(const PieceSet& set, const JoinRequest& request)
{
    Entry target;
    try {
        target = platform_.paths().entry(request.targetPath);
    } catch (const RunError& error) {
        throw At(error, request.targetPath);
    }
    const std::string shown = ShownName(request.targetPath);
    if (target.kind == EntryKind::Folder)
        throw Refused(Arg(Tr("JoinEngine", "%1 is a folder"), {shown}));
    if (target.kind != EntryKind::Missing && !request.replace)
        throw Refused(
            Arg(Tr("JoinEngine", "%1 already exists and was left as it is; give --force to replace it"), {shown}));
    // Reached with an existing entry only when replacing was asked for; even then nothing but a
    // plain file may be replaced.
    if (target.kind != EntryKind::Missing && target.kind != EntryKind::Regular)
        throw Refused(Arg(Tr("JoinEngine", "%1 is not a plain file and was left as it is"), {shown}));
    // Replacing would otherwise put the joined file in place of one of its own pieces.
    for (const std::string& piece : set.pieces) {
        if (set.folder + piece == request.targetPath)
            throw Refused(Arg(Tr("JoinEngine", "%1 is a piece of the set itself"), {shown}));
    }
}

// The sizes must be those check returned for this set, in the same order; offsets, bars and
// digests all go by that index.
JoinResult JoinEngine::join(const PieceSet& set, const std::vector<std::int64_t>& sizes,
                            const JoinRequest& request)
{
    checkTarget(set, request);
    const auto count = static_cast<std::int64_t>(sizes.size());
    const bool verify = !set.digests.empty();
    std::vector<std::int64_t> offsets(sizes.size());
    std::int64_t total = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // Sizes 100, 100 and 40 give the offsets 0, 100 and 200 and a total of 240.
        offsets[i] = total;
        total += sizes[i];
    }

    // "out/f.bin" gives the folder "out/"; a bare name gives an empty one, which means the working
    // folder.
    const auto slash = request.targetPath.find_last_of('/');
    Temporary temp(platform_, view_,
                   slash == std::string::npos ? std::string() : request.targetPath.substr(0, slash + 1));
    // Worker threads take the pieces in turn; each reads its piece once, hashes
    // what it read and writes that very block at the piece's place in the output.
    std::vector<Sha256> digests(sizes.size());
    // Each index is written by the one worker that took it, so digests and failures need no lock;
    // this thread reads them after the workers have been joined.
    std::vector<std::optional<CopyFailure>> failures(sizes.size());
    std::atomic<std::int64_t> next{0};
    std::atomic<std::int64_t> piecesDone{0};
    std::atomic<std::int64_t> bytesDone{0};
    std::mutex mutex;
    std::condition_variable progressed;
    const auto path = [&](std::size_t i) { return set.folder + set.pieces[i]; };
    const auto work = [&] {
        std::vector<char> block(BlockSize);
        for (;;) {
            // The atomic increment hands each index to one worker. Numbers past the end just tell
            // a worker to stop.
            const std::int64_t i = next++;
            if (i >= count)
                return;
            const auto at = static_cast<std::size_t>(i);
            // A failure is stored and the worker goes on with the next piece, so questions are
            // asked later from one thread.
            failures[at] = CopyPiece(platform_, path(at), sizes[at], temp.handle(), request.targetPath,
                                     offsets[at], verify, block, digests[at], request.cancel);
            // Failed pieces are counted too, or the waiting loop below would never end. The bytes
            // go up before the count, so the display, which reads the count first, sees at least
            // the bytes of the pieces it counts.
            bytesDone += sizes[at];
            ++piecesDone;
            std::lock_guard lock(mutex);
            progressed.notify_one();
        }
    };
    const auto show = [&](std::int64_t done, std::int64_t bytes) {
        const std::int64_t n = std::min(done + 1, count);
        const auto at = static_cast<std::size_t>(n - 1);
        view_.setStatus(
            Arg(Tr("JoinEngine", "Working on file %1 of %2."), {std::to_string(n), std::to_string(count)}));
        // Pieces may finish out of order. With sizes 100, 100 and 40 and pieces 1 and 3 done,
        // piece 3 is shown with 140 - 200 = -60 bytes, which the clamp turns into 0.
        view_.setBar(Bar::Current, std::clamp<std::int64_t>(bytes - offsets[at], 0, sizes[at]), sizes[at]);
        view_.setBar(Bar::Overall, bytes, total);
        view_.progress({JoinPhase::Joining, n, count, bytes, total});
    };
    std::vector<std::thread> threads;
    // The hardware count may be 0 when it is unknown; the clamp makes that 1. No more threads
    // start than there are pieces.
    const auto threadCount =
        std::min<std::int64_t>(count, std::clamp(std::thread::hardware_concurrency(), 1u, MostThreads));
    for (std::int64_t k = 0; k < threadCount; ++k) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            // The threads already running can take all the pieces, so failing to start another is
            // no error.
            break;
        }
    }
    // With no thread at all the copying is done here, and the waiting loop then finds every piece
    // counted.
    if (threads.empty())
        work();
    {
        std::unique_lock lock(mutex);
        // -1 differs from any count, so the first pass shows a status even before a piece is done.
        std::int64_t shown = -1;
        while (piecesDone < count) {
            // The count goes up outside the lock, so a notification can be missed; the 50 ms limit
            // bounds the delay that causes.
            progressed.wait_for(lock, std::chrono::milliseconds(50));
            if (piecesDone != shown) {
                shown = piecesDone;
                // The view is called without the lock, so a slow display does not hold up the
                // workers.
                lock.unlock();
                show(shown, bytesDone);
                lock.lock();
            }
        }
    }
    // After this no worker writes to the output, the digests or the failures, which the code below
    // reads and changes.
    for (auto& thread : threads)
        thread.join();
    // In piece order: a failure of the machine is offered again, piece by piece.
    for (const auto& failure : failures)
        if (failure && failure->cancelled)
            throw Cancelled();
    std::vector<char> block(BlockSize);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        while (failures[i]) {
            if (failures[i]->cancelled)
                throw Cancelled();
            // Only the copy gets the name made fit for display; the exception thrown below keeps
            // the real path.
            RunError shown = failures[i]->error;
            shown.at(ShownName(shown.path()));
            // Nothing is asked when a retry cannot help or the view does not want questions; the
            // failure is then thrown at once.
            if (!failures[i]->retryable || !view_.asksRetry() ||
                platform_.dialogs().messageBox(errorText(shown, true), Buttons::RetryCancel, Icon::Exclamation) !=
                    Answer::Retry)
                throw failures[i]->error;
            // Copies the whole piece again to the same place and computes its digest afresh, which
            // the comparison below then uses.
            failures[i] = CopyPiece(platform_, path(i), sizes[i], temp.handle(), request.targetPath,
                                    offsets[i], verify, block, digests[i], request.cancel);
        }
        // Compared only once the piece has no failure left. A mismatch is not offered for retry
        // and ends the join without a published file.
        if (verify && digests[i] != set.digests[i])
            throw Described(err::DeviceIO,
                            Arg(Tr("JoinEngine", "its checksum does not match %1"), {ShownName(set.manifest)}),
                            path(i));
    }
    // Brings the display to the full count, as the loop above may have ended before showing the
    // last pieces.
    show(count, total);
    return Publish(platform_, temp, request, total, verify);
}

// For pieces that are not all reachable at once: request.locate may wait for each, so sizes are
// checked along the way and one thread copies in order.
JoinResult JoinEngine::joinInTurn(const PieceSet& set, const JoinRequest& request)
{
    checkTarget(set, request);
    const auto count = static_cast<std::int64_t>(set.pieces.size());
    const bool verify = !set.digests.empty();
    // Tested before the first piece is asked for, because the digests are looked up by index
    // further down.
    if (verify && set.digests.size() != set.pieces.size())
        throw Described(err::InputPastEnd, Tr("JoinEngine", "it does not list every piece"),
                        set.folder + set.manifest);
    const auto slash = request.targetPath.find_last_of('/');
    Temporary temp(platform_, view_,
                   slash == std::string::npos ? std::string() : request.targetPath.substr(0, slash + 1));
    std::vector<char> block(BlockSize);
    const auto cancelled = [&] { return request.cancel && request.cancel->load(); };
    // The overall bar counts what the plan says; without one, full pieces like the first.
    std::int64_t total = 0;
    std::int64_t done = 0;
    // Zero means not known yet; the first piece's length then becomes the common size.
    std::int64_t common = set.pieceSize.value_or(0);
    for (std::int64_t n = 1; n <= count; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        if (cancelled())
            throw Cancelled();
        const std::string path = request.locate(i);
        // Asked again because locate may have waited a long time, and the cancel may have come
        // meanwhile.
        if (cancelled())
            throw Cancelled();
        const std::int64_t length = PieceLength(platform_.paths(), path);
        if (common == 0)
            common = length;
        // Three pieces with a first of 100 and no recorded last size give an estimate of 300; if
        // the last then has 40, the real total is 240.
        if (total == 0)
            total = set.lastPieceSize ? common * (count - 1) + *set.lastPieceSize : common * count;
        // Compared before the copy, so a piece of the wrong size is not written to the output.
        SizeFault(path, length, n, count, common, set.lastPieceSize);
        view_.setStatus(
            Arg(Tr("JoinEngine", "Working on file %1 of %2."), {std::to_string(n), std::to_string(count)}));
        view_.setBar(Bar::Current, 0, length);
        // The larger of the two keeps the bar from passing its end when the estimate is too low.
        view_.setBar(Bar::Overall, done, std::max(total, done + length));
        view_.progress({JoinPhase::Joining, n, count, done, total});
        Sha256 digest;
        // Runs until the piece is copied or an exception leaves the loop. A retry uses the same
        // path and does not call locate again.
        for (;;) {
            auto failure = CopyPiece(platform_, path, length, temp.handle(), request.targetPath, done,
                                     verify, block, digest, request.cancel);
            if (!failure)
                break;
            if (failure->cancelled)
                throw Cancelled();
            RunError shown = failure->error;
            shown.at(ShownName(shown.path()));
            if (!failure->retryable || !view_.asksRetry() ||
                platform_.dialogs().messageBox(errorText(shown, true), Buttons::RetryCancel, Icon::Exclamation) !=
                    Answer::Retry)
                throw failure->error;
        }
        if (verify && digest != set.digests[i])
            throw Described(err::DeviceIO,
                            Arg(Tr("JoinEngine", "its checksum does not match %1"), {ShownName(set.manifest)}), path);
        // done is also the place of the next piece in the output, so it moves on only after this
        // piece is copied and verified.
        done += length;
        view_.setBar(Bar::Current, length, length);
        view_.setBar(Bar::Overall, done, std::max(total, done));
    }
    // Reports the bytes really written as the total, since the estimate may have been higher.
    view_.progress({JoinPhase::Joining, count, count, done, done});
    return Publish(platform_, temp, request, done, verify);
}

}  // namespace divaro
