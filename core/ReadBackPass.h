#pragma once
// The one read of every piece while it is written: each written range is read back
// through the descriptor that wrote it (from the page cache, just after the copy),
// or, where the piece shares the source's extents (a clone), from the source range
// it shares; without sinks, ranges are hashed in place, through a mapping, where that
// costs less than copying them out. Every byte read feeds the piece's SHA-256 and every registered
// PieceBytesSink; the digests come out in piece order, so nothing holds all of them.
// With sinks, pieces up to a few MiB wait until they are written whole and a set of
// them has gathered, then are read side by side, a range of each at a time, so a
// sink hashes the set at once (MD5 in vector lanes).

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "PieceBytesSink.h"
#include "Sha256.h"
#include "platform/HeldFile.h"
#include "platform/RunError.h"

namespace divaro {

struct ReadBackSettings {
    unsigned threads = 2;                  // kept up with the copy; 0: the caller reads alone
    unsigned behindThreads = 4;            // at most, once this much waits to be read:
    std::int64_t behindBytes = 8 * 1024 * 1024;
    std::size_t blockBytes = 128 * 1024;   // one read (64-128 KiB cost the least CPU here)
    std::int64_t wakeBytes = 1024 * 1024;  // written and not yet read before a thread is woken
    // Without sinks, ranges of at least inPlaceLeast are hashed in place, this much at a time.
    std::int64_t inPlaceBytes = 4 * 1024 * 1024;
    std::int64_t inPlaceLeast = 256 * 1024;
    // With sinks: pieces written whole and waiting are read side by side, so many at a
    // time, each one range a time, so sinks may hash them at once (MD5 in vector lanes).
    unsigned lanes = 16;
    unsigned leastLanes = 4;                       // at the end, fewer go one by one
    std::size_t laneBytes = 64 * 1024;             // one read of each
    std::int64_t laneMostBytes = 8 * 1024 * 1024;  // longer pieces are read while written
    std::int64_t laneSetBytes = 6 * 1024 * 1024;   // a set at most (its reading is the last wait)
    unsigned laneThreads = 10;                     // at most, reading sets (fewer on few cores)
};

class ReadBackPass {
public:
    explicit ReadBackPass(ReadBackSettings settings = {});
    ~ReadBackPass();
    ReadBackPass(const ReadBackPass&) = delete;
    ReadBackPass& operator=(const ReadBackPass&) = delete;

    // Fed every byte of every piece from now on.
    void addSink(PieceBytesSink& sink);

    // Returns once one more piece may begin (only so many are followed at once). Where
    // it would wait and a read failed, throws the RunError of the lowest-numbered piece
    // whose read failed; such pieces go on from the failed read at the next call of
    // makeRoom or wait.
    void makeRoom();
    // Piece n (1, 2, … in turn) of `length` bytes is being written through `piece`.
    // Where `source` is given, the piece's first byte is the source's byte at
    // sourcePosition, and ranges the piece shares with it are read from the source.
    void begin(std::int64_t n, std::shared_ptr<HeldFile> piece, std::int64_t length,
               std::shared_ptr<HeldFile> source = nullptr, std::int64_t sourcePosition = 0);
    // The first `bytes` bytes of the piece begun last are written.
    void written(std::int64_t bytes);
    // The piece begun last is written whole.
    void ended();
    // The same for piece n, begun and not yet ended: pieces may be written side by
    // side, each from a thread of its own.
    void written(std::int64_t n, std::int64_t bytes);
    void ended(std::int64_t n);
    // A small piece n (1, 2, … in turn, instead of begin … ended) read on the calling
    // thread, all `length` bytes in one call of `read` (offset, buffer, count); a failure
    // throws RunError and nothing of the piece counts (the call may be made again).
    void readHere(std::int64_t n, std::int64_t length,
                  const std::function<void(std::int64_t offset, char* buffer, std::size_t count)>& read);
    // Returns once every piece ended so far is read; throws as makeRoom does.
    void wait();
    // Hands each digest not taken yet to next, in piece order, as far as they are ready.
    void take(const std::function<void(const Sha256&)>& next);

private:
    struct Piece;
    struct Slot {
        std::unique_ptr<Piece> piece;  // null once hashed
        Sha256 digest{};
    };

    void work();
    void announce(std::unique_lock<std::mutex>& lock);
    bool behind() const;  // the lock is held
    void enqueue(Piece& piece);
    void written(Piece& piece, std::int64_t bytes);
    void ended(Piece& piece);
    // Reads the queue's first piece as far as it is written; the lock is held on entry and exit.
    // `drain`: the caller needs pieces read now, a set of them or not.
    void readOne(std::unique_lock<std::mutex>& lock, bool drain);
    static bool fresh(const Piece& piece);  // waiting to be read side by side
    std::size_t waitingSideBySide() const;  // the lock is held
    bool workable() const;                  // work for a thread; the lock is held
    std::int64_t readRange(Piece& piece, std::int64_t from, std::int64_t to, std::int64_t& reached);
    bool hashInPlace(Piece& piece, HeldFile& file, std::int64_t position, std::int64_t count);
    // Reads waiting pieces written whole side by side, where there are enough of them;
    // the lock is held on entry and exit. False where it read nothing.
    bool readSideBySide(std::unique_lock<std::mutex>& lock, bool drain);
    // The end of a piece's reading by readOne or readSideBySide; the lock is held.
    // Returns whether the piece is read whole.
    bool settle(Piece& piece, std::int64_t reached, bool whole, const Sha256& digest,
                std::optional<RunError> failure);
    Slot& slotOf(std::int64_t n) { return slots_[static_cast<std::size_t>(n - firstSlot_)]; }
    // Lets pieces whose failure was reported go on; the lock is held.
    void resume();
    // Throws the lowest failure, if any; the lock is held.
    void report();

    ReadBackSettings settings_;
    std::vector<PieceBytesSink*> sinks_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable progress_;
    std::deque<Piece*> queue_;
    std::deque<Slot> slots_;          // pieces firstSlot_, firstSlot_ + 1, … not yet taken
    std::int64_t firstSlot_ = 1;
    std::vector<std::unique_ptr<Piece>> spare_;
    std::vector<Piece*> halted_;      // failure reported, to go on at the next call
    Piece* current_ = nullptr;
    std::int64_t live_ = 0;           // begun, not yet read whole
    std::int64_t failures_ = 0;       // pieces with a failure not yet reported
    std::int64_t busy_ = 0;
    std::int64_t sleeping_ = 0;
    std::int64_t unannounced_ = 0;
    std::size_t unannouncedPieces_ = 0;
    bool draining_ = false;  // wait() reads everything there is
    std::size_t set_ = 0;    // pieces read side by side; 0: none are
    std::atomic<bool> stopping_{false};
};

}  // namespace divaro
