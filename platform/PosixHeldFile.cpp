/*
 * Gives out an object that goes on reading an open file after its handle is closed, because it
 * owns a duplicate of the descriptor. holdForReading makes the duplicate and the object's
 * destructor closes it. Bytes come either by copying through pread or, where the file system makes
 * that cheaper, in place through a mapping. The remaining queries tell a caller whether a range
 * already shares its disk blocks and which device could share them. Positions count from 1 and
 * become offsets from 0 at each system call.
 */
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "GuardedMapping.h"
#include "PosixFiles.h"

namespace divaro {

namespace {

// A duplicate of the handle's descriptor: the same open file description.
class PosixHeldFile final : public HeldFile {
public:
    PosixHeldFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    // The object is the sole owner of fd_, which is why copying is deleted: a second owner would
    // close the number again, perhaps after it had been reused.
    ~PosixHeldFile() override { ::close(fd_); }
    PosixHeldFile(const PosixHeldFile&) = delete;
    PosixHeldFile& operator=(const PosixHeldFile&) = delete;

    // Returns fewer bytes than count only at the end of the file. pread takes its own offset, so
    // the file offset shared with the original descriptor is neither used nor moved.
    std::size_t readAt(std::int64_t position, char* buffer, std::size_t count) override
    {
        if (position < 1)
            throw RunError(err::BadFileName);
        std::size_t done = 0;
        while (done < count) {
            // A short read is continued: with position 1 and count 100, a first result of 60 makes
            // the next call ask for 40 bytes at offset 60.
            const ssize_t n =
                ::pread(fd_, buffer + done, count - done, static_cast<off_t>(position - 1 + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw errorFromErrno(errno, path_);
            }
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

    bool useInPlace(std::int64_t position, std::size_t count, InPlace use, void* context) override
    {
        // False for a bad position or where reading is cheaper, before anything is mapped; use is
        // not called then.
        return position >= 1 && mapsCheaper() &&
               UseMapped(fd_, static_cast<off_t>(position - 1), count, use, context);
    }

    // True only when shared, plainly stored extents cover the whole range without a gap. A failed
    // query answers false, not an error.
    bool sharesExtents(std::int64_t position, std::int64_t length) override
    {
        if (!fiemap_.load(std::memory_order_relaxed) || length <= 0)
            return false;
        constexpr unsigned Extents = 16;
        alignas(fiemap) unsigned char space[sizeof(fiemap) + Extents * sizeof(fiemap_extent)];
        auto* map = reinterpret_cast<fiemap*>(space);
        const auto first = static_cast<std::uint64_t>(position - 1);
        const std::uint64_t end = first + static_cast<std::uint64_t>(length);
        // For position 1 and length 8192, a shared extent of 4096 bytes at 0 moves this to 4096.
        // The next must start at or before 4096; one starting later leaves a gap and ends the
        // search.
        std::uint64_t covered = first;  // every byte before this is in a shared extent
        while (covered < end) {
            // The buffer still holds the previous round's answer, and the request's flags and
            // reserved fields must be zero.
            std::memset(space, 0, sizeof space);
            map->fm_start = covered;
            map->fm_length = end - covered;
            map->fm_extent_count = Extents;
            if (::ioctl(fd_, FS_IOC_FIEMAP, map) != 0) {
                // These errors mean the query is unsupported here, so later calls skip it. Others,
                // such as an I/O error, fail this call alone.
                if (errno == EOPNOTSUPP || errno == ENOTTY || errno == EINVAL)
                    fiemap_.store(false, std::memory_order_relaxed);
                return false;
            }
            if (map->fm_mapped_extents == 0)
                return false;  // a hole
            constexpr std::uint32_t NotPlain = FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC |
                                               FIEMAP_EXTENT_ENCODED | FIEMAP_EXTENT_DATA_INLINE |
                                               FIEMAP_EXTENT_DATA_TAIL | FIEMAP_EXTENT_UNWRITTEN;
            for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
                const fiemap_extent& extent = map->fm_extents[i];
                if (extent.fe_logical > covered || !(extent.fe_flags & FIEMAP_EXTENT_SHARED) ||
                    (extent.fe_flags & NotPlain))
                    return false;
                // The first extent may begin before the range, since extents are reported whole.
                covered = std::max<std::uint64_t>(covered, extent.fe_logical + extent.fe_length);
                if (covered >= end)
                    return true;
                // The file's last extent ends short of the range, so asking again could find
                // nothing more.
                if (extent.fe_flags & FIEMAP_EXTENT_LAST)
                    return false;
            }
        }
        return true;
    }

    std::uint64_t cloneDomain() override
    {
        // File systems whose copy_file_range shares the extents of aligned ranges.
        constexpr unsigned long Cloning[] = {0x58465342 /* xfs */, 0x9123683e /* btrfs */,
                                             0x7461636f /* ocfs2 */, 0xca451a4e /* bcachefs */};
        struct statfs fs {};
        struct stat st {};
        if (::fstatfs(fd_, &fs) != 0 || ::fstat(fd_, &st) != 0)
            return 0;
        for (const unsigned long type : Cloning) {
            // The added 1 keeps device number 0 apart from the answer 0, which means no cloning.
            if (static_cast<unsigned long>(fs.f_type) == type)
                return static_cast<std::uint64_t>(st.st_dev) + 1;
        }
        return 0;
    }

    const std::string& path() const override { return path_; }

private:
    // On tmpfs a read marks every page it copies out as used, under the page lists' lock,
    // while a mapping read once in order does not: mapped, the bytes cost a third less.
    // Where the page cache holds large folios (ext4, XFS) a read costs less than mapping.
    bool mapsCheaper()
    {
        // Threads may race to fill this in, but they store the same answer and no other data
        // depends on it, so relaxed order is enough.
        int known = mapsCheaper_.load(std::memory_order_relaxed);
        if (known < 0) {
            constexpr unsigned long Tmpfs = 0x01021994;
            struct statfs fs {};
            known = ::fstatfs(fd_, &fs) == 0 && static_cast<unsigned long>(fs.f_type) == Tmpfs ? 1 : 0;
            mapsCheaper_.store(known, std::memory_order_relaxed);
        }
        return known == 1;
    }

    int fd_;
    std::string path_;
    std::atomic<bool> fiemap_{true};  // false once the file system said it cannot map
    std::atomic<int> mapsCheaper_{-1};  // -1: not yet known
};

}  // namespace

std::shared_ptr<HeldFile> PosixFiles::holdForReading(int number)
{
    const Open& f = handle(number);
    // The close-on-exec flag is set in the same call, so a program started by another thread
    // cannot inherit the duplicate.
    const int fd = ::fcntl(f.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        throw errorFromErrno(errno, f.path);
    // Until the object is built nothing owns fd, so a failed allocation or path copy must close it
    // here.
    try {
        return std::make_shared<PosixHeldFile>(fd, f.path);
    } catch (...) {
        ::close(fd);
        throw;
    }
}

}  // namespace divaro
