#pragma once
// SHA-256 of the pieces, computed on worker threads while the copy goes on.
// The pieces are read back from the page cache just after they are closed, so the
// manifest vouches for what was written, not for what was meant to be.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PieceBytesSink.h"
#include "Sha256.h"
#include "platform/Files.h"

namespace divaro {

// The digest of a file that must hold exactly `size` bytes, read through files on a
// handle of its own. Throws RunError when it cannot be read or holds another number of bytes.
Sha256 Sha256OfFile(Files& files, const std::string& path, std::int64_t size);
// The same, handing every byte read to the sink as piece n's.
Sha256 Sha256OfPiece(Files& files, const std::string& path, std::int64_t size, std::int64_t n,
                     PieceBytesSink& sink);

using FileDigest = std::function<Sha256(const std::string& path, std::int64_t size)>;

class PieceHasher {
public:
    // threads 0: a few, as the machine has cores.
    explicit PieceHasher(FileDigest digest, unsigned threads = 0);
    ~PieceHasher();
    // Every piece's bytes also go to the sink, read by Sha256OfPiece through files (the
    // digest given above is then not used). Set before the first add.
    void feed(PieceBytesSink* sink, Files* files)
    {
        sink_ = sink;
        files_ = files;
    }
    PieceHasher(const PieceHasher&) = delete;
    PieceHasher& operator=(const PieceHasher&) = delete;

    // Queues piece n (1-based) for hashing.
    void add(std::int64_t n, std::string path, std::int64_t size);
    // Returns once every piece queued so far is hashed. Throws the RunError of the
    // lowest-numbered piece that failed; those pieces are hashed again by the next call.
    void wait();
    // The digests of pieces 1 to the highest added, valid after wait() returned.
    const std::vector<Sha256>& digests() const { return digests_; }

private:
    struct Job {
        std::int64_t n;
        std::string path;
        std::int64_t size;
        Sha256 digest{};
        std::exception_ptr failure;  // set when hashing failed
    };
    struct Failure {
        Job job;
        RunError error;
    };
    void work();
    // The next few jobs of the queue (at least one) into batch; the lock is held.
    void takeBatch(std::vector<Job>& batch);
    // Takes a batch, hashes it with the lock released, records it; the lock is held on entry and exit.
    void hashBatch(std::unique_lock<std::mutex>& lock, std::vector<Job>& batch);
    std::int64_t queuedBytes() const;  // the lock is held
    void hashAll(std::vector<Job>& batch);
    void record(std::vector<Job>& batch);  // digests and failures of a hashed batch; the lock is held

    FileDigest digest_;
    PieceBytesSink* sink_ = nullptr;
    Files* files_ = nullptr;
    unsigned threadCount_;  // at most
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> queue_;
    std::vector<Failure> failures_;  // not yet reported
    std::vector<Job> reported_;      // reported by the last wait, hashed again by the next
    std::vector<Sha256> digests_;
    std::int64_t busy_ = 0;         // threads hashing a batch
    std::int64_t sleeping_ = 0;     // threads waiting for work
    std::int64_t unannounced_ = 0;  // bytes queued since a thread was last woken or started
    std::size_t unannouncedJobs_ = 0;
    bool waiting_ = false;  // the caller waits for the queue to drain
    bool stopping_ = false;
};

}  // namespace divaro
