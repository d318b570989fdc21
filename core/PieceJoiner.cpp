#include "PieceJoiner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "OutputNaming.h"

namespace divaro {

namespace {

constexpr std::size_t BufferSize = 1 << 20;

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

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Appends size bytes of the piece at offset `at` of the output: in the kernel
// where it can, else through a buffer.
void CopyPiece(const std::string& piece, std::int64_t size, int out, std::int64_t at,
               std::vector<char>& buffer)
{
    Fd in{::open(piece.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        throw JoinFailed("cannot read " + piece + ": " + Reason(errno));
    loff_t from = 0;
    loff_t to = at;
    bool kernel = true;
    while (from < size) {
        const auto left = static_cast<std::size_t>(size - from);
        ssize_t n = -1;
        if (kernel) {
            n = ::copy_file_range(in.fd, &from, out, &to, left, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                kernel = false;
                continue;
            }
        } else {
            if (buffer.empty())
                buffer.resize(BufferSize);
            n = ::pread(in.fd, buffer.data(), std::min(left, buffer.size()), from);
            if (n > 0) {
                for (ssize_t done = 0; done < n;) {
                    const ssize_t w =
                        ::pwrite(out, buffer.data() + done, static_cast<std::size_t>(n - done), to);
                    if (w < 0) {
                        if (errno == EINTR)
                            continue;
                        throw JoinFailed("cannot write the joined file: " + Reason(errno));
                    }
                    done += w;
                    to += w;
                }
                from += n;
            }
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int failure = errno;
            throw JoinFailed((failure == ENOSPC || failure == EDQUOT || failure == EFBIG
                                  ? "cannot write the joined file: "
                                  : "cannot copy " + piece + ": ") +
                             Reason(failure));
        }
        if (n == 0)
            throw JoinFailed("piece " + piece + " became shorter while it was joined");
    }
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
    PieceHasher hashes;
    std::vector<char> buffer;
    std::int64_t total = 0;
    for (const std::int64_t size : sizes)
        total += size;
    std::int64_t done = 0;
    for (std::int64_t n = 1; n <= count; ++n) {
        const std::string path = set.folder + set.pieces[static_cast<std::size_t>(n - 1)];
        const std::int64_t size = sizes[static_cast<std::size_t>(n - 1)];
        if (verify)
            hashes.add(n, path, size);
        CopyPiece(path, size, temp.fd(), done, buffer);
        done += size;
        if (request.progress)
            request.progress(n, count, done, total);
    }
    if (verify) {
        try {
            hashes.wait();
        } catch (const RunError& error) {
            throw JoinFailed("a piece could not be read to check it: " + errorText(error));
        }
        for (std::int64_t n = 1; n <= count; ++n) {
            if (hashes.digests()[static_cast<std::size_t>(n - 1)] !=
                set.digests[static_cast<std::size_t>(n - 1)])
                throw JoinFailed("piece " + set.folder + set.pieces[static_cast<std::size_t>(n - 1)] +
                                 " is damaged: its checksum does not match " + set.manifest);
        }
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(temp.fd(), 0666 & ~mask);  // as a file the user made
    Publish(temp.path(), request.targetPath, request.replace);
    temp.keep();
    return {done, verify};
}

}  // namespace divaro
