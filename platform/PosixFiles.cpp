#include "PosixFiles.h"

#include <dirent.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

namespace divaro {

namespace {

// To be called straight after the failing call, since any system call in between may overwrite
// errno.
RunError lastError(const std::string& path) { return errorFromErrno(errno, path); }

// A 1-based position as a file offset; positions before the first byte name no byte.
off_t offsetOf(std::int64_t position)
{
    // Position 1 is offset 0. Zero and negative positions are refused here, so they never reach
    // the kernel as a negative offset.
    if (position < 1)
        throw RunError(err::BadFileName);
    return static_cast<off_t>(position - 1);
}

// errno values that say a pair of files cannot be copied this way at all.
bool refused(int e) { return e == EXDEV || e == EINVAL || e == ENOSYS || e == EOPNOTSUPP || e == EBADF; }

// The folder part of a path ("." for a bare name) and the name after it.
std::pair<std::string, std::string> splitPath(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {".", path};
    // "/a/b" gives "/a" and "b", "/b" gives "/" and "b", and "a/" gives "a" and an empty name.
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The folders of locked output bases, open for as long as their locks: a name in one
// is looked up from its descriptor, without walking the folder's path each time.
// Whether the path still names that folder is asked once (Folders::stillNamed).
class HeldFolders {
public:
    static HeldFolders& all()
    {
        static HeldFolders held;
        return held;
    }
    void add(const std::string& folder, int fd)
    {
        const Everyone lock(*this);
        folders_.emplace(folder, fd);
    }
    void remove(int fd)
    {
        const Everyone lock(*this);
        for (auto it = folders_.begin(); it != folders_.end(); ++it) {
            if (it->second == fd) {
                folders_.erase(it);
                return;
            }
        }
    }
    // Runs look(at, name) for path: from the folder's descriptor and the bare name where
    // its folder is held (held while it runs), else from AT_FDCWD and the whole path.
    // Looks from several threads run side by side.
    template <class Look>
    auto lookUp(const std::string& path, Look&& look)
    {
        const auto slash = path.find_last_of('/');
        const std::string_view folder =
            slash == std::string::npos ? std::string_view(".")
                                       : std::string_view(path).substr(0, slash == 0 ? 1 : slash);
        std::lock_guard lock(stripes_[Stripe()].mutex);
        if (!folders_.empty()) {
            if (const auto it = folders_.find(folder); it != folders_.end())
                return look(it->second, path.c_str() + (slash == std::string::npos ? 0 : slash + 1));
        }
        return look(AT_FDCWD, path.c_str());
    }

private:
    // A look takes the lock of its thread's stripe alone, so looks from several threads
    // share no lock; a change of the folders takes every stripe's.
    static constexpr std::size_t Stripes = 16;
    struct alignas(64) Lock {
        std::mutex mutex;
    };
    static std::size_t Stripe()
    {
        static std::atomic<std::size_t> next{0};
        thread_local const std::size_t mine = next++ % Stripes;
        return mine;
    }
    struct Everyone {
        explicit Everyone(HeldFolders& held) : held_(held)
        {
            for (Lock& stripe : held_.stripes_)
                stripe.mutex.lock();
        }
        ~Everyone()
        {
            for (Lock& stripe : held_.stripes_)
                stripe.mutex.unlock();
        }
        HeldFolders& held_;
    };
    std::array<Lock, Stripes> stripes_;
    std::multimap<std::string, int, std::less<>> folders_;
};

// The byte of the folder whose lock stands for a name. Names that differ only in
// the case of ASCII letters share one, as they share a file on a FAT disk.
off_t lockByte(const std::string& name)
{
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : name) {
        // The cast to unsigned char keeps bytes above 127 from being sign-extended, which would
        // change the upper bits of the hash.
        const unsigned char lower = (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a')
                                                           : static_cast<unsigned char>(c);
        hash = (hash ^ lower) * 1099511628211ull;
    }
    // The shift leaves 62 bits, so the value is never negative as a 64-bit offset. The byte need
    // not exist: locks may lie past the end. Two names that hash to the same byte shut each other
    // out.
    return static_cast<off_t>(hash >> 2);
}

OpenFileState stateOf(const struct stat& st)
{
    return {FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
            static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec,
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The splice path's pipe, one per thread that copies, made when first used.
struct SplicePipe {
    int ends[2] = {-1, -1};
    std::size_t size = 0;
    ~SplicePipe() { drop(); }
    void drop()
    {
        for (int& end : ends) {
            if (end >= 0)
                ::close(end);
            end = -1;
        }
    }
};
thread_local SplicePipe splicePipe;

struct flock lockRange(short type, off_t at)
{
    // The braces also zero l_pid, which the F_OFD_ commands require; otherwise they fail with
    // EINVAL.
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = at;
    range.l_len = 1;
    return range;
}


}  // namespace

PosixFiles::~PosixFiles()
{
    closeAll();
}

PosixFolders::~PosixFolders()
{
    for (const auto& [base, fd] : locks_) {
        HeldFolders::all().remove(fd);
        ::close(fd);
    }
}

PosixFiles::Open* PosixFiles::slot(int number) const
{
    // Numbers below FirstFreeHandle index picked_ directly and need no mutex. A negative number
    // falls through to given_, where keep never puts one, and so gives null.
    if (number >= 0 && number < FirstFreeHandle)
        return &picked_[static_cast<std::size_t>(number)];
    std::lock_guard lock(givenLock_);
    const auto it = given_.find(number);
    // The pointer is used after the mutex is released, so given_ must keep its elements in place
    // while other threads add or remove theirs. An entry must not be closed while another thread
    // still works on it.
    return it == given_.end() ? nullptr : &it->second;
}

const PosixFiles::Open& PosixFiles::handle(int number) const
{
    const Open* f = slot(number);
    // The acquire pairs with the release in keep: whoever sees the descriptor also sees the path
    // stored before it.
    if (!f || f->fd.load(std::memory_order_acquire) < 0)
        throw RunError(err::BadFileName);
    return *f;
}

std::int64_t PosixPaths::fileLength(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw lastError(path);
    if (S_ISDIR(st.st_mode))
        throw RunError(err::PathFileAccess);
    return static_cast<std::int64_t>(st.st_size);
}

void PosixFiles::openForReading(int number, const std::string& path) { openReadOnly(number, path, 0); }

void PosixFiles::openPlainForReading(int number, const std::string& path)
{
    openReadOnly(number, path, O_NOFOLLOW);
}

void PosixFiles::openReadOnly(int number, const std::string& path, int flags)
{
    if (isOpen(number))
        throw RunError(err::PathFileAccess);  // handle already in use
    // Non-blocking, so a FIFO or a device cannot hold the program; only a regular
    // file is kept open, and on a regular file the flag changes nothing.
    int fd;
    do {
        // O_NOCTTY keeps a terminal named by the path from becoming the controlling terminal of
        // the process.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw lastError(path);
    struct stat st {};
    // The check is made on the open descriptor, not on the path, so it holds for the very file
    // that will be read even if the name changes meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw RunError(err::PathFileAccess).at(path);
    }
    keep(number, fd, path);
    // A new source may lie on another file system, so a copy method refused for an earlier pair
    // gets another chance. The comparison spares a write to the shared value when nothing changed.
    if (copyPath_.load(std::memory_order_relaxed) != firstPath())
        copyPath_ = firstPath();
}

void PosixFiles::openStandardInput(int number)
{
    if (isOpen(number))
        throw RunError(err::PathFileAccess);
    // The copy gets number 3 or higher, so it cannot land on standard input, output or error even
    // if one of those is closed. There is no check for a regular file here, since a pipe or
    // terminal is welcome.
    const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0)
        throw lastError("-");
    keep(number, fd, "-");
}

std::size_t PosixFiles::readNext(int number, char* buffer, std::size_t count)
{
    const Open& f = handle(number);
    for (;;) {
        // One read is enough: a short count is passed on as it is, unlike in readAt, which goes on
        // until it has everything. The descriptor's own position moves along, so calls on one
        // handle must follow each other in order.
        const ssize_t n = ::read(f.fd, buffer, count);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            throw lastError(f.path);
    }
}

void PosixFiles::createForWriting(int number, const std::string& path)
{
    if (isOpen(number))
        throw RunError(err::PathFileAccess);
    HeldFolders::all().lookUp(path, [&](int folder, const char* name) { createIn(number, folder, name, path); });
}

void PosixFiles::createIn(int number, int folder, const char* name, const std::string& path)
{
    const auto open = [&](int flags) {
        int fd;
        do {
            fd = ::openat(folder, name, flags, 0666);
        } while (fd < 0 && errno == EINTR);
        return fd;
    };
    // What is read back through the handle leaves the access time alone (a relatime
    // update of every piece otherwise). Where O_NOATIME is refused (a file system that
    // gives new files another owner) it is left out from then on; a file the refused
    // call made is an old entry for the next one.
    const auto create = [&] {
        constexpr int flags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
        if (noAtime_.load(std::memory_order_relaxed)) {
            const int fd = open(flags | O_NOATIME);
            if (fd >= 0 || errno != EPERM)
                return fd;
            noAtime_.store(false, std::memory_order_relaxed);
        }
        return open(flags);
    };
    // Most names are free: one call. An entry of that name (a file, a link, a folder)
    // is looked at only when there is one.
    int fd = create();
    if (fd < 0 && errno == EEXIST) {
        struct stat st {};
        if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode))
                throw RunError(err::PathFileAccess);
            // Remove the old entry so neither a link target nor another hard link is touched.
            if (::unlinkat(folder, name, 0) != 0 && errno != ENOENT)
                throw lastError(path);
        }
        fd = create();
    }
    if (fd < 0)
        throw lastError(path);
    keep(number, fd, path);
}

