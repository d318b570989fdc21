/*
 * Finds the drives a user could fill by setting the mount table against sysfs and the device
 * folder. drives() drops hidden, read-only and system mounts, then uses kernelName() to trace each
 * remaining one to its whole disk. drive() searches that list and falls back to what the id alone
 * reveals. The only state is the three paths given at construction; the system is read anew on
 * each call, so a changed disk shows up.
 */
#include "Drives.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "MountTable.h"

namespace fs = std::filesystem;

namespace divaro {

namespace {

// File systems of the kernel's own, and images that are never written.
bool SystemType(const std::string& type)
{
    static const std::set<std::string> system = {
        "proc",     "sysfs",           "cgroup",      "cgroup2",       "devpts",      "devtmpfs",
        "mqueue",   "debugfs",         "tracefs",     "securityfs",    "pstore",      "bpf",
        "configfs", "fusectl",         "hugetlbfs",   "autofs",        "binfmt_misc", "rpc_pipefs",
        "nsfs",     "efivarfs",        "selinuxfs",   "ramfs",         "squashfs",    "iso9660",
        "udf",      "fuse.gvfsd-fuse", "fuse.portal", "fuse.snapfuse", "overlay",     "swap",
    };
    return system.count(type) != 0;
}

// Compares whole path parts: "/media/usb" is under "/media", but "/media2" is not, since a slash
// must follow the folder.
bool Under(const std::string& path, const std::string& folder)
{
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

// Mount points of the system's own: devices, kernel views, runtime folders and
// the boot partition.
bool SystemMount(const std::string& mountPoint)
{
    // This lies below "/run", so it has to be let through before the loop would refuse it.
    if (Under(mountPoint, "/run/media"))
        return false;
    for (const char* folder : {"/proc", "/sys", "/dev", "/run", "/boot", "/efi", "/snap"})
        if (Under(mountPoint, folder))
            return true;
    return false;
}

// Folders where desktops and users mount the disks they carry.
bool CarriedMount(const std::string& mountPoint)
{
    return Under(mountPoint, "/media") || Under(mountPoint, "/run/media") || Under(mountPoint, "/mnt");
}

// "/media/usb/" gives "usb". Without a slash, npos + 1 wraps to 0 and the whole text is returned.
std::string LastPart(const std::string& path)
{
    if (path == "/")
        return path;
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p.substr(p.find_last_of('/') + 1);
}

std::string Trimmed(const std::string& text)
{
    // Values in sysfs end in a newline, which would spoil the comparisons with "0" and "1".
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return {};
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

// udev writes a blank in a link name as "\x20".
std::string UnescapedLink(const std::string& name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // All four characters must be there and the last two be hex digits, otherwise the
        // backslash is copied as it stands. "MY\x20DISK" becomes "MY DISK"; the loop's own step
        // passes the fourth character.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            std::isxdigit((unsigned char)name[i + 2]) && std::isxdigit((unsigned char)name[i + 3])) {
            out += char(std::stoi(name.substr(i + 2, 2), nullptr, 16));
            i += 3;
            continue;
        }
        out += name[i];
    }
    return out;
}

}  // namespace

DriveScan::DriveScan(std::string mountTable, std::string sys, std::string dev)
    : mountTable_(std::move(mountTable)), sys_(std::move(sys)), dev_(std::move(dev))
{
}

// Empty for anything but a block device: the id must be an absolute path, lie in the device folder
// once links are followed, and have an entry in sysfs. Sources such as "tmpfs" or "host:/share"
// fail at the first test.
std::string DriveScan::kernelName(const std::string& id) const
{
    if (id.empty() || id[0] != '/')
        return {};
    std::error_code error;
    // Following links turns a name under /dev/mapper or /dev/disk into the kernel's own, such as
    // "dm-0", the one sysfs uses.
    fs::path resolved = fs::canonical(id, error);
    if (error)
        resolved = id;
    const std::string name = resolved.filename().string();
    if (name.empty() || !Under(resolved.string(), dev_) ||
        !fs::exists(fs::path(sys_) / "class/block" / name, error))
        return {};
    return name;
}

bool DriveScan::hasMedium(const std::string& id) const
{
    const std::string name = kernelName(id);
    if (name.empty())
        return false;
    // A drive can keep its device node with no disk in it; its size then reads 0.
    const std::string size = Trimmed(ReadWholeFile(sys_ + "/class/block/" + name + "/size"));
    return !size.empty() && size != "0";
}

std::vector<std::string> DriveScan::volumesOf(const std::string& id) const
{
    const std::string name = kernelName(id);
    if (name.empty())
        return {};
    std::vector<std::string> names;
    std::error_code error;
    // With an error code given, a folder that cannot be read yields no entries instead of an
    // exception.
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(sys_) / "class/block" / name, error)) {
        std::error_code e;
        if (fs::exists(entry.path() / "partition", e))
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // The disk itself comes last, after its partitions, for a file system written without a
    // partition table: sdb1, sdb2, sdb.
    names.push_back(name);
    return names;
}

