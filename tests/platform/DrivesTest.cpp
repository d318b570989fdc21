// The drives of a machine, read from a staged mount table, sysfs and device
// folder: which volumes are offered, which whole disk each belongs to, the names
// a user knows them by, and where a drive's disk is mounted now.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Drives.h"
#include "platform/MountTable.h"
#include "tests/support/Scratch.h"
#include "tests/support/TmpfsMount.h"

using namespace divaro;
namespace fs = std::filesystem;

namespace {

// A machine of block devices in sysfs (disks with partitions), device nodes with
// labels, and a mount table the test writes.
class StagedMachine : public ::testing::Test {
protected:
    // Declared first because sys and dev are initialised from its path, and members are
    // initialised in declaration order.
    TempFolder top;
    fs::path sys = top.path / "sys";
    fs::path dev = top.path / "dev";

    // The cast of disks: vda is fixed and sdb removable with two partitions, mmcblk0 is removable
    // with one, and loop3 is fixed without any. Only sdb gets a model, padded with blanks, so the
    // tests can tell a trimmed model name from the fallback to the kernel name.
    StagedMachine()
    {
        disk("vda", false, {});
        disk("sdb", true, {"sdb1", "sdb2"}, "USB-FDU    ");
        disk("mmcblk0", true, {"mmcblk0p1"});
        disk("loop3", false, {});
        label("DISK1", "sdb1");
        // The link name holds the four characters \x20 literally, the way udev writes a space in a
        // label; the tests expect "MY DISK" back.
        label("MY\\x20DISK", "mmcblk0p1");
    }

    // Builds a disk the way sysfs lays it out: a real folder under devices, with a symlink to it
    // in class/block. Each partition's real folder lies inside its disk's folder, so resolving the
    // link of sdb1 gives .../sdb/sdb1, whose parent is the whole disk.
    void disk(const std::string& name, bool removable, const std::vector<std::string>& parts,
              const std::string& model = "")
    {
        const fs::path real = sys / "devices/bus" / name;
        fs::create_directories(real / "device");
        WriteFile(real / "removable", removable ? "1\n" : "0\n");
        WriteFile(real / "size", "2880\n");
        if (!model.empty())
            WriteFile(real / "device/model", model + "\n");
        fs::create_directories(sys / "class/block");
        fs::create_directory_symlink(real, sys / "class/block" / name);
        node(name);
        for (const std::string& part : parts) {
            fs::create_directories(real / part);
            // In sysfs this file is present for partitions and absent for whole disks. The content
            // is "1" even for sdb2, so no test here can rely on the partition number.
            WriteFile(real / part / "partition", "1\n");
            WriteFile(real / part / "size", "2800\n");
            fs::create_directory_symlink(real / part, sys / "class/block" / part);
            node(part);
        }
    }
    // An empty regular file stands in for the device node, so the staged machine needs no root
    // rights. What makes a name a block device here is its entry in sysfs.
    void node(const std::string& name)
    {
        fs::create_directories(dev);
        WriteFile(dev / name, "");
    }
    void label(const std::string& link, const std::string& device)
    {
        fs::create_directories(dev / "disk/by-label");
        // The target is relative to the link's own folder: from dev/disk/by-label, ../../sdb1
        // leads to dev/sdb1.
        fs::create_symlink("../../" + device, dev / "disk/by-label" / link);
    }

