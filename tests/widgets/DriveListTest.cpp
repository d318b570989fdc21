// The drive list: its drives and what an item shows, the drive set by code or by
// the user, reading the drives again while a chosen drive's disk is out, and
// following the mount table.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QSignalSpy>
#include <QTest>

#include "tests/support/Scratch.h"
#include "tests/support/ScriptedPlatform.h"
#include "tests/support/TestApp.h"
#include "tests/support/TmpfsMount.h"
#include "widgets/DriveList.h"

using namespace divaro;

namespace {

constexpr std::int64_t Floppy = 1457664;

Drive In(const std::string& id, const std::string& name, const std::string& mountPoint, bool removable = true)
{
    return {id, name, mountPoint, removable};
}

class DriveListTest : public ::testing::Test {
protected:
    ScriptedPlatform platform;
    const std::vector<Drive> machine = {
        In("/dev/sdb", "DISK1", "/media/ana/DISK1"),
        In("/mnt/floppy", "floppy", "/mnt/floppy"),
        In("/dev/vda", "/", "/", false),
    };

    void SetUp() override
    {
        TestApp();
        platform.driveList = machine;
        platform.diskCounts["/media/ana/DISK1"] = ScriptedPlatform::blankDisk(Floppy);
        platform.diskCounts["/mnt/floppy"] = ScriptedPlatform::blankDisk(1 << 20);
    }

    static QStringList Ids(const DriveList& list)
    {
        QStringList ids;
        for (int i = 0; i < list.count(); ++i)
            ids << list.itemData(i).toString();
        return ids;
    }
};

}  // namespace

TEST_F(DriveListTest, ListsTheDrivesByNameAndFreeSpaceWithTheMountPointAsTip)
{
    DriveList list(platform);
    EXPECT_EQ(Ids(list), (QStringList{"/dev/sdb", "/mnt/floppy", "/dev/vda"}));
    EXPECT_EQ(list.driveText(), "/dev/sdb");
    EXPECT_EQ(list.itemText(0), "DISK1  1.4 MB");
    EXPECT_EQ(list.itemData(0, Qt::ToolTipRole).toString(), "/media/ana/DISK1");
    EXPECT_EQ(list.toolTip(), "/media/ana/DISK1");
    EXPECT_EQ(list.itemText(1), "floppy  1 MB");  // no ".0"
    EXPECT_EQ(list.itemText(2), "/  0 bytes");
}

TEST_F(DriveListTest, DriveSetByCodeIsAnnouncedOnlyWhenItDiffers)
{
    DriveList list(platform);
    QSignalSpy changed(&list, &DriveList::driveChanged);

    list.setDrive("/dev/sdb");  // already selected
    EXPECT_EQ(changed.count(), 0);
    list.setDrive("/media/ana/DISK1");  // the mount point of the same drive
    EXPECT_EQ(changed.count(), 0);

    list.setDrive("/mnt/floppy");
    list.setDrive("/mnt/floppy");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "/mnt/floppy");

    list.setDrive("/media/other");  // not listed yet: added, never lost
    EXPECT_EQ(list.driveText(), "/media/other");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(list.count(), 4);
}

TEST_F(DriveListTest, UserSelectionIsAnnounced)
{
    DriveList list(platform);
    QSignalSpy changed(&list, &DriveList::driveChanged);
    list.show();
    list.setFocus();

    QTest::keyClick(&list, Qt::Key_Down);

    EXPECT_EQ(list.driveText(), "/mnt/floppy");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "/mnt/floppy");
    EXPECT_EQ(list.toolTip(), "/mnt/floppy");
}

