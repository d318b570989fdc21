// Whole splits straight to real disks through the main window, the machine's own
// drive list included: at every next-disk prompt the disk is taken out and a
// fresh one put in, with the event loop running in between as it does while a
// user swaps disks. The disks are tmpfs volumes on one folder, and ext4 images
// on one loop device that mount at a folder of each disk's own. Root only.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <QAbstractItemView>
#include <QRadioButton>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BlankDisks.h"
#include "tests/support/MainWindow.h"
#include "widgets/DriveList.h"
#include "widgets/QtPlatform.h"

namespace fs = std::filesystem;

namespace {

const std::string NextDisk = "Please insert the next disk.";

// The real window on the real drives, on the main-window test base; only the
// message boxes are answered by the test.
class SwappedDisks : public MainWindowTest {
protected:
    const fs::path top = scratch.path;
    divaro::QtPlatform machine{""};
    divaro::DriveList* list = nullptr;

    std::string driveId;                  // the drive the user chooses
    fs::path mountPoint;                  // where the disk in the drive is mounted now
    std::vector<std::string> texts;       // every message shown
    std::vector<fs::path> disks;          // the files of each disk taken out, kept aside
    std::vector<std::string> listShowed;  // the chosen drive's item while each disk was out
    std::function<void()> onPrompt;       // at each next-disk prompt, before the disk comes out

    // Puts fresh disk n (1-based) in and mounts it; false when the machine cannot.
    virtual bool insert(int n) = 0;
    // Unmounts the disk in the drive and takes it out.
    virtual void eject() = 0;

    SwappedDisks()
    {
        platform.machineDrives.emplace();
        platform.diskResponder = [this](const std::string& root) {
            return machine.folders().queryDisk(root);
        };
        platform.responder = [this](const divaro::MessageRecord& m) { return answer(m); };
    }

    fs::path bigSource(std::int64_t size) const { return makeSource("big.iso", size); }

    // The window shown, Welcome passed and the source typed in: the piece-size page.
    void showPieceSize(const fs::path& source)
    {
        start();
        window->show();
        MainWindow::toPieceSize(source.string());
        list = find<divaro::DriveList>("drvDirect");
        ASSERT_NE(list, nullptr);
    }

    // Welcome, the source typed in, the drive picked from the open list, then Next
    // up to the Done page.
    void split(const fs::path& source)
    {
        ASSERT_NO_FATAL_FAILURE(showPieceSize(source));
        click("optDirect");
        pick(QString::fromStdString(driveId));
        ASSERT_EQ(list->driveText().toStdString(), driveId);

        click("cmdNext");  // the first disk, then on to the recombine page by itself
        ASSERT_EQ(window->step(), Step::Recombine);
        click("cmdNext");  // summary
        click("cmdNext");  // Finish
        ASSERT_EQ(window->step(), Step::Progress);
    }

    // Opens the list and clicks the drive's item, as a user picks it.
    void pick(const QString& id)
    {
        list->showPopup();
        QAbstractItemView* view = list->view();
        const int row = list->findData(id);
        ASSERT_GE(row, 0) << id.toStdString() << " is not listed";
        const QRect item = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); })) << "the drive list stayed open";
    }

    fs::path keepAside(int n) const
    {
        const fs::path aside = top / ("taken" + std::to_string(n));
        fs::create_directories(aside);
        for (const std::string& name : FileNames(mountPoint))
            fs::copy_file(mountPoint / name, aside / name);
        return aside;
    }

    // Lets the window run until the list shows the chosen drive with its disk
    // mounted at that folder, free space and all.
    bool listShows(const fs::path& at)
    {
        return QTest::qWaitFor(
            [&] {
                return list->toolTip().toStdString() == at.string() && list->currentText().contains("  ");
            },
            3000);
    }
    // ... or with no disk in: the drive's name alone.
    bool listShowsOut()
    {
        return QTest::qWaitFor([&] { return !list->currentText().contains("  "); }, 3000);
    }

    divaro::Answer answer(const divaro::MessageRecord& m)
    {
        texts.push_back(m.text);
        if (m.text != NextDisk)
            return divaro::Answer::Ok;
        if (onPrompt)
            onPrompt();
        disks.push_back(keepAside(int(disks.size()) + 1));
        eject();
        // The disk is out: the list follows the mount table and keeps the drive.
        EXPECT_TRUE(listShowsOut()) << list->currentText().toStdString();
        listShowed.push_back(list->currentText().toStdString());
        EXPECT_EQ(list->driveText().toStdString(), driveId);
        EXPECT_TRUE(insert(int(disks.size()) + 1));
        EXPECT_TRUE(listShows(mountPoint)) << list->toolTip().toStdString();
        EXPECT_EQ(list->driveText().toStdString(), driveId);
        return divaro::Answer::Ok;
    }

    // The files of every disk in order, the last one still in the drive.
    std::vector<std::vector<std::string>> contents() const
    {
        std::vector<std::vector<std::string>> all;
        for (const fs::path& disk : disks)
            all.push_back(FileNames(disk));
        all.push_back(FileNames(mountPoint));
        return all;
    }
    std::string joined(int pieces) const
    {
        std::string whole;
        for (int n = 1; n <= pieces; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "big.%03d", n);
            whole += ReadFile((n <= int(disks.size()) ? disks[n - 1] : mountPoint) / name);
        }
        return whole;
    }
};