bool PosixFiles::createUnnamed(int number, const std::string& path)
{
    if (isOpen(number))
        throw RunError(err::PathFileAccess);
    if (::access("/proc/self/fd", X_OK) != 0)
        return false;  // nothing to name it through
    int fd;
    do {
        fd = ::open(splitPath(path).first.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            return false;  // no unnamed files on this file system
        throw lastError(path);
    }
    keep(number, fd, path);
    return true;
}

void PosixFiles::nameUnnamed(int number, const std::string& path)
{
    const Open& f = handle(number);
    const std::string self = "/proc/self/fd/" + std::to_string(f.fd.load());
    const auto link = [&] { return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW); };
    if (link() == 0)
        return;
    if (errno == EEXIST) {
        // As createForWriting: the old entry removed, so no link target or other hard link is touched.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                throw RunError(err::PathFileAccess);
            if (::unlink(path.c_str()) != 0 && errno != ENOENT)
                throw lastError(path);
        }
        if (link() == 0)
            return;
    }
    throw lastError(path);
}

bool PosixFiles::createNew(int number, const std::string& path)
{
    if (isOpen(number))
        throw RunError(err::PathFileAccess);
    int fd;
    do {
        // Open for writing only, unlike createForWriting, so readAt on this handle fails.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A taken name is an answer, not a failure; the handle stays free and the caller can try
        // another name.
        if (errno == EEXIST)
            return false;
        throw lastError(path);
    }
    keep(number, fd, path);
    return true;
}