TEST_F(DriveListTest, ReadingTheDrivesAgainKeepsTheChosenOneAndAnnouncesNothing)
{
    struct Case {
        const char* what;
        std::vector<Drive> after;
        QStringList ids;
        QString tip;  // of the chosen drive
    } cases[] = {
        {"same drives", machine, {"/dev/sdb", "/mnt/floppy", "/dev/vda"}, "/media/ana/DISK2"},
        {"moved down the list",
         {In("/dev/sdc", "NEW", "/media/ana/NEW"), In("/dev/vda", "/", "/", false), machine[0]},
         {"/dev/sdc", "/dev/vda", "/dev/sdb"},
         "/media/ana/DISK2"},
        {"its disk out", {machine[1], machine[2]}, {"/mnt/floppy", "/dev/vda", "/dev/sdb"}, "/dev/sdb"},
        {"nothing left", {}, {"/dev/sdb"}, "/dev/sdb"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform.driveList = machine;
        DriveList list(platform);
        list.setDrive("/dev/sdc");
        list.setDrive("/dev/sdb");
        QSignalSpy changed(&list, &DriveList::driveChanged);
        // The drive's next disk is mounted at a folder of its own.
        for (Drive& d : c.after)
            if (d.id == "/dev/sdb")
                d.mountPoint = "/media/ana/DISK2";
        platform.driveList = c.after;

        list.refresh();

        EXPECT_EQ(list.driveText(), "/dev/sdb");
        EXPECT_EQ(Ids(list), c.ids);
        EXPECT_EQ(list.toolTip(), c.tip);
        EXPECT_EQ(changed.count(), 0);
    }
}

TEST_F(DriveListTest, ADriveWhoseDiskIsOutShowsTheDrivesOwnName)
{
    platform.driveList = {};
    DriveList list(platform);
    list.setDrive("/dev/sdb");
    EXPECT_EQ(list.itemText(list.currentIndex()), "sdb");  // as the scripted platform names it
}

TEST_F(DriveListTest, TheClosedBoxShowsNameAndFreeSpaceOnlyWhereBothFit)
{
    // The widths of the boxes in the launch dialog and on the piece-size page.
    struct Case {
        int width;
        std::string name;
    } cases[] = {
        {97, "A"},
        {97, "DISK1"},
        {97, "A_VERY_LONG_DISK_LABEL"},
        {153, "DISK1"},
        {153, "A_VERY_LONG_DISK_LABEL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.name);
        platform.driveList = {In("/dev/sdb", c.name, "/media/ana/" + c.name)};
        platform.diskCounts["/media/ana/" + c.name] = ScriptedPlatform::blankDisk(Floppy);
        DriveList list(platform);
        list.resize(c.width, 21);
        const QString whole = list.itemText(0);
        const QString shown = list.shownText();
        const QString name = QString::fromStdString(c.name);

        const int room = c.width - 16;  // the arrow takes at least this much
        EXPECT_LE(list.fontMetrics().horizontalAdvance(shown), room);
        if (shown.size() > name.size() + 1) {
            EXPECT_EQ(shown, whole);
        } else {
            // The name alone, cut only at its end.
            EXPECT_FALSE(shown.contains("MB"));
            EXPECT_TRUE(name.startsWith(shown.chopped(shown.endsWith(QChar(0x2026)) ? 1 : 0)))
                << shown.toStdString();
        }
    }
    // A short name and the floppy's free space fit the piece-size page's box.
    platform.driveList = {machine[0]};
    DriveList list(platform);
    list.resize(153, 21);
    EXPECT_EQ(list.shownText(), "DISK1  1.4 MB");
}

TEST_F(DriveListTest, FollowsTheMountTableWithoutAnnouncingIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    const TempFolder dir;
    DriveList list(platform);
    list.setDrive("/mnt/floppy");
    QSignalSpy changed(&list, &DriveList::driveChanged);
    const std::string stickAt = dir.path.string();
    platform.driveList.push_back(
        In(stickAt, "stick", stickAt));  // what the platform reads once the table changes

    TmpfsMount stick(dir.path, "size=64k");
    if (!stick.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const bool followed = QTest::qWaitFor([&] { return list.count() == 4; });
    platform.driveList = {machine[0], machine[2]};  // the chosen drive's disk is taken out
    stick.unmount();
    const bool followedAgain = QTest::qWaitFor([&] { return list.count() == 3; });

    EXPECT_TRUE(followed);
    EXPECT_TRUE(followedAgain);
    EXPECT_EQ(list.driveText(), "/mnt/floppy");
    EXPECT_EQ(changed.count(), 0);
}