// Each disk a fresh 1 MiB tmpfs on the same folder: a drive of its mount point.
class TmpfsDisks : public SwappedDisks {
protected:
    static constexpr std::int64_t DiskBytes = 1 << 20;
    bool mounted = false;

    bool insert(int) override
    {
        mounted = ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") == 0;
        return mounted;
    }
    void eject() override
    {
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
    void TearDown() override { eject(); }
};

// Each disk an ext4 image put into the same loop device, mounted at a folder
// named after the disk, as a desktop's automounter does.
class LoopDisks : public SwappedDisks {
protected:
    static constexpr std::int64_t DiskBytes = 14 * 65536;  // the free space of a blank disk
    std::string device;                                    // "/dev/loopN"
    bool mounted = false;

    fs::path image(int n) const { return top / ("disk" + std::to_string(n) + ".img"); }

    // The device stays attached to the drive's own image for the whole test (a
    // device let go could be taken by another test at once); a disk goes in as
    // its image written onto the device.
    bool insert(int n) override
    {
        if (!FormatBlankDisk(image(n).string()))
            return false;
        if (device.empty()) {
            WriteFile(top / "drive.img", std::string(1 << 20, '\0'));
            device = Output("losetup -f --show " + (top / "drive.img").string());
        }
        if (device.rfind("/dev/loop", 0) != 0 ||
            !Shell("dd if=" + image(n).string() + " of=" + device + " bs=64k conv=fsync status=none"))
            return false;
        mountPoint = top / ("DISK" + std::to_string(n));
        fs::create_directories(mountPoint);
        mounted = ::mount(device.c_str(), mountPoint.c_str(), "ext4", 0, "") == 0;
        if (!mounted)
            return false;
        ClearMountedDisk(mountPoint, device);
        return true;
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
        eject();
        if (device.rfind("/dev/loop", 0) == 0)
            Shell("losetup -d " + device);
    }

    // What a user who pulls the disk now takes away: a copy of the device's image.
    // Names each file of the mounted disk whose bytes the copy does not hold.
    std::vector<std::string> missingFromPulledDisk() const
    {
        const fs::path copy = top / "pulled.img";
        fs::copy_file(top / "drive.img", copy, fs::copy_options::overwrite_existing);
        std::vector<std::string> missing;
        for (const std::string& name : FileNames(mountPoint)) {
            const fs::path out = top / ("pulled-" + name);
            fs::remove(out);
            Shell("debugfs -R 'dump /" + name + " " + out.string() + "' " + copy.string());
            if (!fs::exists(out) || ReadFile(out) != ReadFile(mountPoint / name))
                missing.push_back(name);
        }
        return missing;
    }
};

}  // namespace

TEST_F(TmpfsDisks, FourDisksEachSwappedWhileTheWindowRuns)
{
    const std::int64_t size = 3 * DiskBytes + 5000;
    const fs::path source = bigSource(size);

    ASSERT_NO_FATAL_FAILURE(split(source));

    EXPECT_EQ(texts,
              (std::vector<std::string>{"Please insert a blank disk in drive drive",
                                        "You will need to have 4 disks.", NextDisk, NextDisk, NextDisk}));
    EXPECT_EQ(contents(),
              (std::vector<std::vector<std::string>>{
                  {"big.001"}, {"big.002"}, {"big.003"}, {"big.004", "big.BAT", "big.sh", "big.sha256"}}));
    EXPECT_EQ(fs::file_size(disks[0] / "big.001"), std::uintmax_t(DiskBytes));
    EXPECT_TRUE(joined(4) == ReadFile(source));
    EXPECT_EQ(listShowed, std::vector<std::string>(3, "drive"));
}