OpenFileState PosixFiles::openFileState(int number)
{
    const Open& f = handle(number);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0)
        throw lastError(f.path);
    return stateOf(st);
}

void PosixFiles::readAt(int number, std::int64_t position, char* buffer, std::size_t count)
{
    const Open& f = handle(number);
    off_t offset = offsetOf(position);
    std::size_t done = 0;
    while (done < count) {
        // pread leaves the descriptor's own position alone, so threads can share a handle. After a
        // short read the loop goes on behind it: with 100 wanted and 60 read, it asks for 40 at
        // offset + 60.
        ssize_t n = ::pread(f.fd, buffer + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw lastError(f.path);
        }
        // The file ended before count bytes; the buffer may already hold the part that was read.
        if (n == 0)
            throw RunError(err::InputPastEnd);
        done += static_cast<std::size_t>(n);
    }
}

void PosixFiles::writeAt(int number, std::int64_t position, const char* data, std::size_t count)
{
    const Open& f = handle(number);
    off_t offset = offsetOf(position);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::pwrite(f.fd, data + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw lastError(f.path);
        }
        // A write that takes nothing would repeat forever, so it is reported as a full disk.
        if (n == 0)
            throw RunError(err::DiskFull);
        done += static_cast<std::size_t>(n);
    }
}

