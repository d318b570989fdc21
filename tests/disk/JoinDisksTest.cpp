// Joins from real disks through the join window and the machine's own drive
// list: a set spread over three disks (a piece on each, the join files on the
// last) is joined starting from the first disk, the disk in the drive swapped
// at each prompt. The disks are tmpfs volumes on one folder, and ext4 images on
// one loop device mounted at a folder of each disk's own. Root only.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "BlankDisks.h"
#include "core/OutputNaming.h"
#include "tests/join/JoinSet.h"
#include "tests/support/MainWindow.h"
#include "widgets/QtPlatform.h"
#include "wizard/join/frmJoin.h"

namespace fs = std::filesystem;

namespace {

class JoinDisks : public MainWindowTest {
protected:
    // The disk folders and images lie here, while the joined file goes to `home`, a folder of its
    // own. A swap therefore cannot touch the result.
    const fs::path top = scratch.path;
    divaro::QtPlatform machine{""};
    // 601234 bytes in pieces of 300000: two full ones and a last one of 1234.
    JoinSet set{"big.iso", 2 * 300000 + 1234, 300000};
    std::vector<std::vector<fs::path>> onDisk;  // the files of each disk
    std::string driveId;
    fs::path mountPoint;
    std::vector<std::string> texts;
    TempFolder home;

    virtual bool insert(int n) = 0;  // 1-based; mounts disk n with its files on it
    virtual void eject() = 0;

    JoinDisks()
    {
        noSplash();
        platform.machineDrives.emplace();
        // Free space comes from the real file systems that are mounted, although messages and
        // pickers stay scripted.
        platform.diskResponder = [this](const std::string& root) {
            return machine.folders().queryDisk(root);
        };
        for (int n = 1; n <= 3; ++n)
            onDisk.push_back({set.piece(n)});
        // The last list is that of disk 3, so the join files are missing from disk 1, where the
        // join starts.
        for (const std::string& joinFile : divaro::JoinFileNames(set.request.outputBase))
            onDisk.back().push_back(joinFile);
        // insert and eject are pure virtual here, so they may not be called from this constructor.
        // The responder calls them later, when the derived fixture exists.
        platform.responder = [this](const divaro::MessageRecord& m) {
            texts.push_back(m.text);
            const std::string with = "Please insert the disk with ";
            if (m.text.rfind(with, 0) != 0)
                return divaro::Answer::Cancel;
            // The file name stands between the opening words and " in drive ". "Please insert the
            // disk with big.002 in drive DISK1" gives big.002, which is on disk 2.
            const std::string name = m.text.substr(with.size(), m.text.find(" in drive ") - with.size());
            for (int n = 1; n <= 3; ++n) {
                for (const fs::path& file : onDisk[n - 1]) {
                    if (file.filename() == name) {
                        // The old disk has to go first, as both fixtures use the same drive again
                        // for the next one.
                        eject();
                        EXPECT_TRUE(insert(n));
                    }
                }
            }
            return divaro::Answer::Ok;
        };
    }
    bool copyOnto(int n)
    {
        std::error_code ec;
        // The files are copied by name into the root of the disk, so mountPoint must already name
        // the mounted disk.
        for (const fs::path& file : onDisk[n - 1])
            fs::copy_file(file, mountPoint / file.filename(), ec);
        return !ec;
    }