TEST_F(LoopDisks, APulledDiskHoldsEveryFileAtEachPromptAndAtDone)
{
    const fs::path source = bigSource(2 * DiskBytes + 100000);
    std::vector<std::vector<std::string>> missing;
    onPrompt = [&] { missing.push_back(missingFromPulledDisk()); };

    ASSERT_NO_FATAL_FAILURE(split(source));
    missing.push_back(missingFromPulledDisk());

    EXPECT_EQ(missing, std::vector<std::vector<std::string>>(3)) << "files missing from a disk pulled";
    EXPECT_EQ(contents(), (std::vector<std::vector<std::string>>{
                              {"big.001"}, {"big.002"}, {"big.003", "big.BAT", "big.sh", "big.sha256"}}));
    EXPECT_TRUE(joined(3) == ReadFile(source));
}

TEST_F(LoopDisks, AFreshImageReadsBlankAndTakesAFileOfAllItsFreeSpace)
{
    struct statvfs st {};
    ASSERT_EQ(::statvfs(mountPoint.c_str(), &st), 0);
    EXPECT_EQ(st.f_bavail, st.f_blocks);
    EXPECT_EQ(std::int64_t(st.f_bavail * st.f_frsize), DiskBytes);

    WriteFile(mountPoint / "whole", EveryByte(size_t(DiskBytes)));
    EXPECT_EQ(fs::file_size(mountPoint / "whole"), std::uintmax_t(DiskBytes));
    EXPECT_EQ(ReadFile(mountPoint / "whole"), EveryByte(size_t(DiskBytes)));
}

TEST_F(LoopDisks, EachDiskMountsAtAFolderOfItsOwnAndReceivesItsPiece)
{
    // The last piece leaves a cluster for the batch file.
    const std::int64_t size = 2 * DiskBytes + 100000;
    const fs::path source = bigSource(size);

    ASSERT_NO_FATAL_FAILURE(split(source));

    const std::string first = "Please insert a blank disk in drive DISK1";  // the disk's folder
    EXPECT_EQ(texts, (std::vector<std::string>{first, "You will need to have 3 disks.", NextDisk, NextDisk}));
    EXPECT_EQ(job.outputBase, (top / "DISK1/big.").string());
    EXPECT_EQ(mountPoint, top / "DISK3");
    EXPECT_EQ(contents(), (std::vector<std::vector<std::string>>{
                              {"big.001"}, {"big.002"}, {"big.003", "big.BAT", "big.sh", "big.sha256"}}));
    EXPECT_TRUE(joined(3) == ReadFile(source));
    // While out, the drive's own name.
    EXPECT_EQ(listShowed, std::vector<std::string>(2, fs::path(driveId).filename().string()));
    EXPECT_NE(ReadFile(mountPoint / "big.BAT").find("big.001"), std::string::npos);
}

TEST_F(TmpfsDisks, AMountTableChangeNeitherLosesTheDriveNorSelectsDirect)
{
    const fs::path source = bigSource(3 * DiskBytes);
    ASSERT_NO_FATAL_FAILURE(showPieceSize(source));
    click("optDirect");
    pick(QString::fromStdString(driveId));
    click("optDisk");  // the user goes back to the floppy size
    QRadioButton* direct = option("optDirect");
    QRadioButton* disk = option("optDisk");
    ASSERT_FALSE(list->isEnabled());

    EXPECT_TRUE(listShows(mountPoint));
    eject();
    EXPECT_TRUE(listShowsOut());
    EXPECT_TRUE(disk->isChecked());
    EXPECT_FALSE(direct->isChecked());
    EXPECT_EQ(list->driveText().toStdString(), driveId);
    ASSERT_TRUE(insert(2));
    EXPECT_TRUE(listShows(mountPoint));
    EXPECT_TRUE(disk->isChecked());
    EXPECT_FALSE(direct->isChecked());
    EXPECT_EQ(list->driveText().toStdString(), driveId);
    EXPECT_TRUE(list->shownText().startsWith("drive"));
}
