// The drive list: its volumes, the drive set by code or by the user, re-reading
// the volumes, and following the mount table.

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

Volume Vol(const std::string& root) { return {root, "", true}; }

class DriveListTest : public ::testing::Test {
protected:
    ScriptedPlatform platform;

    void SetUp() override
    {
        TestApp();
        platform.volumeList = {
            {"/media/ana/DISK", "DISK", true}, {"/mnt/floppy", "", true}, {"/", "root", false}};
    }

    static QStringList Items(const DriveList& list)
    {
        QStringList items;
        for (int i = 0; i < list.count(); ++i)
            items << list.itemText(i);
        return items;
    }
};

}  // namespace

TEST_F(DriveListTest, ListsTheVolumesInTheirOrderAndSelectsTheFirst)
{
    DriveList list(platform);
    EXPECT_EQ(Items(list), (QStringList{"/media/ana/DISK", "/mnt/floppy", "/"}));
    EXPECT_EQ(list.driveText(), "/media/ana/DISK");
}

TEST_F(DriveListTest, DriveSetByCodeIsAnnouncedOnlyWhenItDiffers)
{
    DriveList list(platform);
    QSignalSpy changed(&list, &DriveList::driveChanged);

    list.setDrive("/media/ana/DISK");  // already selected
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
}

TEST_F(DriveListTest, RefreshKeepsTheSelectedDriveWhileItIsThere)
{
    struct Case {
        const char* what;
        std::vector<Volume> after;
        QString drive;
        int announced;
    } cases[] = {
        {"same volumes", {Vol("/media/ana/DISK"), Vol("/mnt/floppy"), Vol("/")}, "/mnt/floppy", 0},
        {"moved down the list", {Vol("/media/new"), Vol("/"), Vol("/mnt/floppy")}, "/mnt/floppy", 0},
        {"selected one gone", {Vol("/media/new"), Vol("/")}, "/media/new", 1},
        {"nothing left", {}, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriveList list(platform);
        list.setDrive("/mnt/floppy");
        QSignalSpy changed(&list, &DriveList::driveChanged);
        platform.volumeList = c.after;

        list.refresh();

        EXPECT_EQ(list.driveText(), c.drive);
        EXPECT_EQ(list.count(), int(c.after.size()));
        EXPECT_EQ(changed.count(), c.announced);
        platform.volumeList = {Vol("/media/ana/DISK"), Vol("/mnt/floppy"), Vol("/")};
    }
}

TEST_F(DriveListTest, FollowsTheMountTable)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    const TempFolder dir;
    DriveList list(platform);
    platform.volumeList.push_back(
        Vol(dir.path.string()));  // what the platform will read once the table changes

    TmpfsMount stick(dir.path, "size=64k");
    if (!stick.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const bool followed = QTest::qWaitFor([&] { return list.count() == 4; });
    stick.unmount();

    EXPECT_TRUE(followed);
    EXPECT_EQ(list.itemText(3), QString::fromStdString(dir.path.string()));
}
