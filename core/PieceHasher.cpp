#include "PieceHasher.h"

#include <algorithm>
#include <memory>
#include <system_error>

namespace divaro {

namespace {

constexpr std::size_t BlockSize = 256 * 1024;
constexpr unsigned MostThreads = 4;
// A thread is woken (or started) once this much has been queued since the last one was.
constexpr std::int64_t WakeBytes = 1024 * 1024;
constexpr std::size_t WakeJobs = 64;
// What a thread takes from the queue under one lock.
constexpr std::int64_t BatchBytes = 1024 * 1024;
constexpr std::size_t BatchJobs = 64;
// Two threads keep up with the copy here; each more one slows the writer (the page lists' locks
// and the memory they share), so more start only once the pieces waiting show these fall behind.
constexpr std::size_t KeptUpThreads = 2;
constexpr std::int64_t BehindBytes = 8 * 1024 * 1024;
constexpr std::size_t BehindJobs = 8 * WakeJobs;

// What one thread hashes with, made on its first piece and kept for the next ones.
struct HashState {
    std::unique_ptr<unsigned char[]> block = std::make_unique_for_overwrite<unsigned char[]>(BlockSize);
    Sha256Digest digest;
};

RunError FromException(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RunError& error) {
        return error;
    } catch (...) {
        return RunError(err::DeviceIO);
    }
}

}  // namespace

namespace {

Sha256 DigestOfFile(Files& files, const std::string& path, std::int64_t size, std::int64_t n, PieceBytesSink* sink)
{
    thread_local HashState state;
    const int handle = files.freeHandle();
    files.openForReading(handle, path);
    const struct Closed {
        Files& files;
        int handle;
        ~Closed() { files.close(handle); }
    } closed{files, handle};
    if (files.openFileState(handle).length != size)
        throw RunError(err::InputPastEnd);
    if (!state.digest.start())
        throw RunError(err::DeviceIO);
    for (std::int64_t done = 0; done < size;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(BlockSize, size - done));
        files.readAt(handle, done + 1, reinterpret_cast<char*>(state.block.get()), want);
        if (!state.digest.add(state.block.get(), want))
            throw RunError(err::DeviceIO);
        if (sink)
            sink->pieceBytes(n, done, reinterpret_cast<const char*>(state.block.get()), want);
        done += static_cast<std::int64_t>(want);
    }
    Sha256 digest{};
    if (!state.digest.finish(digest))
        throw RunError(err::DeviceIO);
    if (sink)
        sink->pieceDone(n, size);
    return digest;
}

}  // namespace

Sha256 Sha256OfFile(Files& files, const std::string& path, std::int64_t size)
{
    return DigestOfFile(files, path, size, 0, nullptr);
}

Sha256 Sha256OfPiece(Files& files, const std::string& path, std::int64_t size, std::int64_t n,
                     PieceBytesSink& sink)
{
    return DigestOfFile(files, path, size, n, &sink);
}

PieceHasher::PieceHasher(FileDigest digest, unsigned threads)
    : digest_(std::move(digest)),
      threadCount_(threads ? threads : std::clamp(std::thread::hardware_concurrency(), 1u, MostThreads))
{
}

PieceHasher::~PieceHasher()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (auto& thread : threads_)
        thread.join();
}

void PieceHasher::add(std::int64_t n, std::string path, std::int64_t size)
{
    std::unique_lock lock(mutex_);
    if (static_cast<std::int64_t>(digests_.size()) < n)
        digests_.resize(static_cast<std::size_t>(n));
    queue_.push_back({n, std::move(path), size, {}, nullptr});
    unannounced_ += size;
    ++unannouncedJobs_;
    if (unannounced_ < WakeBytes && unannouncedJobs_ < WakeJobs)
        return;  // a thread still awake takes it; else the next wake or wait() does
    unannounced_ = 0;
    unannouncedJobs_ = 0;
    if (sleeping_ > 0) {
        lock.unlock();
        wake_.notify_one();
        return;
    }
    // Every thread is busy: one more while there may be, and only as needed.
    if (threads_.size() >= threadCount_)
        return;
    if (threads_.size() >= KeptUpThreads && queue_.size() < BehindJobs && queuedBytes() < BehindBytes)
        return;
    try {
        threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        threadCount_ = static_cast<unsigned>(threads_.size());  // wait() hashes what they leave
    }
}

std::int64_t PieceHasher::queuedBytes() const
{
    std::int64_t bytes = 0;
    for (const Job& job : queue_)
        bytes += job.size;
    return bytes;
}

void PieceHasher::wait()
{
    std::unique_lock lock(mutex_);
    // The pieces whose failure was reported last time are hashed again (a Retry).
    for (auto& job : reported_) {
        job.failure = nullptr;
        queue_.push_back(std::move(job));
    }
    reported_.clear();
    unannounced_ = 0;
    unannouncedJobs_ = 0;
    if (queue_.size() > 1 && sleeping_ > 0)
        wake_.notify_all();
    // The caller hashes beside the threads (and alone when none could be started).
    waiting_ = true;
    std::vector<Job> batch;
    while (!queue_.empty())
        hashBatch(lock, batch);
    idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
    waiting_ = false;
    if (failures_.empty())
        return;
    const auto first = std::min_element(failures_.begin(), failures_.end(),
                                        [](const Failure& a, const Failure& b) { return a.job.n < b.job.n; });
    const RunError error = first->error;
    for (auto& failure : failures_)
        reported_.push_back(std::move(failure.job));
    failures_.clear();
    throw error;
}

void PieceHasher::takeBatch(std::vector<Job>& batch)
{
    batch.clear();
    std::int64_t bytes = 0;
    while (!queue_.empty() && batch.size() < BatchJobs &&
           (batch.empty() || bytes + queue_.front().size <= BatchBytes)) {
        bytes += queue_.front().size;
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
    }
}

void PieceHasher::hashBatch(std::unique_lock<std::mutex>& lock, std::vector<Job>& batch)
{
    takeBatch(batch);
    ++busy_;
    lock.unlock();
    hashAll(batch);
    lock.lock();
    record(batch);
    --busy_;
}

void PieceHasher::hashAll(std::vector<Job>& batch)
{
    for (Job& job : batch) {
        try {
            job.digest = sink_ ? Sha256OfPiece(*files_, job.path, job.size, job.n, *sink_) : digest_(job.path, job.size);
        } catch (...) {
            job.failure = std::current_exception();
        }
    }
}

void PieceHasher::record(std::vector<Job>& batch)
{
    for (Job& job : batch) {
        if (job.failure) {
            RunError error = FromException(job.failure);
            failures_.push_back({std::move(job), std::move(error)});
        } else {
            digests_[static_cast<std::size_t>(job.n - 1)] = job.digest;
        }
    }
    batch.clear();
}

void PieceHasher::work()
{
    std::vector<Job> batch;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty() && !stopping_) {
            ++sleeping_;
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --sleeping_;
        }
        if (stopping_)
            return;
        hashBatch(lock, batch);
        if (waiting_ && queue_.empty() && busy_ == 0) {
            lock.unlock();
            idle_.notify_all();
            lock.lock();
        }
    }
}

}  // namespace divaro
