#pragma once
// SHA-256 of many small pieces on a thread of its own: the writer reads each piece
// back into a batch (through the descriptor that wrote it), and whole batches go to
// the hashing thread; the digests come back in piece order. Only a few batches are
// held at once, whatever the number of pieces.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Sha256.h"

namespace divaro {

class SmallPieceHasher {
public:
    // A batch goes to the thread once it holds batchPieces pieces or batchBytes bytes.
    explicit SmallPieceHasher(std::size_t batchBytes = 128 * 1024, std::size_t batches = 4,
                              std::size_t batchPieces = 128);
    ~SmallPieceHasher();
    SmallPieceHasher(const SmallPieceHasher&) = delete;
    SmallPieceHasher& operator=(const SmallPieceHasher&) = delete;

    // Room for the next piece's `length` bytes; nothing counts until add().
    char* reserve(std::size_t length);
    // The bytes read into the room given last are the next piece, whole.
    void add();
    // Hands each digest ready to next, in piece order; with `all`, first every piece
    // added so far is hashed. Where more batches wait than are held, waits for the
    // first. A piece whose hash failed throws RunError, and the next call tries again.
    void take(const std::function<void(const Sha256&)>& next, bool all = false);

private:
    struct Batch {
        std::vector<char> bytes;
        std::size_t used = 0;
        std::vector<std::size_t> lengths;
        std::vector<Sha256> digests;
        bool hashed = false;  // by the thread, or `failed`
        bool failed = false;  // the writer hashes it itself
    };

    void send();  // the filling batch to the thread
    void work();
    static bool hash(Batch& batch, Sha256Digest& digest);

    const std::size_t batchBytes_;
    const std::size_t batches_;
    const std::size_t batchPieces_;
    std::unique_ptr<Batch> filling_;
    std::size_t reserved_ = 0;
    std::vector<std::unique_ptr<Batch>> spare_;
    std::mutex mutex_;
    std::condition_variable sent_;
    std::condition_variable hashed_;
    std::deque<std::unique_ptr<Batch>> queue_;  // sent, in piece order, until taken
    std::size_t next_ = 0;                      // the first in queue_ not yet hashed
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace divaro
