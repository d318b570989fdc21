/*
 * Joins the pieces of a set into one file that takes the target's name only when everything has
 * succeeded. JoinPieces() first refuses an unsuitable target, lets the recovery data repair
 * pieces, and checks every length and the number of checksums. Then up to four threads copy pieces
 * into a TempFile, each piece at an offset worked out beforehand, while the calling thread reports
 * progress. After the threads have ended, failures and checksums are examined in piece order, and
 * the rename comes last. An exception before that leaves the target alone, and TempFile's
 * destructor tries to delete the partial file.
 */
#include "PieceJoiner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include "OutputNaming.h"
#include "recovery/SetRepair.h"
#include "platform/Platform.h"

namespace divaro {

namespace {

// Each worker has a block of its own, so four workers use 1 MiB for blocks.
constexpr std::size_t BlockSize = 256 * 1024;
constexpr unsigned MostThreads = 4;

// The joined file while it is written: a new name beside the target, removed
// unless kept.
class TempFile {
public:
    // pending is kept by reference and called again in the destructor, so it must outlive this
    // object. It may be empty.
    TempFile(Platform& platform, const std::string& targetPath, const std::function<void(const std::string&)>& pending)
        : files_(platform.files()), paths_(platform.paths()), pending_(pending), handle_(files_.freeHandle())
    {
        const auto slash = targetPath.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "" : targetPath.substr(0, slash + 1);
        static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device seed;
        std::mt19937 random(seed());
        // The bounds are inclusive: sizeof counts 62 characters and the terminating zero, so the
        // last index is 63 - 2 = 61.
        std::uniform_int_distribution<std::size_t> pick(0, sizeof Letters - 2);
        for (int tries = 0; tries < 100; ++tries) {
            std::string name = folder + ".divaro-join-";
            for (int k = 0; k < 6; ++k)
                name += Letters[pick(random)];
            // The name is reported through pending only once the file exists, so the receiver is
            // not told of a name that was merely tried.
            if (files_.createNew(handle_, name)) {
                path_ = name;
                if (pending_)
                    pending_(path_);
                return;
            }
        }
        throw RunError(err::PathFileAccess).at(folder.empty() ? "./" : folder);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    // Closes before deleting, and swallows a RunError from the deletion because a destructor must
    // not throw. pending gets an empty name whether the file was kept or not, which ends the
    // earlier report.
    ~TempFile()
    {
        files_.close(handle_);
        if (!kept_) {
            try {
                paths_.deleteFile(path_);
            } catch (const RunError&) {
            }
        }
        if (pending_)
            pending_("");
    }
    int handle() const { return handle_; }
    const std::string& path() const { return path_; }
    // To be called after the rename: from then on the temporary name no longer belongs to this
    // object and must not be deleted.
    void keep() { kept_ = true; }

private:
    Files& files_;
    Paths& paths_;
    const std::function<void(const std::string&)>& pending_;
    int handle_;
    std::string path_;
    bool kept_ = false;
};

// Reads the piece once, block by block, writes each block at `at` onwards in the
// output and, with `hash`, hashes the same bytes; returns their digest.
Sha256 CopyPiece(Files& files, const std::string& piece, std::int64_t size, int out, std::int64_t at, bool hash,
                 std::vector<char>& block)
{
    const int in = files.freeHandle();
    files.openForReading(in, piece);
    const struct Closed {
        Files& files;
        int handle;
        ~Closed() { files.close(handle); }
    } closed{files, in};
    Sha256Digest context;
    if (hash && !context.start())
        throw RunError(err::DeviceIO).at(piece);
    for (std::int64_t from = 0; from < size;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(size - from, block.size()));
        try {
            files.readAt(in, from + 1, block.data(), want);
        } catch (RunError& failed) {
            // Only an error without a path gets the piece's name; one that already names a file
            // keeps it.
            if (failed.path().empty())
                failed.at(piece);  // it became shorter while it was joined
            throw;
        }
        if (hash && !context.add(block.data(), want))
            throw RunError(err::DeviceIO).at(piece);
        // Positions count from 1: for a piece at offset 1000 the first block goes to position
        // 1001. The workers share this handle, and their ranges do not overlap because the offsets
        // are sums of the lengths before.
        files.writeAt(out, at + from + 1, block.data(), want);
        from += static_cast<std::int64_t>(want);
    }
    Sha256 digest{};
    if (hash && !context.finish(digest))
        throw RunError(err::DeviceIO).at(piece);
    return digest;
}

// The length of a piece that must be a regular file.
std::int64_t PieceLength(Paths& paths, const std::string& path)
{
    try {
        if (paths.fileKind(path) == FileKind::Regular)
            return paths.fileLength(path);
        // Called for its exception, which tells more than the general error below. That one is for
        // something that has a length but is not a regular file.
        paths.fileLength(path);  // the reason there is none
        throw RunError(err::PathFileAccess);
    } catch (RunError& failed) {
        if (failed.path().empty())
            failed.at(path);
        throw;
    }
}

}  // namespace

JoinResult JoinPieces(Platform& platform, const JoinRequest& request)
{
    Files& files = platform.files();
    Paths& paths = platform.paths();
    const PieceSet& set = request.set;
    const auto count = static_cast<std::int64_t>(set.pieces.size());
    // Comes before the test of replace, so a folder is refused even when replacing is allowed.
    if (paths.fileKind(request.targetPath) == FileKind::Folder)
        throw Refused(request.targetPath + " is a folder");
    if (!request.replace && paths.exists(request.targetPath))
        throw Refused(request.targetPath +
                          " already exists and was left as it is; give --force to replace it");

    JoinResult result;
    // Must come before the lengths are read, since a repair can bring back or change pieces.
    const recovery::SetRepair repair = recovery::RepairPieces(files, paths, set.folder, set.base);
    result.rebuilt = repair.rebuilt;
    result.damagedRecoveryParts = repair.damagedPackets;

    // Every piece there, with its size.
    std::vector<std::int64_t> sizes;
    sizes.reserve(set.pieces.size());
    for (const std::string& name : set.pieces) {
        sizes.push_back(PieceLength(paths, set.folder + name));
    }
    for (std::int64_t n = 1; n <= count; ++n) {
        const std::int64_t size = sizes[static_cast<std::size_t>(n - 1)];
        std::int64_t want = size;
        bool ok = true;
        // With both sizes known, each piece must match exactly. Otherwise the first piece sets the
        // size and the last may be shorter but not empty: 1000, 1000, 400 passes, while 1000, 900,
        // 400 fails at the second piece.
        if (set.pieceSize && set.lastPieceSize && count > 0) {
            want = n == count ? *set.lastPieceSize : *set.pieceSize;
            ok = size == want;
        } else if (n < count) {
            want = sizes.front();
            ok = size == want;
        } else {
            want = sizes.front();
            ok = size >= 1 && size <= want;
        }
        if (!ok) {
            const std::string path = set.folder + set.pieces[static_cast<std::size_t>(n - 1)];
            const int number = size < want ? err::InputPastEnd : err::BadRecordLength;
            throw RunError(number, errorDescription(number) + ": " + std::to_string(size) + " bytes, not " +
                                       std::to_string(want))
                .at(path);
        }
    }

    // No digests means joining without verification. A list of another length is refused, because
    // digests are matched to pieces by index.
    const bool verify = !set.digests.empty();
    if (verify && set.digests.size() != set.pieces.size())
        throw RunError(err::InputPastEnd, "Input past end of file: it does not list every piece")
            .at(set.folder + set.manifest);

    // Created after the checks above, so a set that fails them leaves no temporary file behind.
    TempFile temp(platform, request.targetPath, request.pending);
    std::vector<std::int64_t> offsets(sizes.size());
    std::int64_t total = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // Each offset is the sum of the lengths before it: 1000, 1000, 400 gives offsets 0, 1000,
        // 2000 and a total of 2400.
        offsets[i] = total;
        total += sizes[i];
    }

