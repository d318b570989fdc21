#include "PieceHasher.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

namespace divaro {

namespace {

constexpr std::size_t BlockSize = 256 * 1024;
constexpr unsigned MostThreads = 4;

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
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

Sha256 Sha256OfFile(const std::string& path, std::int64_t size)
{
    Fd in{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        throw errorFromErrno(errno, path);
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw RunError(err::DeviceIO);
    std::vector<unsigned char> block(BlockSize);
    std::int64_t done = 0;
    for (;;) {
        // One byte more than planned is read, so a longer file is noticed.
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(BlockSize, size - done + 1));
        const ssize_t got = ::pread(in.fd, block.data(), want, static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw errorFromErrno(errno, path);
        }
        if (got == 0)
            break;
        done += got;
        if (done > size)
            break;
        EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(got));
    }
    if (done != size)
        throw RunError(err::InputPastEnd);
    Sha256 digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size())
        throw RunError(err::DeviceIO);
    return digest;
}

std::string HexDigest(const Sha256& digest)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (const unsigned char byte : digest) {
        hex += Digits[byte >> 4];
        hex += Digits[byte & 15];
    }
    return hex;
}

std::optional<Sha256> ParseHexDigest(const std::string& hex)
{
    if (hex.size() != 64)
        return std::nullopt;
    const auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    Sha256 digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = value(hex[2 * i]);
        const int low = value(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        digest[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return digest;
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
    {
        std::lock_guard lock(mutex_);
        if (static_cast<std::int64_t>(digests_.size()) < n)
            digests_.resize(static_cast<std::size_t>(n));
        queue_.push_back({n, std::move(path), size});
        // Threads start with the first pieces, one more for each piece waiting.
        const auto idleThreads = static_cast<std::int64_t>(threads_.size()) - busy_;
        if (threads_.size() < threadCount_ && static_cast<std::int64_t>(queue_.size()) > idleThreads)
            startThread();
    }
    wake_.notify_one();
}

void PieceHasher::wait()
{
    std::unique_lock lock(mutex_);
    // The pieces whose failure was reported last time are hashed again (a Retry).
    if (!reported_.empty()) {
        for (auto& job : reported_)
            queue_.push_back(std::move(job));
        reported_.clear();
        while (threads_.size() < std::min<std::size_t>(threadCount_, queue_.size()) && startThread()) {
        }
        wake_.notify_all();
    }
    // Without a thread of its own (none could be started) the caller hashes.
    while (threads_.empty() && !queue_.empty()) {
        Job job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        hash(std::move(job));
        lock.lock();
    }
    idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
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

bool PieceHasher::startThread()
{
    try {
        threads_.emplace_back([this] { work(); });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void PieceHasher::hash(Job job)
{
    std::optional<Sha256> digest;
    std::exception_ptr failure;
    try {
        digest = digest_(job.path, job.size);
    } catch (...) {
        failure = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    if (digest)
        digests_[static_cast<std::size_t>(job.n - 1)] = *digest;
    else
        failures_.push_back({std::move(job), FromException(failure)});
}

void PieceHasher::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_)
            return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
        lock.unlock();
        hash(std::move(job));
        lock.lock();
        --busy_;
        if (queue_.empty() && busy_ == 0)
            idle_.notify_all();
    }
}

}  // namespace divaro
