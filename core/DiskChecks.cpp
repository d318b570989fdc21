#include "DiskChecks.h"

#include "OutputNaming.h"
#include "SplitJob.h"
#include "platform/Platform.h"

namespace divaro {

namespace {

constexpr char Separator = HostPathRule == PathRule::Windows ? '\\' : '/';

// The folder that is queried for a drive: on Windows the drive's root folder,
// here the mount point itself.
std::string RootOf(const std::string& driveText)
{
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

bool Blank(const DiskSpace& space) { return space.usedBytes < 1; }

}  // namespace

DiskSpace QueryDiskSpace(Platform& platform, const std::string& driveText)
{
    const DiskCounts counts = platform.queryDisk(RootOf(driveText));
    DiskSpace space;
    space.sectorsPerCluster = counts.sectorsPerCluster;
    space.bytesPerSector = counts.bytesPerSector;
    space.freeClusters = counts.freeClusters;
    space.totalClusters = counts.totalClusters;
    space.freeBytes = space.freeClusters * (space.sectorsPerCluster * space.bytesPerSector);
    space.usedBytes = space.sectorsPerCluster * space.bytesPerSector * space.totalClusters - space.freeBytes;
    return space;
}

void PrepareDirectDisk(Platform& platform, SplitJob& job, DirectDiskHost& host)
{
    for (;;) {
        const std::string drive = host.driveText();
        // Even a source path without a folder is proposed on the disk, so the
        // pieces always go there.
        host.setOutputNameText(OnDrive(drive, NamePart(job.sourcePath)));
        platform.messageBox("Please insert a blank disk in drive " + drive, Buttons::Ok, Icon::None);

        const DiskSpace space = QueryDiskSpace(platform, drive);
        if (Blank(space) && space.freeBytes != 0 && space.freeBytes < job.sourceSize) {
            host.setSizeText(std::to_string(space.freeBytes));  // the plan follows the size box
            platform.messageBox("You will need to have " + std::to_string(job.pieceCount) + " disks.",
                                Buttons::Ok, Icon::None);
            host.next();
            return;
        }
        const char* refusal = "This disk has enough space for the file.";
        if (!Blank(space) && space.freeBytes > 0 && job.sourceSize >= space.freeBytes)
            refusal = "This disk already has data on it.";
        else if (space.freeBytes == 0)
            refusal = "This disk is not accessable, or is full.";

        if (platform.messageBox(refusal, Buttons::RetryCancel, Icon::None) == Answer::Retry)
            continue;
        if (job.splitMode == SplitMode::DirectToDisks)
            platform.endProgram();
        host.back();
        host.showDirectDisplay();
        return;
    }
}

void WaitForNextDisk(Platform& platform, const std::string& driveText, std::int64_t pieceSize)
{
    for (;;) {
        if (platform.messageBox("Please insert the next disk.", Buttons::OkCancel, Icon::Exclamation) ==
            Answer::Cancel)
            platform.endProgram();
        const DiskSpace space = QueryDiskSpace(platform, driveText);
        if (Blank(space) && space.freeBytes != 0 && space.freeBytes == pieceSize)
            return;
        platform.messageBox("This disk won't work.  Try another... (add a more descriptive error message!)",
                            Buttons::Ok, Icon::None);
    }
}

}  // namespace divaro
