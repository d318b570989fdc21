/*
 * Runs PosixFiles, which works on open files by handle number, and PosixPaths, which works on
 * names, against real files in scratch folders and on tmpfs. Positions count from 1, and a failed
 * operation throws a RunError whose number the tests compare through failureOf. By habit handle 1
 * is the source and handle 2 the output, and bytes written through a handle are mostly read back
 * by name after it is closed. Tests that need root, a tmpfs or in-kernel copying skip themselves
 * where it is not to be had.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/PosixFiles.h"
#include "tests/support/Scratch.h"
#include "tests/support/TmpfsMount.h"

namespace divaro {
namespace {

// The run-time error number an operation fails with; 0 when it succeeds.
int failureOf(const std::function<void()>& op)
{
    // Only RunError is turned into a number; another exception passes through and fails the test,
    // so 0 does mean that the operation returned.
    try {
        op();
    } catch (const RunError& e) {
        return e.number();
    }
    return 0;
}

TEST(PosixFilesErrors, FailuresCarryTheClassicNumbers)
{
    TempFolder dir;
    WriteFile(dir / "plain.txt", "abc");
    ::mkdir((dir / "sub").c_str(), 0777);
    ::mkdir((dir / "locked").c_str(), 0555);
    const bool root = ::geteuid() == 0;  // root writes into read-only folders anyway
    PosixFiles files;
    PosixPaths paths;

    // The operations capture the folder and both objects by reference and run later, in the loop
    // below, one row at a time.
    struct {
        const char* what;
        std::function<void()> op;
        int number;
        // Root passes the permission check on a 0555 folder, so the create would succeed and
        // report 0.
        bool skipAsRoot = false;
    } cases[] = {
        {"open in a missing folder", [&] { files.openForReading(1, dir / "gone/x.bin"); }, 76},
        {"open a missing file", [&] { files.openForReading(1, dir / "x.bin"); }, 53},
        {"length of a missing file", [&] { paths.fileLength(dir / "x.bin"); }, 53},
        {"length in a missing folder", [&] { paths.fileLength(dir / "gone/x.bin"); }, 76},
        {"create in a missing folder", [&] { files.createForWriting(2, dir / "gone/x.001"); }, 76},
        {"a file used as a folder", [&] { files.createForWriting(2, dir / "plain.txt/x.001"); }, 76},
        {"create in a read-only folder", [&] { files.createForWriting(2, dir / "locked/x.001"); }, 70, true},
        {"create over a folder", [&] { files.createForWriting(2, dir / "sub"); }, 75},
        {"open a folder", [&] { files.openForReading(1, dir / "sub"); }, 75},
        {"a name too long", [&] { files.createForWriting(2, dir / std::string(300, 'n')); }, 52},
        {"delete a missing file", [&] { paths.deleteFile(dir / "x.bin"); }, 53},
        {"read on a closed handle",
         [&] {
             // Handle 1 is closed here because the loop calls closeAll after each row before this
             // one.
             char c;
             files.readAt(1, 1, &c, 1);
         },
         52},
    };
    for (const auto& c : cases) {
        if (c.skipAsRoot && root)
            continue;
        EXPECT_EQ(failureOf(c.op), c.number) << c.what;
        // An operation that succeeds against expectation would leave its handle open and spoil the
        // rows after it.
        files.closeAll();
    }
    EXPECT_TRUE(paths.exists(dir / "plain.txt"));
    EXPECT_FALSE(paths.exists(dir / "gone"));
}

TEST(PosixFilesErrors, ReadingPastTheEndIs62AndNoShortRead)
{
    TempFolder dir;
    WriteFile(dir / "src.bin", "0123456789");
    PosixFiles files;
    files.openForReading(1, dir / "src.bin");
    char buf[8] = {};
    // Bytes 7 to 10 are the last four of ten, so a read that ends exactly at the end is complete.
    files.readAt(1, 7, buf, 4);
    EXPECT_EQ(std::string(buf, 4), "6789");
    // Bytes 8 to 11 reach one past the end: three could be read, but the call fails as a whole
    // instead of returning fewer.
    EXPECT_EQ(failureOf([&] { files.readAt(1, 8, buf, 4); }), 62);
    // Starting just past the last byte is the same error, not an empty read.
    EXPECT_EQ(failureOf([&] { files.readAt(1, 11, buf, 1); }), 62);
}

TEST(PosixFilesCreate, ReplacesTheNameWithoutTouchingLinkedFiles)
{
    TempFolder dir;
    WriteFile(dir / "target.txt", "keep me");
    ASSERT_EQ(::symlink((dir / "target.txt").c_str(), (dir / "link.001").c_str()), 0);
    // The target of this link does not exist; opening through the link with O_CREAT would make
    // nowhere.txt, which is checked for below.
    ASSERT_EQ(::symlink((dir / "nowhere.txt").c_str(), (dir / "dangling.001").c_str()), 0);
    WriteFile(dir / "original.txt", "keep me too");
    ASSERT_EQ(::link((dir / "original.txt").c_str(), (dir / "hard.001").c_str()), 0);
    WriteFile(dir / "old.001", "a much longer old content");

    PosixFiles files;
    PosixPaths paths;
    for (const char* name : {"link.001", "dangling.001", "hard.001", "old.001"}) {
        files.createForWriting(2, dir / name);
        // The length is 0 before the first write, also for old.001, whose former 25 bytes must not
        // show behind the 3 new ones.
        EXPECT_EQ(paths.fileLength(dir / name), 0) << name;
        files.writeAt(2, 1, "new", 3);
        files.close(2);
        struct stat st {};
        // lstat looks at the name itself. stat would follow a link left in place and report a
        // regular file all the same.
        ASSERT_EQ(::lstat((dir / name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        EXPECT_EQ(ReadFile(dir / name), "new") << name;
    }
    EXPECT_EQ(ReadFile(dir / "target.txt"), "keep me");
    EXPECT_FALSE(paths.exists(dir / "nowhere.txt"));
    EXPECT_EQ(ReadFile(dir / "original.txt"), "keep me too");
    // The two names shared one file until the create; different ids show that hard.001 is now a
    // file of its own.
    EXPECT_NE(paths.fileId(dir / "original.txt"), paths.fileId(dir / "hard.001"));
    // A folder of that name is refused and stays.
    std::filesystem::create_directory(dir.path / "folder.001");
    EXPECT_EQ(failureOf([&] { files.createForWriting(2, dir / "folder.001"); }), 75);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path / "folder.001"));
    // A create that fails must not leave its handle marked as open.
    EXPECT_FALSE(files.isOpen(2));
}

TEST(PosixFilesRename, WithoutReplaceAnExistingNameIsNeverTaken)
{
    struct Case {
        const char* label;
        bool targetThere;
        bool replace;
        // The expected return value: a taken name is reported as false, while a missing source,
        // tried after the loop, is an error with its number.
        bool moved;
    };
    const Case cases[] = {
        {"free name", false, false, true},
        {"taken, kept", true, false, false},
        {"taken, replaced", true, true, true},
    };
    PosixFiles files;
    PosixPaths paths;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder dir;
        WriteFile(dir / "joined.tmp", "new");
        if (c.targetThere)
            WriteFile(dir / "joined.bin", "the user's");
        EXPECT_EQ(paths.rename(dir / "joined.tmp", dir / "joined.bin", c.replace), c.moved);
        EXPECT_EQ(ReadFile(dir / "joined.bin"), c.moved ? "new" : "the user's");
        // The old name goes exactly when the move happened, so a refused rename loses neither
        // file.
        EXPECT_EQ(paths.exists(dir / "joined.tmp"), !c.moved);
    }
    TempFolder dir;
    EXPECT_EQ(failureOf([&] { paths.rename(dir / "absent", dir / "x", false); }), 53);
}

TEST(PosixFilesIdentity, IdAndStampFollowLinks)
{
    TempFolder dir;
    WriteFile(dir / "file.txt", "12345");
    WriteFile(dir / "other.txt", "12345");
    ASSERT_EQ(::symlink((dir / "file.txt").c_str(), (dir / "soft").c_str()), 0);
    ASSERT_EQ(::link((dir / "file.txt").c_str(), (dir / "hard").c_str()), 0);
    PosixFiles files;
    PosixPaths paths;
    auto id = paths.fileId(dir / "file.txt");
    ASSERT_TRUE(id);
    EXPECT_EQ(paths.fileId(dir / "soft"), id);
    EXPECT_EQ(paths.fileId(dir / "hard"), id);
    // Same length and same bytes, yet another id: identity does not come from the contents.
    EXPECT_NE(paths.fileId(dir / "other.txt"), id);
    EXPECT_EQ(paths.fileId(dir / "missing"), std::nullopt);

    // The length 5 is that of file.txt; the link's own length would be that of the path it holds.
    FileStamp stamp = paths.fileStamp(dir / "soft");
    EXPECT_EQ(stamp.length, 5);
    EXPECT_TRUE(stamp.modified);
    // A missing file gives an empty stamp and no error, just as fileId gives nullopt.
    FileStamp none = paths.fileStamp(dir / "missing");
    EXPECT_FALSE(none.length || none.modified);
}

TEST(PosixFilesReadWrite, WritesLandAtTheirPositions)
{
    TempFolder dir;
    PosixFiles files;
    files.createForWriting(2, dir / "out.bin");
    // Bytes 4 to 6 are written before 1 to 3 exist, so the position given must decide, not the
    // order of the calls.
    files.writeAt(2, 4, "DEF", 3);
    files.writeAt(2, 1, "ABC", 3);
    files.writeAt(2, 4, "DEF", 3);  // the same bytes again change nothing
    files.writeAt(2, 10, "J", 1);   // past the end: the gap reads as zeros
    files.close(2);
    // The count 10 is needed because the literal holds zeros; without it the string would end
    // after "ABCDEF". Position 10 after position 6 leaves 7, 8 and 9 as the gap.
    EXPECT_EQ(ReadFile(dir / "out.bin"), std::string("ABCDEF\0\0\0J", 10));

    files.openForReading(1, dir / "out.bin");
    char buf[3];
    files.readAt(1, 3, buf, 3);
    EXPECT_EQ(std::string(buf, 3), "CDE");
    EXPECT_TRUE(files.isOpen(1));
    files.close(1);
    files.close(1);  // not open: nothing
    EXPECT_FALSE(files.isOpen(1));
}

TEST(PosixFilesReadWrite, ReadingBackACreatedFileLeavesItsAccessTime)
{
    TempFolder dir;
    const std::string path = dir / "piece.001";
    PosixFiles files;
    files.createForWriting(2, path);
    files.writeAt(2, 1, "ABC", 3);
    // An access time a year old: relatime would bring it up to date on the next read.
    const struct timespec times[2] = {{::time(nullptr) - 365 * 24 * 3600, 0}, {0, UTIME_OMIT}};
    // The time is set while the handle is open and after the write, so the read below is the one
    // access that could change it. UTIME_OMIT leaves the modification time alone.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    char buf[3];
    files.readAt(2, 1, buf, 3);
    files.close(2);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, times[0].tv_sec);
}

TEST(PosixFilesReadWrite, EveryHandleIsClosedByCloseAll)
{
    TempFolder dir;
    WriteFile(dir / "src.bin", "x");
    PosixFiles files;
    files.openForReading(1, dir / "src.bin");
    files.createForWriting(2, dir / "out.001");
    files.closeAll();
    EXPECT_FALSE(files.isOpen(1));
    EXPECT_FALSE(files.isOpen(2));
    files.openForReading(1, dir / "src.bin");  // the handles can be used again
    EXPECT_TRUE(files.isOpen(1));
}

TEST(PosixFilesHold, AHeldFileReadsWhatTheHandleWroteWhateverItsNameNamesLater)
{
    TempFolder dir;
    PosixFiles files;
    PosixPaths paths;
    const std::string path = dir / "piece";
    files.createForWriting(2, path);
    files.writeAt(2, 1, "written", 7);
    // The hold is taken while handle 2 is still open, and must keep the file readable after that
    // handle is closed and the name is given to another file.
    const std::shared_ptr<HeldFile> held = files.holdForReading(2);
    files.close(2);
    WriteFile(dir / "other", "a stranger");
    ASSERT_TRUE(paths.rename(dir / "other", path, true));
    char bytes[16] = {};
    // From position 2 of "written" six bytes remain, so 6 is returned for a request of 16. The
    // held file reports a short count where readAt on a handle fails with 62.
    EXPECT_EQ(held->readAt(2, bytes, sizeof bytes), 6u) << "fewer bytes only where the file ends";
    EXPECT_EQ(std::string(bytes, 6), "ritten");
    // Position 8 is just past the seven bytes: a count of 0, and no error.
    EXPECT_EQ(held->readAt(8, bytes, 4), 0u);
    EXPECT_FALSE(held->sharesExtents(1, 7)) << "written bytes are no clone";
    EXPECT_EQ(failureOf([&] { files.holdForReading(5); }), err::BadFileName);
}

// In place: the bytes of the range, whatever their alignment; a page that cannot be had
// (the file cut short under the reader, or past its end) is a false, not the end of the
// program, and a fault outside the guard still ends it.
TEST(PosixFilesHold, BytesInPlaceSurviveAFileCutShortUnderTheReader)
{
    struct statfs fs {};
    if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != 0x01021994)
        GTEST_SKIP() << "bytes are handed in place on tmpfs, and /dev/shm is none here";
    TempFolder dir("/dev/shm/divaro-test-XXXXXX");
    std::string bytes(3 * 65536 + 1000, '\0');
    // i * 7 alone repeats after 256 bytes, which would make all pages alike. Adding i / 4093
    // shifts the pattern: byte 0 is 0 and byte 4096 is 28673, or 1 after the cast, so data from a
    // wrong page shows.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 4093);
    WriteFile(dir / "piece", bytes);
    PosixFiles files;
    files.openForReading(1, dir / "piece");
    const std::shared_ptr<HeldFile> held = files.holdForReading(1);
    // Copied out without allocating: a failed page ends the callback halfway.
    struct Seen {
        std::vector<char> bytes = std::vector<char>(4 * 65536);
        // Set after the last copy, so it stays 0 when the callback is cut off halfway.
        std::size_t count = 0;
        std::function<void()> midway;
        std::string got() const { return std::string(bytes.data(), count); }
    };
    const auto append = [](void* context, const char* data, std::size_t count) {
        auto& seen = *static_cast<Seen*>(context);
        // The first page is copied apart from the rest so that midway can run between the two. The
        // callback therefore needs a count of at least 4096.
        std::memcpy(seen.bytes.data(), data, 4096);
        if (seen.midway)
            seen.midway();
        std::memcpy(seen.bytes.data() + 4096, data + 4096, count - 4096);
        seen.count = count;
    };
    const struct {
        std::int64_t position;
        std::size_t count;
    } ranges[] = {{1, 8192}, {4097, 65536}, {4000, 70000}, {123457, bytes.size() - 123456}};
    // The ranges start on a page boundary and off it. The last one covers 74152 bytes from 123457
    // and so ends exactly on the final byte, 197608.
    for (const auto& range : ranges) {
        Seen seen;
        ASSERT_TRUE(held->useInPlace(range.position, range.count, append, &seen)) << range.position;
        EXPECT_EQ(seen.got(), bytes.substr(static_cast<std::size_t>(range.position - 1), range.count))
            << range.position;
    }
    Seen pastEnd;
    // Only 101 bytes remain from this position, so the 8192 asked for run past the end.
    EXPECT_FALSE(held->useInPlace(static_cast<std::int64_t>(bytes.size()) - 100, 8192, append, &pastEnd));

    Seen cut;
    // Runs after the first page has been copied; the cut to 4096 bytes then takes away the pages
    // that the second memcpy is about to read.
    cut.midway = [&] { ASSERT_EQ(::truncate((dir / "piece").c_str(), 4096), 0); };
    EXPECT_FALSE(held->useInPlace(1, 3 * 65536, append, &cut));
    char rest[16];
    // Positions 4090 to 4096 are what is left: seven bytes.
    EXPECT_EQ(held->readAt(4090, rest, sizeof rest), 7u) << "a read after it sees the cut";

    // The block runs in a child process. It maps a file of its own, cuts it to nothing and reads
    // the second page, which must end the child by a signal; the volatile read keeps the access
    // from being dropped. The useInPlace call is there to set up the guard, and its result does
    // not matter, since the piece is only 4096 bytes long by now.
    EXPECT_EXIT(
        {
            WriteFile(dir / "other", std::string(8192, 'x'));
            void* map = ::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, ::open((dir / "other").c_str(), O_RDONLY), 0);
            (void)held->useInPlace(1, 4096 + 10, append, &pastEnd);  // the guard is in place
            if (::truncate((dir / "other").c_str(), 0) != 0)
                std::_Exit(1);
            std::_Exit(static_cast<volatile const char*>(map)[4096]);
        },
        // A sanitizer's own handler, there before the guard, reports it and aborts.
        [](int status) { return WIFSIGNALED(status) && (WTERMSIG(status) == SIGBUS || WTERMSIG(status) == SIGABRT); },
        "");
}

// The writer's handles stay usable while threads open, read and close handles of their own.
TEST(PosixFilesReadWrite, GivenHandlesBesidePickedOnesAcrossThreads)
{
    TempFolder dir;
    WriteFile(dir / "src.bin", std::string(4096, 's'));
    // Length and letter both tell the files apart: p0 is 100 times 'a', p3 is 103 times 'd'.
    for (int t = 0; t < 4; ++t)
        WriteFile(dir / ("p" + std::to_string(t)), std::string(100 + t, static_cast<char>('a' + t)));
    PosixFiles files;
    files.openForReading(1, dir / "src.bin");
    files.createForWriting(2, dir / "out.bin");
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed; the elements are read after the
    // threads have been joined.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                // The number must belong to this thread until its open, or two threads would read
                // through one handle and see each other's file.
                const int h = files.freeHandle();
                const std::string path = dir / ("p" + std::to_string(t));
                files.openForReading(h, path);
                if (files.openFileState(h).length != 100 + t)
                    ++wrong[t];
                char c = 0;
                // Position 100 + t is the last byte of the file, so a shorter file would fail here
                // with an error.
                files.readAt(h, 100 + t, &c, 1);
                if (c != 'a' + t)
                    ++wrong[t];
                files.close(h);
                if (files.isOpen(h))
                    ++wrong[t];
            }
        });
    }
    char block[64];
    // Handles 1 and 2 are in use while the threads run. The 64 blocks of 64 bytes end at 63 * 64 +
    // 64 = 4096, the length checked below.
    for (int i = 0; i < 64; ++i) {
        files.readAt(1, i * 64 + 1, block, sizeof block);
        files.writeAt(2, i * 64 + 1, block, sizeof block);
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
    EXPECT_EQ(files.openFileState(2).length, 4096);
    files.close(1);
    files.close(1);  // closing twice: nothing
    EXPECT_TRUE(files.isOpen(2));
    EXPECT_EQ(failureOf([&] { files.openForReading(-1, dir / "src.bin"); }), err::BadFileName);
}

TEST(PosixFilesCopy, CopiesTheRangeOrDeclinesWithoutWriting)
{
    TempFolder here;
    TempFolder shm("/dev/shm/divaro-platform-XXXXXX");  // often another file system
    std::string data;
    for (int i = 0; i < 100000; ++i)
        data += static_cast<char>('a' + i % 26);
    WriteFile(here / "src.bin", data);

    struct {
        const char* what;
        std::string target;
    } cases[] = {
        {"same file system", here / "out.001"},
        {"other file system", shm.path.empty() ? here / "out.002" : shm / "out.001"},
    };
    for (const auto& c : cases) {
        PosixFiles files;
        files.openForReading(1, here / "src.bin");
        files.createForWriting(2, c.target);
        // The arguments are source handle and position, target handle and position, and count.
        // Position 32768 is index 32767 in data, so the copy starts on no round boundary.
        if (files.copyAt(1, 32768, 2, 1, 60000)) {
            // The second copy goes on right behind the first 60000 bytes, but takes its five bytes
            // from the start of the source.
            EXPECT_TRUE(files.copyAt(1, 1, 2, 60001, 5)) << c.what;
            files.closeAll();
            EXPECT_EQ(ReadFile(c.target), data.substr(32767, 60000) + data.substr(0, 5)) << c.what;
        } else {
            // After a refusal a small copy is declined as well, and the target must still be
            // empty, so that a caller can write the bytes itself from position 1.
            EXPECT_FALSE(files.copyAt(1, 1, 2, 1, 5)) << c.what << ": a refusal is remembered";
            files.closeAll();
            EXPECT_EQ(ReadFile(c.target), "") << c.what;
        }
    }
}

TEST(PosixFilesCopy, CopyPastTheSourceEndIs62)
{
    TempFolder dir;
    WriteFile(dir / "src.bin", "0123456789");
    PosixFiles files;
    files.openForReading(1, dir / "src.bin");
    files.createForWriting(2, dir / "out.001");
    // Starts as true so that a throw, which skips the assignment, is not mistaken for a refusal.
    bool copied = true;
    // From position 5 only six of the ten bytes asked for exist.
    int number = failureOf([&] { copied = files.copyAt(1, 5, 2, 1, 10); });
    if (!copied)
        GTEST_SKIP() << "this kernel declines in-kernel copies";
    EXPECT_EQ(number, 62);
}

TEST(PosixFilesDisk, FullAndReadOnlyDisksFailWithTheirNumbers)
{
    TempFolder smallDir, lockedDir;
    // The mounts are declared after their folders and so are destroyed before them.
    TmpfsMount small(smallDir.path, "size=64k");
    TmpfsMount locked(lockedDir.path, "size=64k", MS_RDONLY);
    if (!small.mounted() || !locked.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";

    PosixFiles files;
    std::string chunk(32767, 'x');
    files.createForWriting(2, small / "big.001");
    // Two chunks take 65534 of the 65536 bytes, so the third cannot fit. The throw leaves the loop
    // at the first write that fails.
    int number = failureOf([&] {
        for (int i = 0; i < 4; ++i)
            files.writeAt(2, 1 + std::int64_t(i) * 32767, chunk.data(), chunk.size());
    });
    EXPECT_EQ(number, 61);
    // A read-only disk gives the same number as a folder without write permission, but here root
    // is refused too.
    EXPECT_EQ(failureOf([&] { files.createForWriting(1, locked / "x.001"); }), 70);
}

}  // namespace
}  // namespace divaro
