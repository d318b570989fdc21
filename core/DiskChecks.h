#pragma once
// Splitting directly to disks: the free-space query, the first-disk preparation
// and the check of each next disk.

#include <cstdint>
#include <string>

namespace divaro {

class Platform;
struct SplitJob;

struct DiskSpace {
    std::int64_t sectorsPerCluster = 0;
    std::int64_t bytesPerSector = 0;
    std::int64_t freeClusters = 0;
    std::int64_t totalClusters = 0;
    std::int64_t freeBytes = 0;
    std::int64_t usedBytes = 0;
};

// One query of the drive's root; zeros when it fails.
DiskSpace QueryDiskSpace(Platform& platform, const std::string& driveText);

// What the first-disk preparation needs of the wizard.
class DirectDiskHost {
public:
    virtual ~DirectDiskHost() = default;
    virtual std::string driveText() = 0;                          // drvDirect
    virtual void setOutputNameText(const std::string& text) = 0;  // txtFTSScript
    virtual void setSizeText(const std::string& text) = 0;        // txtExact, never cut
    virtual void next() = 0;                                      // cmdNext_Click
    virtual void back() = 0;                                      // cmdBack_Click
    virtual void showDirectDisplay() = 0;                         // optDirect_Click
};

// Proposes the output name on the disk, asks for a blank disk and tests it; on
// success sets the piece size and moves the wizard on, else back or the end.
void PrepareDirectDisk(Platform& platform, SplitJob& job, DirectDiskHost& host);
// Asks for the next disk until a blank one with exactly pieceSize free is in.
void WaitForNextDisk(Platform& platform, const std::string& driveText, std::int64_t pieceSize);

}  // namespace divaro
