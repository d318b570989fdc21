#include "ReadBackPass.h"

#include <algorithm>
#include <vector>

namespace divaro {

namespace {

// Pieces followed at once, and digests held for the manifest, at most.
constexpr std::int64_t MostLive = 64;
// With sets read side by side: several sets being read, one gathering, pieces being copied.
constexpr std::int64_t MostLiveInSets = 128;
constexpr std::size_t MostSlots = 4096;
// Small pieces ended before a thread is woken for them.
constexpr std::size_t WakePieces = 64;

}  // namespace

struct ReadBackPass::Piece {
    std::int64_t n = 0;
    std::int64_t length = 0;
    std::shared_ptr<HeldFile> file;
    std::shared_ptr<HeldFile> source;
    std::int64_t sourcePosition = 0;
    // Under the lock:
    std::int64_t written = 0;
    std::int64_t read = 0;
    bool ended = false;
    bool queued = false;
    bool sideBySide = false;  // read only once written whole, with others beside it
    bool busy = false;
    std::optional<RunError> failure;
    // Only by the one thread reading the piece:
    Sha256Digest digest;
    bool inPlace = false;  // hashed where the page cache holds it, without sinks
};

ReadBackPass::ReadBackPass(ReadBackSettings settings) : settings_(settings)
{
    // The copying threads and the caller keep cores of their own.
    if (const unsigned cores = std::thread::hardware_concurrency(); cores > 0)
        settings_.laneThreads = std::min(settings_.laneThreads, std::max(cores, 6u) - 4);
}

ReadBackPass::~ReadBackPass()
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

void ReadBackPass::addSink(PieceBytesSink& sink) { sinks_.push_back(&sink); }

void ReadBackPass::makeRoom()
{
    std::unique_lock lock(mutex_);
    resume();
    // Digests ready at the front are the caller's to take: only an unread front piece waits.
    // A failure is reported only where it keeps the room from freeing, else by wait().
    const std::int64_t most = set_ > 0 ? MostLiveInSets : MostLive;
    while (live_ >= most || (slots_.size() >= MostSlots && slots_.front().piece)) {
        report();
        if (!queue_.empty())
            readOne(lock, true);  // the caller reads beside the threads
        else
            progress_.wait(lock);
    }
}

void ReadBackPass::begin(std::int64_t n, std::shared_ptr<HeldFile> file, std::int64_t length,
                         std::shared_ptr<HeldFile> source, std::int64_t sourcePosition)
{
    std::unique_ptr<Piece> piece;
    {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            piece = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    if (!piece)
        piece = std::make_unique<Piece>();
    if (!piece->digest.start())
        throw RunError(err::DeviceIO);
    piece->n = n;
    piece->length = length;
    piece->file = std::move(file);
    piece->source = std::move(source);
    piece->sourcePosition = sourcePosition;
    piece->written = piece->read = 0;
    piece->ended = piece->queued = piece->busy = false;
    piece->sideBySide = !sinks_.empty() && settings_.lanes >= 2 && length <= settings_.laneMostBytes;
    if (piece->sideBySide && set_ == 0)  // the pieces of a split have one length, but for the last
        set_ = std::clamp<std::size_t>(
            static_cast<std::size_t>(settings_.laneSetBytes / std::max<std::int64_t>(length, 1)),
            std::max(settings_.leastLanes, 2u), settings_.lanes);
    piece->inPlace = sinks_.empty();
    piece->failure.reset();
    std::lock_guard lock(mutex_);
    if (slots_.empty())
        firstSlot_ = n;
    current_ = piece.get();
    slots_.push_back({std::move(piece), {}});
    ++live_;
}

void ReadBackPass::written(std::int64_t bytes) { written(*current_, bytes); }

void ReadBackPass::written(std::int64_t n, std::int64_t bytes)
{
    Piece* piece;
    {
        std::lock_guard lock(mutex_);
        piece = slotOf(n).piece.get();
    }
    written(*piece, bytes);
}

void ReadBackPass::written(Piece& piece, std::int64_t bytes)
{
    std::unique_lock lock(mutex_);
    piece.written = std::max(piece.written, bytes);  // a piece copied again repeats its bytes
    if (piece.sideBySide || piece.busy || piece.queued || piece.failure ||
        piece.written - piece.read < settings_.wakeBytes)
        return;  // a thread reading it sees the new end itself
    enqueue(piece);
    announce(lock);
}

void ReadBackPass::readHere(std::int64_t n, std::int64_t length,
                            const std::function<void(std::int64_t, char*, std::size_t)>& read)
{
    thread_local std::vector<char> bytes;
    thread_local Sha256Digest digest;
    // Read whole first, so a failed read hands the sinks nothing.
    bytes.resize(static_cast<std::size_t>(length));
    read(0, bytes.data(), bytes.size());
    if (!digest.start() || !digest.add(bytes.data(), bytes.size()))
        throw RunError(err::DeviceIO);
    Sha256 result{};
    if (!digest.finish(result))
        throw RunError(err::DeviceIO);
    for (PieceBytesSink* sink : sinks_) {
        sink->pieceBytes(n, 0, bytes.data(), bytes.size());
        sink->pieceDone(n, length);
    }
    std::lock_guard lock(mutex_);
    if (slots_.empty())
        firstSlot_ = n;
    slots_.push_back({nullptr, result});
}

void ReadBackPass::ended() { ended(*current_); }

void ReadBackPass::ended(std::int64_t n)
{
    Piece* piece;
    {
        std::lock_guard lock(mutex_);
        piece = slotOf(n).piece.get();
    }
    ended(*piece);
}

void ReadBackPass::ended(Piece& piece)
{
    std::unique_lock lock(mutex_);
    const std::int64_t unread = piece.length - piece.read;
    piece.written = piece.length;
    piece.ended = true;
    if (current_ == &piece)
        current_ = nullptr;
    if (piece.busy || piece.queued || piece.failure)
        return;
    enqueue(piece);
    if (piece.sideBySide) {
        if (waitingSideBySide() >= set_)
            announce(lock);  // a full set to read side by side
        return;
    }
    unannounced_ += unread;
    if (++unannouncedPieces_ < WakePieces && unannounced_ < settings_.wakeBytes)
        return;  // a thread still awake takes it, else the next wake or wait()
    announce(lock);
}

void ReadBackPass::enqueue(Piece& piece)
{
    piece.queued = true;
    queue_.push_back(&piece);
}

// Work was queued: a sleeping thread is woken, or one more started while there may be.
void ReadBackPass::announce(std::unique_lock<std::mutex>& lock)
{
    unannounced_ = 0;
    unannouncedPieces_ = 0;
    if (sleeping_ > 0) {
        lock.unlock();
        wake_.notify_one();
        return;
    }
    // Each thread more than kept up slows the copy (the page cache's locks), so more start
    // only when the pieces waiting show these fall behind (clones come faster than reads).
    const unsigned most =
        set_ > 0 ? std::max(settings_.behindThreads, settings_.laneThreads) : settings_.behindThreads;
    if (threads_.size() >= most || settings_.threads == 0 ||
        (threads_.size() >= settings_.threads && !behind()))
        return;
    try {
        threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // the caller reads what they leave
        settings_.behindThreads = settings_.laneThreads = static_cast<unsigned>(threads_.size());
    }
}

bool ReadBackPass::behind() const
{
    std::int64_t waiting = 0;
    std::size_t sets = 0;
    for (const Piece* piece : queue_) {
        if (fresh(*piece))
            ++sets;
        else
            waiting += piece->written - piece->read;
    }
    return waiting >= settings_.behindBytes || (set_ > 0 && sets >= 2 * set_);
}

bool ReadBackPass::fresh(const Piece& piece)
{
    return piece.sideBySide && piece.ended && piece.read == 0 && !piece.failure;
}

std::size_t ReadBackPass::waitingSideBySide() const
{
    return static_cast<std::size_t>(
        std::count_if(queue_.begin(), queue_.end(), [](const Piece* piece) { return fresh(*piece); }));
}

bool ReadBackPass::workable() const
{
    if (queue_.empty())
        return false;
    if (draining_)
        return true;
    const std::size_t sets = waitingSideBySide();
    return sets < queue_.size() || (set_ > 0 && sets >= set_);
}

void ReadBackPass::wait()
{
    std::unique_lock lock(mutex_);
    resume();
    unannounced_ = 0;
    unannouncedPieces_ = 0;
    // Pieces waiting for a full set to read side by side are read now, shared out.
    draining_ = true;
    struct Drained {
        bool& draining;
        ~Drained() { draining = false; }
    } drained{draining_};
    if (queue_.size() > 1 && sleeping_ > 0)
        wake_.notify_all();
    while (!queue_.empty())
        readOne(lock, true);
    progress_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
    report();
}

void ReadBackPass::take(const std::function<void(const Sha256&)>& next)
{
    std::vector<Sha256> ready;
    {
        std::lock_guard lock(mutex_);
        while (!slots_.empty() && !slots_.front().piece) {
            ready.push_back(slots_.front().digest);
            slots_.pop_front();
            ++firstSlot_;
        }
    }
    for (const Sha256& digest : ready)
        next(digest);
}

void ReadBackPass::resume()
{
    for (Piece* piece : halted_) {
        if (!piece->queued && !piece->busy)
            enqueue(*piece);
    }
    halted_.clear();
}

void ReadBackPass::report()
{
    if (failures_ == 0)
        return;
    Piece* first = nullptr;
    for (Slot& slot : slots_) {
        Piece* piece = slot.piece.get();
        if (!piece || !piece->failure)
            continue;
        if (!first)
            first = piece;
        halted_.push_back(piece);
    }
    const RunError error = *first->failure;
    for (Piece* piece : halted_)
        piece->failure.reset();
    failures_ = 0;
    throw error;
}

void ReadBackPass::readOne(std::unique_lock<std::mutex>& lock, bool drain)
{
    if (readSideBySide(lock, drain))
        return;
    // A piece waiting for a set goes alone only where the caller needs it read now.
    auto next = queue_.begin();
    if (!drain)
        next = std::find_if(queue_.begin(), queue_.end(), [](const Piece* piece) { return !fresh(*piece); });
    if (next == queue_.end())
        next = queue_.begin();
    Piece& piece = **next;
    queue_.erase(next);
    piece.queued = false;
    piece.busy = true;
    ++busy_;
    for (;;) {
        const std::int64_t from = piece.read;
        const std::int64_t to = piece.written;
        const bool whole = piece.ended && to == piece.length;
        lock.unlock();
        std::optional<RunError> failure;
        std::int64_t reached = from;
        Sha256 digest{};
        try {
            readRange(piece, from, to, reached);
            if (whole && !piece.digest.finish(digest))
                throw RunError(err::DeviceIO);
        } catch (const RunError& error) {
            failure = error;
        } catch (...) {
            failure = RunError(err::DeviceIO);
        }
        if (whole && !failure) {
            for (PieceBytesSink* sink : sinks_)
                sink->pieceDone(piece.n, piece.length);
        }
        lock.lock();
        const bool failed = failure.has_value();
        if (settle(piece, reached, whole, digest, std::move(failure)) || failed)
            break;
        if (piece.written == piece.read && !piece.ended)
            break;  // written() queues it again once more is written
    }
    piece.busy = false;
    --busy_;
    lock.unlock();
    progress_.notify_all();
    lock.lock();
}

bool ReadBackPass::settle(Piece& piece, std::int64_t reached, bool whole, const Sha256& digest,
                          std::optional<RunError> failure)
{
    piece.read = reached;
    if (failure) {
        piece.failure = std::move(failure);
        ++failures_;
        return false;
    }
    if (!whole)
        return false;
    Slot& slot = slotOf(piece.n);
    slot.digest = digest;
    piece.file.reset();
    piece.source.reset();
    spare_.push_back(std::move(slot.piece));
    --live_;
    return true;
}

bool ReadBackPass::readSideBySide(std::unique_lock<std::mutex>& lock, bool drain)
{
    if (set_ == 0)
        return false;
    const std::size_t waiting = waitingSideBySide();
    std::size_t share = set_;
    if (drain || draining_) {
        // A fair share of the waiting pieces for each reader, so the last ones end together.
        const std::size_t readers = threads_.size() + 1;
        share = std::clamp<std::size_t>((waiting + readers - 1) / readers, std::max(settings_.leastLanes, 2u),
                                        std::max<std::size_t>(set_, 2));
    }
    if (waiting < share)
        return false;
    std::vector<Piece*> batch;
    for (auto at = queue_.begin(); at != queue_.end() && batch.size() < share;) {
        if (fresh(**at)) {
            batch.push_back(*at);
            at = queue_.erase(at);
        } else {
            ++at;
        }
    }
    for (Piece* piece : batch) {
        piece->queued = false;
        piece->busy = true;
        ++busy_;
    }
    lock.unlock();

    struct Lane {
        Piece* piece;
        HeldFile* file;
        std::int64_t shift;
        char* buffer;
        std::int64_t reached = 0;
    };
    const std::size_t step = settings_.laneBytes;
    thread_local std::vector<char> space;
    space.resize(step * batch.size());
    std::vector<Lane> lanes;
    std::vector<PieceRange> ranges;
    std::vector<std::size_t> ranged;  // the lane of each range
    std::vector<std::optional<RunError>> failures(batch.size());
    const auto settleLane = [&](std::size_t i, bool whole, const Sha256& digest) {
        Piece& piece = *lanes[i].piece;
        lock.lock();
        settle(piece, lanes[i].reached, whole, digest, std::move(failures[i]));
        piece.busy = false;
        --busy_;
        lock.unlock();
        progress_.notify_all();
    };
    for (std::size_t i = 0; i < batch.size(); ++i) {
        Piece& piece = *batch[i];
        // A clone's bytes are the source's blocks: read there, where they are in the page cache.
        const bool fromSource = piece.source && piece.file->sharesExtents(1, piece.length);
        lanes.push_back({&piece, fromSource ? piece.source.get() : piece.file.get(),
                         fromSource ? piece.sourcePosition : 1, space.data() + i * step});
    }
    std::vector<bool> open(lanes.size(), true);
    for (std::size_t left = lanes.size(); left > 0;) {
        ranges.clear();
        ranged.clear();
        for (std::size_t i = 0; i < lanes.size(); ++i) {
            if (!open[i])
                continue;
            Lane& lane = lanes[i];
            Piece& piece = *lane.piece;
            const auto count =
                static_cast<std::size_t>(std::min<std::int64_t>(piece.length - lane.reached, step));
            try {
                if (stopping_)
                    throw RunError(err::DeviceIO);  // the pass is going away with its sinks
                if (lane.file->readAt(lane.reached + lane.shift, lane.buffer, count) != count)
                    throw RunError(err::InputPastEnd).at(lane.file->path());
                if (!piece.digest.add(lane.buffer, count))
                    throw RunError(err::DeviceIO);
                ranges.push_back({piece.n, lane.reached, lane.buffer, count});
                ranged.push_back(i);
                lane.reached += static_cast<std::int64_t>(count);
            } catch (const RunError& error) {
                failures[i] = error;
            } catch (...) {
                failures[i] = RunError(err::DeviceIO);
            }
        }
        try {
            for (PieceBytesSink* sink : sinks_)
                sink->piecesBytes(ranges.data(), ranges.size());
        } catch (const RunError& error) {
            for (const std::size_t i : ranged)
                failures[i] = error;
        } catch (...) {
            for (const std::size_t i : ranged)
                failures[i] = RunError(err::DeviceIO);
        }
        for (std::size_t i = 0; i < lanes.size(); ++i) {
            if (!open[i])
                continue;
            Piece& piece = *lanes[i].piece;
            const bool whole = !failures[i] && lanes[i].reached == piece.length;
            if (!whole && !failures[i])
                continue;
            Sha256 digest{};
            if (whole) {
                try {
                    if (!piece.digest.finish(digest))
                        throw RunError(err::DeviceIO);
                    for (PieceBytesSink* sink : sinks_)
                        sink->pieceDone(piece.n, piece.length);
                } catch (const RunError& error) {
                    failures[i] = error;
                } catch (...) {
                    failures[i] = RunError(err::DeviceIO);
                }
                if (failures[i]) {  // read again from the start
                    lanes[i].reached = 0;
                    if (!piece.digest.start())
                        failures[i] = RunError(err::DeviceIO);
                }
            }
            settleLane(i, whole && !failures[i], digest);
            open[i] = false;
            --left;
        }
    }
    lock.lock();
    return true;
}

std::int64_t ReadBackPass::readRange(Piece& piece, std::int64_t from, std::int64_t to, std::int64_t& reached)
{
    if (from >= to)
        return reached = from;
    thread_local std::vector<char> block;
    block.resize(settings_.blockBytes);
    // A clone's bytes are the source's blocks: read there, where they are in the page cache.
    const bool fromSource = piece.source && piece.file->sharesExtents(from + 1, to - from);
    HeldFile& file = fromSource ? *piece.source : *piece.file;
    const std::int64_t shift = fromSource ? piece.sourcePosition : 1;
    for (std::int64_t at = from; at < to;) {
        if (stopping_)
            throw RunError(err::DeviceIO);  // the pass is going away with its sinks
        if (const std::int64_t window = std::min<std::int64_t>(to - at, settings_.inPlaceBytes);
            piece.inPlace && window >= settings_.inPlaceLeast && hashInPlace(piece, file, at + shift, window)) {
            at = reached = at + window;
            continue;
        }
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(to - at, block.size()));
        if (file.readAt(at + shift, block.data(), count) != count)
            throw RunError(err::InputPastEnd).at(file.path());
        if (!piece.digest.add(block.data(), count))
            throw RunError(err::DeviceIO);
        reached = at + static_cast<std::int64_t>(count);
        for (PieceBytesSink* sink : sinks_)
            sink->pieceBytes(piece.n, at, block.data(), count);
        at = reached;
    }
    return reached;
}

// Hashed where the page cache holds the bytes, without copying them out, which saves
// about a third of what a read costs. Where that fails, the digest is as it was.
bool ReadBackPass::hashInPlace(Piece& piece, HeldFile& file, std::int64_t position, std::int64_t count)
{
    thread_local Sha256Digest before;
    if (!before.copyFrom(piece.digest))
        return false;
    struct Hashing {
        Sha256Digest& digest;
        bool added = true;
    } hashing{piece.digest};
    const auto add = [](void* context, const char* bytes, std::size_t size) {
        auto& into = *static_cast<Hashing*>(context);
        into.added = into.digest.add(bytes, size) && into.added;
    };
    if (file.useInPlace(position, static_cast<std::size_t>(count), add, &hashing) && hashing.added)
        return true;
    piece.digest.copyFrom(before);
    piece.inPlace = false;  // read from here on
    return false;
}

void ReadBackPass::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!workable() && !stopping_) {
            ++sleeping_;
            wake_.wait(lock, [this] { return stopping_ || workable(); });
            --sleeping_;
        }
        if (stopping_)
            return;
        readOne(lock, draining_);
    }
}

}  // namespace divaro
