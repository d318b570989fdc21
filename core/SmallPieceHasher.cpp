/*
 * Collects small pieces into batches and hashes whole batches on a second thread. The writer calls
 * reserve, fills the room, calls add, and fetches digests with take; send moves a batch into
 * queue_, where work hashes it. The mutex guards queue_, next_, stopping_ and the flags of queued
 * batches, while filling_, spare_ and reserved_ are used on the writer's side alone.
 */
#include "SmallPieceHasher.h"

#include <algorithm>
#include <system_error>

#include "platform/RunError.h"

namespace divaro {

SmallPieceHasher::SmallPieceHasher(std::size_t batchBytes, std::size_t batches, std::size_t batchPieces)
    : batchBytes_(batchBytes), batches_(std::max<std::size_t>(batches, 1)), batchPieces_(std::max<std::size_t>(batchPieces, 1))
{
}

// A batch being hashed is finished first; those behind it are dropped, since work tests stopping_
// before it takes another.
SmallPieceHasher::~SmallPieceHasher()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    sent_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

char* SmallPieceHasher::reserve(std::size_t length)
{
    if (filling_ && (filling_->used + length > filling_->bytes.size() || filling_->lengths.size() >= batchPieces_))
        send();
    if (!filling_) {
        if (spare_.empty()) {
            filling_ = std::make_unique<Batch>();
        } else {
            filling_ = std::move(spare_.back());
            spare_.pop_back();
        }
        filling_->bytes.resize(std::max(batchBytes_, length));
    }
    reserved_ = length;
    return filling_->bytes.data() + filling_->used;
}

void SmallPieceHasher::add()
{
    filling_->used += reserved_;
    filling_->lengths.push_back(reserved_);
    reserved_ = 0;
}

void SmallPieceHasher::send()
{
    if (!filling_ || filling_->lengths.empty())
        return;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            // no thread: each batch is marked for the writer to hash
        }
    }
    std::unique_ptr<Batch> batch = std::move(filling_);
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) {
            // Marked hashed so that take does not wait for it, and failed so that take hashes it.
            // next_ steps past it, so a thread started by a later send begins with the first batch
            // left to it.
            batch->hashed = batch->failed = true;
            ++next_;
        }
        queue_.push_back(std::move(batch));
    }
    sent_.notify_one();
}

bool SmallPieceHasher::hash(Batch& batch, Sha256Digest& digest)
{
    batch.digests.resize(batch.lengths.size());
    const char* at = batch.bytes.data();
    for (std::size_t i = 0; i < batch.lengths.size(); ++i) {
        if (!digest.start() || !digest.add(at, batch.lengths[i]) || !digest.finish(batch.digests[i]))
            return false;
        at += batch.lengths[i];
    }
    return true;
}

void SmallPieceHasher::work()
{
    Sha256Digest digest;
    std::unique_lock lock(mutex_);
    for (;;) {
        sent_.wait(lock, [&] { return stopping_ || next_ < queue_.size(); });
        if (stopping_)
            return;
        Batch& batch = *queue_[next_];
        // Hashing runs unlocked so that the writer can go on queuing. The reference stays good:
        // the queue holds pointers, and take removes a batch only once it is marked hashed.
        lock.unlock();
        const bool done = hash(batch, digest);
        lock.lock();
        batch.hashed = true;
        batch.failed = !done;
        ++next_;
        hashed_.notify_all();
    }
}

void SmallPieceHasher::take(const std::function<void(const Sha256&)>& next, bool all)
{
    if (all)
        send();
    for (;;) {
        std::unique_ptr<Batch> batch;
        {
            std::unique_lock lock(mutex_);
            if (queue_.empty())
                return;
            // This wait bounds the queue: with the default of four batches waiting, the writer
            // pauses until the first is hashed.
            if (all || queue_.size() >= batches_)
                hashed_.wait(lock, [&] { return queue_.front()->hashed; });
            if (!queue_.front()->hashed)
                return;
            if (queue_.front()->failed) {
                Sha256Digest digest;  // once more, here, where a failure is reported
                // Throwing before the batch is popped leaves it first in the queue, still marked
                // failed, for the next call.
                if (!hash(*queue_.front(), digest))
                    throw RunError(err::DeviceIO);
                queue_.front()->failed = false;
            }
            batch = std::move(queue_.front());
            queue_.pop_front();
            // next_ counts from the front, so it shifts with the queue: 2 becomes 1 and still
            // means the same batch.
            --next_;
        }
        for (const Sha256& digest : batch->digests)
            next(digest);
        batch->used = 0;
        batch->lengths.clear();
        batch->digests.clear();
        batch->hashed = false;
        spare_.push_back(std::move(batch));
    }
}

}  // namespace divaro
