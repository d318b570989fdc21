#include "RemovableOutput.h"

#include "OutputNaming.h"
#include "platform/Platform.h"

namespace divaro {

bool OnRemovableDrive(Platform& platform, const std::string& outputBase)
{
    const std::string folder = FolderOf(outputBase);
    const std::optional<FileId> here = platform.paths().fileId(folder.empty() ? "." : folder);
    if (!here)
        return false;
    // The same file system as a removable drive's mounted disk, however the path reaches it.
    for (const Drive& drive : platform.disks().drives()) {
        if (!drive.removable || drive.mountPoint.empty())
            continue;
        if (const std::optional<FileId> root = platform.paths().fileId(drive.mountPoint); root && root->device == here->device)
            return true;
    }
    return false;
}

}  // namespace divaro