    // Worker threads take the pieces in turn; each reads its piece once, hashes
    // what it read and writes that very block at the piece's place in the output.
    std::vector<Sha256> digests(sizes.size());
    // A worker writes only the digest and failure slots of the piece it took, so the two vectors
    // need no lock; they are read after the threads are joined.
    std::vector<std::exception_ptr> failures(sizes.size());
    std::atomic<std::int64_t> next{0};
    std::atomic<std::int64_t> piecesDone{0};
    std::atomic<std::int64_t> bytesDone{0};
    std::mutex mutex;
    std::condition_variable progressed;
    const auto work = [&] {
        std::vector<char> block(BlockSize);
        for (;;) {
            // The atomic increment gives each index to one worker only.
            const std::int64_t i = next++;
            if (i >= count)
                return;
            const auto at = static_cast<std::size_t>(i);
            try {
                digests[at] = CopyPiece(files, set.folder + set.pieces[at], sizes[at], temp.handle(), offsets[at],
                                        verify, block);
            } catch (...) {
                // An exception leaving a thread would end the program, so it is stored and
                // rethrown later by the calling thread. The other pieces are still copied.
                failures[at] = std::current_exception();
            }
            // Failed pieces are counted too; otherwise the waiting loop below would never reach
            // count.
            bytesDone += sizes[at];
            ++piecesDone;
            // Locking after the count is raised keeps the wake-up from falling between the
            // waiter's test and its wait.
            std::lock_guard lock(mutex);
            progressed.notify_one();
        }
    };
    std::vector<std::thread> threads;
    // hardware_concurrency() may return 0 when unknown, hence the lower bound of 1. There are
    // never more threads than pieces.
    const auto threadCount =
        std::min<std::int64_t>(count, std::clamp(std::thread::hardware_concurrency(), 1u, MostThreads));
    for (std::int64_t k = 0; k < threadCount; ++k) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            // The threads already started take all the pieces between them; if not even one
            // started, the calling thread does the work itself below.
            break;
        }
    }
    if (threads.empty())
        work();
    {
        std::unique_lock lock(mutex);
        std::int64_t shown = -1;
        while (piecesDone < count) {
            progressed.wait_for(lock, std::chrono::milliseconds(50));
            if (request.progress && piecesDone != shown) {
                // Progress is reported only when the number of finished pieces has changed. It
                // shows the piece after those, capped at count: with 2 of 5 done it says 3.
                shown = piecesDone;
                request.progress(std::min(shown + 1, count), count, bytesDone, total);
            }
        }
    }
    for (auto& thread : threads)
        thread.join();
    // Going in piece order makes the reported error that of the lowest failing piece, whichever
    // thread met its failure first.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (failures[i])
            std::rethrow_exception(failures[i]);
        if (verify && digests[i] != set.digests[i])
            throw RunError(err::DeviceIO, "Device I/O error: its checksum does not match " + set.manifest)
                .at(set.folder + set.pieces[i]);
    }
    if (request.progress)
        request.progress(count, count, total, total);
    files.close(temp.handle());
    // Tests for the target a second time: without replace, a file that turned up during the
    // copying is not overwritten. The exception then lets TempFile remove the joined file.
    if (!paths.rename(temp.path(), request.targetPath, request.replace))
        throw Refused(request.targetPath + " appeared meanwhile and was left as it is; give --force to replace it");
    temp.keep();
    result.bytes = total;
    result.verified = verify;
    return result;
}

}  // namespace divaro