    // Overwrites the mount table and then builds a new scan from it. Calling it again with other
    // text stages a disk being mounted or removed, while sysfs and the device nodes stay as they
    // were.
    DriveScan scan(const std::string& mounts)
    {
        WriteFile(top.path / "mounts", mounts);
        return DriveScan((top.path / "mounts").string(), sys.string(), dev.string());
    }
    std::string d(const std::string& name) const { return (dev / name).string(); }
};

// The part of a Drive that the list tests compare. The defaulted equality covers all four fields,
// so a whole expected list can be checked at once, order included.
struct Shown {
    std::string id, name, mountPoint;
    bool removable;
    friend bool operator==(const Shown&, const Shown&) = default;
};

std::vector<Shown> Listed(const std::vector<Drive>& drives)
{
    std::vector<Shown> shown;
    for (const Drive& drive : drives)
        shown.push_back({drive.id, drive.name, drive.mountPoint, drive.removable});
    return shown;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Shown;
// failed comparisons then print readable fields instead of raw bytes.
void PrintTo(const Shown& s, std::ostream* os)
{
    *os << "{" << s.id << ", " << s.name << ", " << s.mountPoint << ", " << s.removable << "}";
}

}  // namespace

TEST(MountTableText, FieldsAreSplitAndEscapesDecoded)
{
    // The table writes special characters as a backslash and three octal digits: \040 is a space
    // and \134 a backslash. Of the five lines two survive; the empty one, the one with too few
    // fields and the one whose mount point is not an absolute path are skipped without an error.
    const std::vector<MountEntry> entries = ParseMountTable(
        "/dev/sdb1 /media/ana/MY\\040DISK vfat rw,nosuid 0 0\n"
        "tmpfs /tmp/a\\134b tmpfs ro,relatime 0 0\n"
        "\n"
        "broken-line\n"
        "none relative tmpfs rw 0 0\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].device, "/dev/sdb1");
    EXPECT_EQ(entries[0].mountPoint, "/media/ana/MY DISK");
    EXPECT_EQ(entries[0].type, "vfat");
    EXPECT_FALSE(entries[0].readOnly());
    EXPECT_EQ(entries[1].mountPoint, "/tmp/a\\b");
    EXPECT_TRUE(entries[1].readOnly());
}

TEST(MountTableText, ReadOnlyIsTheWholeOption)
{
    // The options are compared as whole items between commas. A plain text search for "ro" would
    // wrongly match errors=remount-ro and rootcontext=x, and a test of the first item alone would
    // miss "rw,ro".
    for (const auto& [options, readOnly] :
         std::vector<std::pair<std::string, bool>>{{"ro", true},
                                                   {"rw,ro", true},
                                                   {"nosuid,ro,relatime", true},
                                                   {"rw", false},
                                                   {"rw,errors=remount-ro", false},
                                                   {"rootcontext=x", false}}) {
        MountEntry entry{"tmpfs", "/x", "tmpfs", options};
        EXPECT_EQ(entry.readOnly(), readOnly) << options;
    }
}

TEST_F(StagedMachine, OffersWritableVolumesRemovableFirstAndLeavesOutTheSystems)
{
    // Kernel file systems, the tmpfs on /run and /dev/shm, the read-only mounts and /boot/efi must
    // all disappear. The last belongs to sdb, which is still offered through sdb1, so leaving out
    // a volume does not leave out its disk.
    const DriveScan drives = scan(
        "proc /proc proc rw 0 0\n"
        "sysfs /sys sysfs rw 0 0\n"
        "devtmpfs /dev devtmpfs rw 0 0\n"
        "cgroup /sys/fs/cgroup/cpu cgroup rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "tmpfs /dev/shm tmpfs rw 0 0\n" +
        d("vda") + " / ext4 rw,relatime 0 0\n" + d("loop3") + " /snap/core/1 squashfs ro 0 0\n" + d("sdb2") +
        " /boot/efi vfat rw 0 0\n"
        "tools /mnt/sandbox/python tmpfs ro,nosuid 0 0\n"
        "tmpfs /tmp/disk tmpfs rw,size=1024k 0 0\n" +
        d("sdb1") + " /media/ana/DISK1 vfat rw,nosuid 0 0\n" + d("mmcblk0p1") +
        " /media/ana/MY\\040DISK vfat rw 0 0\n");

    // The two removable drives stand last in the table but first in the result. Ids are whole
    // disks, so sdb1 is listed as sdb; the tmpfs has no device and takes its mount point as id.
    // Labels give the first two names, while the root keeps "/" because its path has no last
    // folder name.
    EXPECT_EQ(Listed(drives.drives()), (std::vector<Shown>{
                                           {d("sdb"), "DISK1", "/media/ana/DISK1", true},
                                           {d("mmcblk0"), "MY DISK", "/media/ana/MY DISK", true},
                                           {d("vda"), "/", "/", false},
                                           {"/tmp/disk", "disk", "/tmp/disk", false},
                                       }));
}

TEST_F(StagedMachine, OneDriveForTheWholeDiskAndTheVisibleMountOfAFolder)
{
    struct Case {
        const char* what;
        std::string mounts;
        std::vector<Shown> drives;
    };
    // With two partitions mounted, the first one in the table supplies the drive's name and
    // folder. When two lines share a mount point, the later one covers the earlier, even if that
    // leaves nothing to offer: a read-only tmpfs over a writable one yields an empty list.
    // /dev/root has no node in the staged device folder, so its mount point becomes the id.
    const std::vector<Case> cases = {
        {"two partitions of one disk",
         d("sdb1") + " /media/ana/DISK1 vfat rw 0 0\n" + d("sdb2") + " /media/ana/OTHER vfat rw 0 0\n",
         {{d("sdb"), "DISK1", "/media/ana/DISK1", true}}},
        {"a disk without partitions, unlabelled: the folder's name",
         d("loop3") + " /srv/card ext4 rw 0 0\n",
         {{d("loop3"), "card", "/srv/card", false}}},
        {"a tmpfs mounted over a disk hides it",
         d("loop3") + " /srv/card ext4 rw 0 0\ntmpfs /srv/card tmpfs rw 0 0\n",
         {{"/srv/card", "card", "/srv/card", false}}},
        {"a disk remounted read-only over a writable one",
         "tmpfs /srv/card tmpfs rw 0 0\ntmpfs /srv/card tmpfs ro 0 0\n",
         {}},
        {"a name that is no device here is its mount point's drive",
         "/dev/root /srv/card ext4 rw 0 0\n",
         {{"/srv/card", "card", "/srv/card", false}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Listed(scan(c.mounts).drives()), c.drives) << c.what;
}

// The id names the disk and not its folder, so it stays valid as the mount point goes from DISK1
// to none to DISK2. Each step needs a new scan to see the changed table.
TEST_F(StagedMachine, ADriveIsFoundWhereverItsDiskIsMountedNowAndKeptWhileItIsOut)
{
    DriveScan drives = scan(d("sdb1") + " /media/ana/DISK1 vfat rw 0 0\n");
    EXPECT_EQ(drives.drive(d("sdb")).mountPoint, "/media/ana/DISK1");
    // The mount point of a listed volume names its drive.
    EXPECT_EQ(drives.drive("/media/ana/DISK1").id, d("sdb"));

    // Nothing is mounted now, yet a lookup by id still answers, with an empty mount point. The
    // name falls back step by step: the trimmed model for sdb, the kernel name for loop3, which
    // has no model, and the last folder name for an id that is a path.
    drives = scan("");
    const Drive out = drives.drive(d("sdb"));
    EXPECT_EQ(out.id, d("sdb"));
    EXPECT_EQ(out.mountPoint, "");
    EXPECT_EQ(out.name, "USB-FDU");  // the drive's own name, from its model
    EXPECT_TRUE(out.removable);
    EXPECT_EQ(drives.drive(d("loop3")).name, "loop3");
    EXPECT_EQ(drives.drive("/tmp/disk").name, "disk");
    EXPECT_EQ(drives.drive("/tmp/disk").mountPoint, "");

    drives = scan(d("sdb1") + " /media/ana/DISK2 vfat rw 0 0\n");
    EXPECT_EQ(drives.drive(d("sdb")).mountPoint, "/media/ana/DISK2");
}

TEST_F(StagedMachine, OnlyBlockDevicesUnderTheDeviceFolderCount)
{
    const DriveScan drives = scan("");
    EXPECT_EQ(drives.kernelName(d("sdb")), "sdb");
    EXPECT_EQ(drives.kernelName(d("nosuch")), "");
    // A mount folder named like a device is no device.
    EXPECT_EQ(drives.kernelName((top.path / "mnt/sdb").string()), "");
    EXPECT_TRUE(drives.hasMedium(d("sdb")));
    // The same scan object is asked again after the change, so hasMedium has to read the size at
    // the time of the call. A size of 0 means that the drive holds no medium.
    WriteFile(sys / "devices/bus/sdb/size", "0\n");
    EXPECT_FALSE(drives.hasMedium(d("sdb")));
    EXPECT_FALSE(drives.hasMedium("/tmp/disk"));
}

// Runs against the real machine: DriveScan without arguments reads the system's own tables, so the
// test looks for its own mounts and makes no claim about the complete list.
TEST(MachineDrives, AFreshTmpfsIsADriveOfItsMountPointAndAReadOnlyOneIsNone)
{
    TempFolder top;
    fs::create_directories(top.path / "rw");
    fs::create_directories(top.path / "ro");
    // Both mounts are declared after top, so they are destroyed before the folder that contains
    // them.
    TmpfsMount writable(top.path / "rw", "size=64k");
    TmpfsMount readOnly(top.path / "ro", "size=64k", MS_RDONLY);
    if (!writable.mounted() || !readOnly.mounted())
        GTEST_SKIP() << "mounting needs root";

    std::vector<std::string> mountPoints;
    for (const Drive& drive : DriveScan().drives())
        mountPoints.push_back(drive.mountPoint);
    const auto listed = [&](const fs::path& p) {
        return std::find(mountPoints.begin(), mountPoints.end(), p.string()) != mountPoints.end();
    };
    EXPECT_TRUE(listed(top.path / "rw"));
    EXPECT_FALSE(listed(top.path / "ro"));
    EXPECT_FALSE(listed("/proc"));
    EXPECT_FALSE(listed("/sys"));
    EXPECT_EQ(DriveScan().drive((top.path / "rw").string()).name, "rw");

    // After unmounting, the old mount point still works as an id, but a new scan reports it as
    // mounted nowhere.
    writable.unmount();
    EXPECT_EQ(DriveScan().drive((top.path / "rw").string()).mountPoint, "");
}
