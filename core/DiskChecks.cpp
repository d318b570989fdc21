/*
 * Prepares and checks the disks of a split written straight to a drive that takes one disk at a
 * time. The free-space query feeds both prompts: the first-disk preparation writes the disk's
 * mount point, size and cluster into the job and has the disks counted from them, and the wait for
 * a next disk compares its free bytes with an expected amount. A disk counts as usable when it is
 * blank and has free space, because a failed query also reports zero used bytes. Since the user
 * can change the disk during a prompt, the drive's state is read again after it.
 */
#include "DiskChecks.h"

#include "Messages.h"

#include "OutputNaming.h"
#include "Refused.h"
#include "SplitJob.h"
#include "platform/Platform.h"

namespace divaro {

namespace {

// Chosen at compile time from the host's path rule, so the functions below join paths without
// testing the platform.
constexpr char Separator = HostPathRule == PathRule::Windows ? '\\' : '/';

// The folder that is queried for a drive: on Windows the drive's root folder,
// here the mount point itself.
std::string RootOf(const std::string& driveText)
{
    // On Windows a drive text such as "D:" becomes "D:\"; elsewhere the mount point is already a
    // folder that can be queried.
    if constexpr (HostPathRule == PathRule::Windows)
        return driveText + Separator;
    return driveText;
}

// name on the drive, without doubling a separator the drive text ends with ("/").
std::string OnDrive(const std::string& driveText, const std::string& name)
{
    if (!driveText.empty() && driveText.back() == Separator)
        return driveText + name;
    return driveText + Separator + name;
}

// Also true for the all-zero result of a failed query, so callers must test freeBytes as well.
bool Blank(const DiskSpace& space) { return space.usedBytes < 1; }

}  // namespace

DiskSpace QueryDiskSpace(Platform& platform, const std::string& driveText)
{
    // A disk that is in but not mounted yet is mounted here, so this query can change the drive's
    // state.
    std::string mountPoint = platform.disks().drive(driveText).mountPoint;
    if (mountPoint.empty())
        mountPoint = platform.disks().mountDisk(driveText);
    // With no mount point the counts stay zero, which callers see as zero free bytes.
    const DiskCounts counts =
        mountPoint.empty() ? DiskCounts{} : platform.folders().queryDisk(RootOf(mountPoint));
    DiskSpace space;
    space.sectorsPerCluster = counts.sectorsPerCluster;
    space.bytesPerSector = counts.bytesPerSector;
    space.freeClusters = counts.freeClusters;
    space.totalClusters = counts.totalClusters;
    // Bytes are clusters times cluster size. With 1 sector of 512 bytes per cluster and 2847
    // clusters, all free, this gives 1457664 free bytes and, below, 0 used.
    space.freeBytes = space.freeClusters * (space.sectorsPerCluster * space.bytesPerSector);
    space.usedBytes = space.sectorsPerCluster * space.bytesPerSector * space.totalClusters - space.freeBytes;
    return space;
}

std::string PathOnCurrentDisk(Platform& platform, const std::string& driveText, const std::string& diskRoot,
                              const std::string& path)
{
    // These cases return before the drive is asked, so a path elsewhere needs no disk in.
    if (driveText.empty() || diskRoot.empty() || path.compare(0, diskRoot.size(), diskRoot) != 0)
        return path;
    const std::string rest = path.substr(diskRoot.size());
    // With the root "/media/A", the path "/media/AB/x" leaves the rest "B/x" and is not moved.
    if (diskRoot.back() != Separator && !rest.empty() && rest.front() != Separator)
        return path;  // a sibling folder whose name starts alike
    const std::string now = platform.disks().drive(driveText).mountPoint;
    // Going on with an empty mount point would turn the path into one below the file system's
    // root.
    if (now.empty())
        throw RunError(err::DiskNotReady);
    if (now == diskRoot)
        return path;
    // Moving from "/media/A" to "/media/B", "/media/A/f.1" leaves "/f.1", which brings its own
    // separator. A root that ends in one, such as "/", leaves "f.1", so OnDrive has to add it.
    return diskRoot.back() == Separator ? OnDrive(now, rest) : now + rest;
}

DiskPlan PlanJobDisks(Platform& platform, const SplitJob& job, std::int64_t recoveryDisks, bool dosForm)
{
    // The job must already hold the first disk's size and cluster. The checksums and memory
    // choices keep their defaults.
    DiskPlanChoices choices;
    choices.diskBytes = job.diskSize;
    choices.clusterBytes = job.diskCluster;
    choices.sourceLength = job.sourceSize;
    choices.outputBase = OutputBaseFor(platform, job.outputName, job.sourcePath);
    choices.sourcePath = job.sourcePath;
    choices.dosForm = dosForm;
    choices.recoveryDisks = recoveryDisks;
    return PlanDisks(choices);
}

std::string DisksNeededText(std::int64_t disks)
{
    return Arg(Tr("DiskChecks", "You will need to have %1 disks."), {std::to_string(disks)});
}

// Each round proposes a name, prompts, measures the disk and then either accepts it or offers a
// retry. Job fields are written only once the disk has proved blank and smaller than the source.
FirstDiskOutcome PrepareDirectDisk(Platform& platform, SplitJob& job, DirectDiskHost& host)
{
    for (;;) {
        const std::string id = host.driveText();
        // Even a source path without a folder is proposed on the disk, so the
        // pieces always go there.
        const Drive before = platform.disks().drive(id);
        if (!before.mountPoint.empty())
            host.setOutputNameText(OnDrive(before.mountPoint, NamePart(job.sourcePath)));
        // Kept to tell after the prompt whether the disk sits at another folder, which makes the
        // proposed name out of date.
        std::string proposedUnder = before.mountPoint;
        platform.dialogs().messageBox(
            Arg(Tr("DiskChecks", "Please insert a blank disk in drive %1"), {before.name}), Buttons::Ok,
            Icon::None);

        // The disk may have come in only now, or been mounted at another folder.
        const DiskSpace space = QueryDiskSpace(platform, id);
        const std::string mountPoint = platform.disks().drive(id).mountPoint;
        std::string refusal;
        // The comparison is strict: a blank disk with exactly as many free bytes as the source is
        // long holds the whole file and is refused as large enough.
        if (Blank(space) && space.freeBytes != 0 && space.freeBytes < job.sourceSize) {
            if (mountPoint != proposedUnder)
                host.setOutputNameText(OnDrive(mountPoint, NamePart(job.sourcePath)));
            job.diskRoot = mountPoint;
            job.diskSize = space.freeBytes;
            job.diskCluster = space.sectorsPerCluster * space.bytesPerSector;
            host.setSizeText(std::to_string(space.freeBytes));  // the plan follows the size box
            // Read after the size text is set, as the piece count follows it. Recovery data
            // replaces this count with the plan's, which adds the volumes and perhaps a disk for
            // the join files.
            job.diskCount = job.pieceCount;
            try {
                if (const std::int64_t lost = host.recoveryDisks(); lost > 0) {
                    const DiskPlan plan = PlanJobDisks(platform, job, lost, host.dosForm());
                    host.setSizeText(std::to_string(plan.pieceSize));  // room for a volume beside each piece
                    job.diskCount = plan.disks();
                }
            } catch (const Refused& tooSmall) {
                // Planning found no room or too little memory; the text goes to the retry question
                // below instead of ending the wizard.
                refusal = tooSmall.what();
            }
            if (refusal.empty()) {
                platform.dialogs().messageBox(DisksNeededText(job.diskCount), Buttons::Ok, Icon::None);
                return FirstDiskOutcome::GoOn;
            }
        }
        // A refusal already made: blank, but too small for the recovery data chosen.
        if (refusal.empty()) {
            // The default stands for a disk with at least the source's length free, blank or not.
            // For a source of 3000000 bytes, a used disk with 1000000 free is reported as having
            // data, and one with 0 free as not accessible or full.
            refusal = Tr("DiskChecks", "This disk has enough space for the file.");
            if (!Blank(space) && space.freeBytes > 0 && job.sourceSize >= space.freeBytes)
                refusal = Tr("DiskChecks", "This disk already has data on it.");
            else if (space.freeBytes == 0)
                refusal = Tr("DiskChecks", "This disk is not accessable, or is full.");
        }

        // Retry starts over with the proposal, because the next disk may be mounted elsewhere.
        if (platform.dialogs().messageBox(refusal, Buttons::RetryCancel, Icon::None) == Answer::Retry)
            continue;
        return job.splitMode == SplitMode::DirectToDisks ? FirstDiskOutcome::End : FirstDiskOutcome::GoBack;
    }
}

void WaitForNextDisk(Platform& platform, const std::string& driveText, std::int64_t freeBytes, bool atLeast)
{
    for (;;) {
        if (platform.dialogs().messageBox(Tr("DiskChecks", "Please insert the next disk."), Buttons::OkCancel,
                                          Icon::Exclamation) == Answer::Cancel)
            throw Cancelled{};
        const DiskSpace space = QueryDiskSpace(platform, driveText);
        // An exact match is wanted unless atLeast is set: for 1457664 bytes, a blank disk with
        // 1457665 free is refused without it and taken with it.
        if (Blank(space) && space.freeBytes != 0 &&
            (atLeast ? space.freeBytes >= freeBytes : space.freeBytes == freeBytes))
            return;
        platform.dialogs().messageBox(
            Tr("DiskChecks", "This disk won't work.  Try another... (add a more descriptive error message!)"),
            Buttons::Ok, Icon::None);
    }
}

}  // namespace divaro