std::string DriveScan::ownName(const std::string& id) const
{
    const std::string name = kernelName(id);
    if (name.empty())
        return LastPart(id);
    const std::string model = Trimmed(ReadWholeFile(sys_ + "/class/block/" + name + "/device/model"));
    return model.empty() ? name : model;
}

std::string DriveScan::labelOf(const std::string& device) const
{
    std::error_code error;
    for (const fs::directory_entry& link : fs::directory_iterator(fs::path(dev_) / "disk/by-label", error)) {
        std::error_code e;
        const fs::path target = fs::canonical(link.path(), e);
        // Links whose target is gone are passed over; the others match by the last part of the
        // target, such as "sdb1".
        if (!e && target.filename() == device)
            return UnescapedLink(link.path().filename().string());
    }
    return {};
}

std::vector<Drive> DriveScan::drives() const
{
    std::vector<MountEntry> entries = ParseMountTable(ReadWholeFile(mountTable_));
    // A later mount on the same folder hides the earlier one.
    std::map<std::string, std::size_t> visible;
    // Filled from all entries before any is filtered, so a folder covered by a system mount stays
    // hidden too. If entries 2 and 5 share a folder, 5 remains and 2 is skipped below.
    for (std::size_t i = 0; i < entries.size(); ++i)
        visible[entries[i].mountPoint] = i;

    std::vector<Drive> list;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MountEntry& entry = entries[i];
        if (visible[entry.mountPoint] != i || entry.readOnly() || SystemType(entry.type) ||
            SystemMount(entry.mountPoint))
            continue;

        Drive drive;
        drive.mountPoint = entry.mountPoint;
        const std::string device = kernelName(entry.device);
        // With no block device behind it, the mount point serves as the id.
        if (device.empty()) {
            drive.id = entry.mountPoint;
            drive.name = LastPart(entry.mountPoint);
        } else {
            // A partition's disk is the folder above it in sysfs.
            std::string whole = device;
            const fs::path node = fs::path(sys_) / "class/block" / device;
            std::error_code error;
            if (fs::exists(node / "partition", error)) {
                // The real path of sdb1 ends in "sdb/sdb1", so its parent names the disk. If it
                // cannot be resolved, the partition stands for itself.
                const fs::path real = fs::canonical(node, error);
                if (!error)
                    whole = real.parent_path().filename().string();
            }
            drive.id = (fs::path(dev_) / whole).string();
            // The flag is read from the whole disk, since partitions have none of their own.
            drive.removable = Trimmed(ReadWholeFile(sys_ + "/class/block/" + whole + "/removable")) == "1";
            drive.name = labelOf(device);
            if (drive.name.empty())
                drive.name = LastPart(entry.mountPoint);
        }
        // USB hard disks often report 0 there, so the place of the mount counts as well.
        drive.removable = drive.removable || CarriedMount(entry.mountPoint);
        // Partitions of one disk share its id: with sdb1 and sdb2 mounted, the first to pass the
        // filters stands for /dev/sdb.
        const bool known =
            std::any_of(list.begin(), list.end(), [&](const Drive& d) { return d.id == drive.id; });
        if (!known)
            list.push_back(std::move(drive));
    }
    // Stable, so the order of the mount table is kept within both groups.
    std::stable_partition(list.begin(), list.end(), [](const Drive& d) { return d.removable; });
    return list;
}

Drive DriveScan::drive(const std::string& id) const
{
    // Ids are tried across the whole list before mount points, so a match by id wins.
    const std::vector<Drive> list = drives();
    for (const Drive& d : list)
        if (d.id == id)
            return d;
    for (const Drive& d : list)
        if (d.mountPoint == id)
            return d;
    // Nothing usable is mounted for this id, so no mount point is filled in and the name comes
    // from the model, the kernel name or the path.
    Drive out;
    out.id = id;
    out.name = ownName(id);
    const std::string name = kernelName(id);
    out.removable =
        (!name.empty() && Trimmed(ReadWholeFile(sys_ + "/class/block/" + name + "/removable")) == "1") ||
        CarriedMount(id);
    return out;
}

}  // namespace divaro
