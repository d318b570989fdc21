#include "PieceJoiner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "OutputNaming.h"

namespace divaro {

namespace {

constexpr std::size_t BlockSize = 256 * 1024;
constexpr unsigned MostThreads = 4;

std::string Reason(int errnoValue) { return std::strerror(errnoValue); }

// The temporary file, removed by a signal that ends the program meanwhile.
char PendingPath[4096];
std::atomic<bool> Pending{false};

extern "C" void RemovePendingAndEnd(int signal)
{
    if (Pending.load())
        ::unlink(PendingPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

class TempFile {
public:
    explicit TempFile(const std::string& targetPath)
    {
        const auto slash = targetPath.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "" : targetPath.substr(0, slash + 1);
        path_ = folder + ".divaro-join-XXXXXX";
        fd_ = ::mkstemp(path_.data());
        if (fd_ < 0)
            throw JoinFailed("cannot create a file in " + (folder.empty() ? std::string(".") : folder) +
                             ": " + Reason(errno));
        if (path_.size() < sizeof PendingPath) {
            std::memcpy(PendingPath, path_.c_str(), path_.size() + 1);
            Pending = true;
            for (const int signal : {SIGINT, SIGTERM, SIGHUP})
                std::signal(signal, RemovePendingAndEnd);
        }
    }
    ~TempFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!kept_)
            ::unlink(path_.c_str());
        Pending = false;
    }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool kept_ = false;
};

// Reads the piece once, block by block, writes each block at `at` onwards in the
// output and, with `hash`, hashes the same bytes; returns their digest.
Sha256 CopyPiece(const std::string& piece, std::int64_t size, int out, std::int64_t at, bool hash,
                 std::vector<char>& block)
{
    OwnedFd in(::open(piece.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        throw JoinFailed("cannot read " + piece + ": " + Reason(errno));
    Sha256Digest context;
    if (hash && !context.start())
        throw JoinFailed("cannot compute a SHA-256 sum here");
    std::int64_t from = 0;
    while (from < size) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(size - from, block.size()));
        const ssize_t n = ::pread(in.fd, block.data(), want, from);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw JoinFailed("cannot read " + piece + ": " + Reason(errno));
        }
        if (n == 0)
            throw JoinFailed("piece " + piece + " became shorter while it was joined");
        if (hash && !context.add(block.data(), static_cast<std::size_t>(n)))
            throw JoinFailed("cannot compute a SHA-256 sum here");
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::pwrite(out, block.data() + written, static_cast<std::size_t>(n - written),
                                       at + from + written);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                throw JoinFailed("cannot write the joined file: " + Reason(errno));
            }
            written += w;
        }
        from += n;
    }
    Sha256 digest{};
    if (hash && !context.finish(digest))
        throw JoinFailed("cannot compute a SHA-256 sum here");
    return digest;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Moves the joined file into place; without `replace`, never over an existing file.
void Publish(const std::string& from, const std::string& to, bool replace)
{
    if (replace) {
        if (::rename(from.c_str(), to.c_str()) != 0)
            throw JoinFailed("cannot rename the joined file to " + to + ": " + Reason(errno));
        return;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EEXIST)
        throw JoinRefused(to + " appeared meanwhile and was left as it is; give --force to replace it");
    if (errno != EINVAL && errno != ENOSYS)
        throw JoinFailed("cannot rename the joined file to " + to + ": " + Reason(errno));
    // A file system that cannot refuse to replace: a hard link can, else look first.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return;
    }
    if (errno == EEXIST || Exists(to))
        throw JoinRefused(to + " appeared meanwhile and was left as it is; give --force to replace it");
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw JoinFailed("cannot rename the joined file to " + to + ": " + Reason(errno));
}

}  // namespace

JoinResult JoinPieces(const JoinRequest& request)
{
    const PieceSet& set = request.set;
    const auto count = static_cast<std::int64_t>(set.pieces.size());
    struct stat targetStat {};
    if (::stat(request.targetPath.c_str(), &targetStat) == 0 && S_ISDIR(targetStat.st_mode))
        throw JoinRefused(request.targetPath + " is a folder");
    if (!request.replace && Exists(request.targetPath))
        throw JoinRefused(request.targetPath +
                          " already exists and was left as it is; give --force to replace it");

    // Every piece there, with its size.
    std::vector<std::int64_t> sizes;
    sizes.reserve(set.pieces.size());
    for (const std::string& name : set.pieces) {
        const std::string path = set.folder + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            throw JoinFailed("piece " + path + " is missing");
        sizes.push_back(st.st_size);
    }
    for (std::int64_t n = 1; n <= count; ++n) {
        const std::int64_t size = sizes[static_cast<std::size_t>(n - 1)];
        std::int64_t want = size;
        bool ok = true;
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
            throw JoinFailed("piece " + path + (size < want ? " is short: " : " is too long: ") +
                             std::to_string(size) + " bytes, not " + std::to_string(want));
        }
    }

    const bool verify = !set.digests.empty();
    if (verify && set.digests.size() != set.pieces.size())
        throw JoinFailed(set.manifest + " does not list every piece");

    TempFile temp(request.targetPath);
    std::vector<std::int64_t> offsets(sizes.size());
    std::int64_t total = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        offsets[i] = total;
        total += sizes[i];
    }

    // Worker threads take the pieces in turn; each reads its piece once, hashes
    // what it read and writes that very block at the piece's place in the output.
    std::vector<Sha256> digests(sizes.size());
    std::vector<std::string> failures(sizes.size());
    std::atomic<std::int64_t> next{0};
    std::atomic<std::int64_t> piecesDone{0};
    std::atomic<std::int64_t> bytesDone{0};
    std::mutex mutex;
    std::condition_variable progressed;
    const auto work = [&] {
        std::vector<char> block(BlockSize);
        for (;;) {
            const std::int64_t i = next++;
            if (i >= count)
                return;
            const auto at = static_cast<std::size_t>(i);
            try {
                digests[at] =
                    CopyPiece(set.folder + set.pieces[at], sizes[at], temp.fd(), offsets[at], verify, block);
            } catch (const std::exception& failed) {
                failures[at] = failed.what();
            }
            bytesDone += sizes[at];
            ++piecesDone;
            std::lock_guard lock(mutex);
            progressed.notify_one();
        }
    };
    std::vector<std::thread> threads;
    const auto threadCount =
        std::min<std::int64_t>(count, std::clamp(std::thread::hardware_concurrency(), 1u, MostThreads));
    for (std::int64_t k = 0; k < threadCount; ++k) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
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
                shown = piecesDone;
                request.progress(std::min(shown + 1, count), count, bytesDone, total);
            }
        }
    }
    for (auto& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (!failures[i].empty())
            throw JoinFailed(failures[i]);
        if (verify && digests[i] != set.digests[i])
            throw JoinFailed("piece " + set.folder + set.pieces[i] +
                             " is damaged: its checksum does not match " + set.manifest);
    }
    if (request.progress)
        request.progress(count, count, total, total);
    const std::int64_t done = total;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(temp.fd(), 0666 & ~mask);  // as a file the user made
    Publish(temp.path(), request.targetPath, request.replace);
    temp.keep();
    return {done, verify};
}

}  // namespace divaro
