/*
 * Finds the pieces of a set spread over disks that share one drive. The search for the set must
 * run first: it records whether the set's folder lies on the drive and its path below the mount
 * point, and locating a piece relies on both. Paths on the drive are rebuilt from the current
 * mount point each time, since another disk may be mounted at another folder. When a wanted file
 * is absent the user is asked for its disk, until it appears or the user cancels.
 */
#include "DiskPieces.h"

#include "JoinEngine.h"
#include "Messages.h"
#include "OutputNaming.h"
#include "platform/Platform.h"

namespace divaro {

namespace {

bool PlainFile(Platform& platform, const std::string& path)
{
    // An entry that cannot be read counts as absent, so a disk pulled out during the test leads to
    // another prompt rather than an error.
    try {
        return platform.paths().entry(path).kind == EntryKind::Regular;
    } catch (const RunError&) {
        return false;
    }
}

std::string WithSlash(std::string folder)
{
    // An empty folder stays empty; adding a slash would turn it into the root.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// The part of path below the mount point, or nullopt when it is not below it.
std::optional<std::string> Below(const std::string& mountPoint, const std::string& path)
{
    // The closing slash keeps "/media/A" from matching "/media/AB/x". The empty mount point is
    // ruled out separately, because an empty root would match any path.
    const std::string root = WithSlash(mountPoint);
    if (mountPoint.empty() || path.compare(0, root.size(), root) != 0)
        return std::nullopt;
    return path.substr(root.size());
}

}  // namespace

std::optional<Drive> DriveHolding(Platform& platform, const std::string& path)
{
    std::optional<Drive> best;
    for (const Drive& drive : platform.disks().drives()) {
        // With drives at "/" and "/media/A", both hold "/media/A/f", and the longer mount point
        // wins.
        if (Below(drive.mountPoint, path) && (!best || drive.mountPoint.size() > best->mountPoint.size()))
            best = drive;
    }
    return best;
}

DiskPieces::DiskPieces(std::string driveText) : drive_(std::move(driveText)) {}

std::string DiskPieces::driveName(Platform& platform) const
{
    const Drive drive = platform.disks().drive(drive_);
    return drive.name.empty() ? drive_ : drive.name;
}

std::string DiskPieces::mountPoint(Platform& platform) const
{
    std::string at = platform.disks().drive(drive_).mountPoint;
    if (at.empty())
        at = platform.disks().mountDisk(drive_);
    return at;
}

bool DiskPieces::askFor(Platform& platform, const std::string& name) const
{
    return platform.dialogs().messageBox(
               Arg(Tr("DiskPieces", "Please insert the disk with %1 in drive %2"), {name, driveName(platform)}),
               Buttons::OkCancel, Icon::Exclamation) == Answer::Ok;
}

PieceSet DiskPieces::find(Platform& platform, const std::string& path)
{
    const std::string name = NamePart(path);
    const std::string folder = path.substr(0, path.size() - name.size());
    // For "/media/A/sub/f.001" on a disk mounted at "/media/A" this gives "sub/", the part that
    // stays the same from disk to disk.
    const auto below = Below(mountPoint(platform), folder);
    onDrive_ = below.has_value();
    PieceSet set = FindPieceSet(platform, path);
    if (!onDrive_)
        return set;
    below_ = *below;
    const std::string at = WithSlash(mountPoint(platform)) + below_ + set.base;
    // One join file of the three is enough to know the set from this disk.
    const auto hasJoinFiles = [&](const std::string& base) {
        for (const std::string& joinFile : {ManifestFileName(base), JoinScriptFileName(base), BatchFileName(base)})
            if (PlainFile(platform, joinFile))
                return true;
        return false;
    };
    if (hasJoinFiles(at))
        return set;
    // A first disk: the set is known from the last, where the join files are.
    asked_ = true;
    for (;;) {
        if (!askFor(platform, ManifestFileName(set.base)))
            throw Cancelled();
        // Built anew after each prompt, as the disk now in may have a different mount point.
        const std::string now = WithSlash(mountPoint(platform)) + below_ + set.base;
        // Without a mount point the path would be relative and could match a file in the working
        // folder.
        if (mountPoint(platform).empty() || !hasJoinFiles(now))
            continue;
        // The first one present is used, in the order manifest, join script, batch file. If none
        // is left by now, the user is asked again.
        for (const std::string& joinFile : {ManifestFileName(now), JoinScriptFileName(now), BatchFileName(now)})
            if (PlainFile(platform, joinFile))
                return FindPieceSet(platform, joinFile);
    }
}

std::string DiskPieces::locate(Platform& platform, const PieceSet& set, std::size_t i) const
{
    const std::string& piece = set.pieces.at(i);
    // Pieces off the drive are not looked for here: the path is returned unchecked and no prompt
    // appears.
    if (!onDrive_)
        return set.folder + piece;
    for (;;) {
        const std::string at = mountPoint(platform);
        // A piece already on the disk in the drive is returned without a prompt; an empty drive
        // goes straight to the question.
        if (!at.empty()) {
            const std::string path = WithSlash(at) + below_ + piece;
            if (PlainFile(platform, path))
                return path;
        }
        if (!askFor(platform, piece))
            throw Cancelled();
    }
}

}  // namespace divaro