bool PosixFiles::copyAt(int source, std::int64_t from, int target, std::int64_t to, std::size_t count)
{
    const Open& in = handle(source);
    const Open& out = handle(target);
    const off_t inOffset = offsetOf(from);
    const off_t outOffset = offsetOf(to);
    // A method returns false only while the target is still untouched, so the next one can start
    // from the same offsets. The refusal is remembered, and later copies do not try that method
    // again until copyPath_ is reset.
    if (copyPath_ == CopyPath::CopyFileRange) {
        if (copyFileRange(in, inOffset, out, outOffset, count))
            return true;
        copyPath_ = CopyPath::Splice;
    }
    if (copyPath_ == CopyPath::Splice) {
        if (spliceCopy(in, inOffset, out, outOffset, count))
            return true;
        copyPath_ = CopyPath::None;
    }
    return false;
}

void PosixFiles::allowCopyFileRange(bool allowed)
{
    copyFileRangeAllowed_ = allowed;
    // Chosen anew after the flag is set, so a refusal remembered by copyAt does not outlast the
    // change.
    copyPath_ = firstPath();
}

// False when the kernel refuses the pair before anything is copied.
bool PosixFiles::copyFileRange(const Open& in, off_t from, const Open& out, off_t to, std::size_t count)
{
    // The kernel advances these two variables by what it copied, so a short copy goes on where it
    // stopped. The positions of the descriptors themselves do not move.
    loff_t inOffset = from;
    loff_t outOffset = to;
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::copy_file_range(in.fd, &inOffset, out.fd, &outOffset, count - done, 0);
        if (n < 0) {
            int e = errno;
            if (e == EINTR)
                continue;
            // Once bytes have been copied the refusal no longer counts as one: false would tell
            // the caller that nothing has happened yet.
            if (done == 0 && refused(e))
                return false;
            // A failure of the kernel copy may belong to either file; a full or
            // unwritable target is the likely one.
            throw errorFromErrno(e, out.path);
        }
        if (n == 0)
            throw RunError(err::InputPastEnd);
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Source pages into a pipe, the pipe into the target, both positions given. Any
// failure drops the pipe, so that what it still held never reaches a later copy.
bool PosixFiles::spliceCopy(const Open& in, off_t from, const Open& out, off_t to, std::size_t count)
{
    SplicePipe& pipe = splicePipe;
    if (pipe.ends[0] < 0) {
        if (::pipe2(pipe.ends, O_CLOEXEC) != 0) {
            pipe.ends[0] = pipe.ends[1] = -1;
            return false;
        }
        ::fcntl(pipe.ends[1], F_SETPIPE_SZ, 1 << 20);
        const int size = ::fcntl(pipe.ends[1], F_GETPIPE_SZ);
        pipe.size = size > 0 ? static_cast<std::size_t>(size) : 65536;
    }
    loff_t inOffset = from;
    loff_t outOffset = to;
    std::size_t done = 0;
    while (done < count) {
        ssize_t n =
            ::splice(in.fd, &inOffset, pipe.ends[1], nullptr, std::min(count - done, pipe.size), SPLICE_F_MOVE);
        if (n < 0) {
            int e = errno;
            if (e == EINTR)
                continue;
            dropPipe();
            if (done == 0 && refused(e))
                return false;
            throw errorFromErrno(e, in.path);
        }
        if (n == 0) {
            dropPipe();
            throw RunError(err::InputPastEnd);
        }
        for (std::size_t held = static_cast<std::size_t>(n); held > 0;) {
            ssize_t w = ::splice(pipe.ends[0], nullptr, out.fd, &outOffset, held, SPLICE_F_MOVE);
            if (w < 0) {
                int e = errno;
                if (e == EINTR)
                    continue;
                dropPipe();
                if (done == 0 && held == static_cast<std::size_t>(n) && refused(e))
                    return false;
                throw errorFromErrno(e, out.path);
            }
            if (w == 0) {
                dropPipe();
                throw RunError(err::DiskFull);
            }
            held -= static_cast<std::size_t>(w);
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void PosixFiles::dropPipe() { splicePipe.drop(); }

void PosixFiles::keep(int number, int fd, const std::string& path)
{
    Open* f = slot(number);
    if (!f) {
        // Only a negative number arrives here without a slot and below FirstFreeHandle. The
        // descriptor already belongs to this method, so it is closed before the throw.
        if (number < FirstFreeHandle) {
            ::close(fd);
            throw RunError(err::BadFileName);
        }
        std::lock_guard lock(givenLock_);
        f = &given_[number];
    }
    f->path = path;
    // Stored last, with release: a thread that sees the handle as open must find the path
    // complete.
    f->fd.store(fd, std::memory_order_release);
}

// Numbers only go up and are not handed out again after close, so a stale number cannot reach a
// newer file.
int PosixFiles::freeHandle() { return nextFree_++; }

void PosixFiles::close(int number)
{
    Open* f = slot(number);
    if (!f)
        return;
    // The exchange hands the descriptor to one caller only. A second close gets -1 and leaves
    // alone a descriptor number that the system may have given to another file by then.
    const int fd = f->fd.exchange(-1, std::memory_order_acq_rel);
    if (fd < 0)
        return;
    ::close(fd);
    if (number >= FirstFreeHandle) {
        std::lock_guard lock(givenLock_);
        // Entries from freeHandle are removed, so given_ does not grow with each file a thread has
        // opened; picked_ slots stay for reuse.
        given_.erase(number);
    }
}

void PosixFiles::closeAll()
{
    for (Open& f : picked_) {
        const int fd = f.fd.exchange(-1, std::memory_order_acq_rel);
        if (fd >= 0)
            ::close(fd);
    }
    std::lock_guard lock(givenLock_);
    for (auto& [number, f] : given_) {
        const int fd = f.fd.exchange(-1, std::memory_order_acq_rel);
        if (fd >= 0)
            ::close(fd);
    }
    given_.clear();
}

bool PosixFiles::isOpen(int number) const
{
    const Open* f = slot(number);
    return f && f->fd.load(std::memory_order_acquire) >= 0;
}

void PosixPaths::deleteFile(const std::string& path)
{
    if (::unlink(path.c_str()) != 0)
        throw lastError(path);
}

bool PosixPaths::rename(const std::string& from, const std::string& to, bool replace)
{
    if (replace) {
        if (::rename(from.c_str(), to.c_str()) != 0)
            throw lastError(to);
        return true;
    }
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        throw lastError(to);
    // A file system that cannot refuse to replace: a hard link can, else look first.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST || exists(to))
        return false;
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw lastError(to);
    return true;
}

DiskCounts PosixFolders::queryDisk(const std::string& root)
{
    struct statvfs st {};
    if (::statvfs(root.c_str(), &st) != 0)
        return {};
    DiskCounts counts;
    counts.bytesPerSector = static_cast<std::int64_t>(st.f_frsize);
    counts.sectorsPerCluster = 1;
    counts.freeClusters = static_cast<std::int64_t>(st.f_bavail);
    counts.totalClusters = static_cast<std::int64_t>(st.f_blocks);
    return counts;
}

bool PosixPaths::exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::optional<FileId> PosixPaths::fileId(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

FileKind PosixPaths::fileKind(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return FileKind::Missing;
    if (S_ISREG(st.st_mode))
        return FileKind::Regular;
    if (S_ISDIR(st.st_mode))
        return FileKind::Folder;
    if (S_ISFIFO(st.st_mode))
        return FileKind::Fifo;
    if (S_ISSOCK(st.st_mode))
        return FileKind::Socket;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return FileKind::Device;
    return FileKind::Other;
}

bool PosixPaths::runnable(const std::string& path)
{
    return fileKind(path) == FileKind::Regular && ::access(path.c_str(), X_OK) == 0;
}

Entry PosixPaths::entry(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        throw lastError(path);
    }
    Entry entry;
    entry.length = static_cast<std::int64_t>(st.st_size);
    entry.kind = S_ISREG(st.st_mode)   ? EntryKind::Regular
                 : S_ISDIR(st.st_mode) ? EntryKind::Folder
                 : S_ISLNK(st.st_mode) ? EntryKind::Link
                                       : EntryKind::Other;
    return entry;
}

std::vector<std::string> PosixFolders::folderNames(const std::string& folder)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        throw lastError(folder.empty() ? std::string(".") : folder + "/");
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    const int failure = errno;
    ::closedir(dir);
    if (failure != 0)
        throw errorFromErrno(failure, folder);
    return names;
}

std::int64_t PosixFolders::nameLimit(const std::string& folder)
{
    errno = 0;
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? limit : 255;
}

FileStamp PosixPaths::fileStamp(const std::string& path)
{
    FileStamp stamp;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return stamp;
    using namespace std::chrono;
    stamp.modified = system_clock::time_point(
        duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
    stamp.length = static_cast<std::int64_t>(st.st_size);
    return stamp;
}

std::optional<OpenFileState> PosixPaths::entryState(const std::string& path)
{
    struct stat st {};
    const int got = HeldFolders::all().lookUp(
        path, [&](int folder, const char* name) { return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW); });
    if (got != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return stateOf(st);
}

void PosixFiles::flush(int number)
{
    const Open& f = handle(number);
    while (::fdatasync(f.fd) != 0) {
        if (errno != EINTR)
            throw lastError(f.path);
    }
}

void PosixFolders::flushFileSystem(const std::string& path)
{
    int fd;
    do {
        fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw lastError(path);
    const int done = ::syncfs(fd);
    const int failure = errno;
    ::close(fd);
    if (done != 0)
        throw errorFromErrno(failure, path);
}

// A shared lock of one byte of the output folder marks the base as taken. The
// folder can only be opened for reading, so a run looks for another run's mark
// before it sets its own, and the whole-folder lock held meanwhile orders the look
// and the mark among runs. Both locks end with the descriptor, also when the
// process is killed, and leave nothing behind.
bool PosixFolders::lockBase(const std::string& outputBase)
{
    if (locks_.count(outputBase))
        return true;
    const auto parts = splitPath(outputBase);
    const std::string& folder = parts.first;  // a plain name: lambdas capture it in any compiler
    const std::string& name = parts.second;
    int fd;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw lastError(folder + "/");
    const auto fail = [&](int e) {
        ::close(fd);
        throw errorFromErrno(e, folder + "/");
    };
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            fail(errno);
    }
    const off_t at = lockByte(name);
    struct flock probe = lockRange(F_WRLCK, at);
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0)
        fail(errno);
    if (probe.l_type != F_UNLCK) {
        ::close(fd);  // the folder lock ends with it
        return false;
    }
    struct flock mark = lockRange(F_RDLCK, at);
    if (::fcntl(fd, F_OFD_SETLK, &mark) != 0)
        fail(errno);
    ::flock(fd, LOCK_UN);
    locks_[outputBase] = fd;
    HeldFolders::all().add(folder, fd);
    return true;
}

bool PosixFolders::stillNamed(const std::string& outputBase)
{
    const auto it = locks_.find(outputBase);
    if (it == locks_.end())
        return true;
    struct stat held {};
    struct stat named {};
    return ::fstat(it->second, &held) == 0 && ::stat(splitPath(outputBase).first.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void PosixFolders::unlockBase(const std::string& outputBase)
{
    const auto it = locks_.find(outputBase);
    if (it == locks_.end())
        return;
    HeldFolders::all().remove(it->second);
    ::close(it->second);
    locks_.erase(it);
}

}  // namespace divaro