    // From the first disk's piece, picked after --join, to the file in home.
    void joinFromFirstDisk()
    {
        platform.openPickerAnswers = {(mountPoint / "big.001").string()};
        platform.savePickerAnswers = {home / "big.iso"};
        window = std::make_unique<frmMain>(platform, job);
        WireUp(*window, platform, true);
        window->load();
        frmJoin* join = window->findChild<frmJoin*>("frmJoin");
        ASSERT_NE(join, nullptr);
        QTest::mouseClick(join->findChild<QPushButton*>("cmdChange"), Qt::LeftButton);
        // The join runs within this click, its prompts being answered by the responder, so the
        // label can be read right after it.
        QTest::mouseClick(join->findChild<QPushButton*>("cmdJoin"), Qt::LeftButton);
        EXPECT_EQ(join->findChild<QLabel*>("lblDone")->text(), "Done!");
    }
};

class TmpfsJoinDisks : public JoinDisks {
protected:
    bool mounted = false;
    bool insert(int n) override
    {
        // A new tmpfs is empty, so the files are copied again at each insertion. One mebibyte
        // holds the 300000 bytes of a full piece.
        mounted = ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") == 0;
        return mounted && copyOnto(n);
    }
    void eject() override
    {
        // MNT_DETACH takes the folder out of use at once even if a file on it is still open, where
        // a plain unmount would fail as busy.
        if (mounted && ::umount2(mountPoint.c_str(), MNT_DETACH) == 0)
            mounted = false;
    }
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting needs root";
        mountPoint = top / "drive";
        fs::create_directories(mountPoint);
        driveId = mountPoint.string();
        if (!insert(1))
            GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    // TearDown also runs after a skipped SetUp, when `mounted` is false and eject does nothing.
    void TearDown() override { eject(); }
};

class LoopJoinDisks : public JoinDisks {
protected:
    std::string device;
    bool mounted = false;
    bool insert(int n) override
    {
        const std::string image = (top / ("disk" + std::to_string(n) + ".img")).string();
        // The image is made anew at each insertion, so disk 1 is blank again when it comes back. A
        // full piece takes 5 of the 14 free clusters of 65536 bytes.
        if (!FormatBlankDisk(image))
            return false;
        // The loop device is set up once, on a file of 1048576 bytes, the size of the images.
        // Later disks are written over it, so the device name stays the same while the disk
        // changes.
        if (device.empty()) {
            WriteFile(top / "drive.img", std::string(1 << 20, '\0'));
            device = Output("losetup -f --show " + (top / "drive.img").string());
        }
        // If losetup failed, `device` does not name a loop device, and dd must not run with it as
        // its target. conv=fsync has the image written out before the mount below.
        if (device.rfind("/dev/loop", 0) != 0 ||
            !Shell("dd if=" + image + " of=" + device + " bs=64k conv=fsync status=none"))
            return false;
        // A folder for each disk, as an automounter would make it: the drive stays the same, but
        // paths on it change with the disk.
        mountPoint = top / ("DISK" + std::to_string(n));
        fs::create_directories(mountPoint);
        mounted = ::mount(device.c_str(), mountPoint.c_str(), "ext4", 0, "") == 0;
        if (!mounted)
            return false;
        ClearMountedDisk(mountPoint, device);
        return copyOnto(n);
    }
    void eject() override
    {
        if (mounted && ::umount(mountPoint.c_str()) == 0)
            mounted = false;
    }
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "loop devices need root";
        if (!Shell("command -v mke2fs && command -v debugfs && command -v losetup"))
            GTEST_SKIP() << "e2fsprogs or losetup missing";
        if (!insert(1))
            GTEST_SKIP() << "cannot mount an ext4 image on a loop device here: " << device;
        driveId = device;
    }
    void TearDown() override
    {
        // Unmounting comes before the device is detached, since a mounted one is still in use.
        // After a skipped SetUp the name may be empty, hence the check.
        eject();
        if (device.rfind("/dev/loop", 0) == 0)
            Shell("losetup -d " + device);
    }
};

}  // namespace

TEST_F(TmpfsJoinDisks, ThreeDisksSwappedAtEachPrompt)
{
    ASSERT_NO_FATAL_FAILURE(joinFromFirstDisk());
    // Disk 1 has no big.sha256, so the join asks for disk 3 first and then goes back for the
    // pieces in order. The mount folder is the same for all disks, so the drive keeps its name.
    EXPECT_EQ(texts, (std::vector<std::string>{"Please insert the disk with big.sha256 in drive drive",
                                               "Please insert the disk with big.001 in drive drive",
                                               "Please insert the disk with big.002 in drive drive",
                                               "Please insert the disk with big.003 in drive drive"}));
    EXPECT_TRUE(ReadFile(home / "big.iso") == set.source);
    EXPECT_EQ(FileNames(home.path), std::vector<std::string>{"big.iso"});
}

TEST_F(LoopJoinDisks, EachDiskMountedAtAFolderOfItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(joinFromFirstDisk());
    // The prompt names the drive after the disk that is in it, not the one wanted: big.001 is
    // asked for while DISK3 is in, big.002 while DISK1 is, and big.003 while DISK2 is.
    EXPECT_EQ(texts, (std::vector<std::string>{"Please insert the disk with big.sha256 in drive DISK1",
                                               "Please insert the disk with big.001 in drive DISK3",
                                               "Please insert the disk with big.002 in drive DISK1",
                                               "Please insert the disk with big.003 in drive DISK2"}));
    EXPECT_TRUE(ReadFile(home / "big.iso") == set.source);
    // Nothing but the joined file may be left in the target folder.
    EXPECT_EQ(FileNames(home.path), std::vector<std::string>{"big.iso"});
}
