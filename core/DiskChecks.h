#pragma once
// Splitting directly to disks: the free-space query, the first-disk preparation
// and the check of each next disk.

#include <cstdint>
#include <string>

#include "DiskPlan.h"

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

// One query of the root of the drive's current disk; zeros when no disk is in or
// the query fails.
DiskSpace QueryDiskSpace(Platform& platform, const std::string& driveText);

// A path below the mount point `diskRoot` of an earlier disk, moved below the
// mount point of the disk in the drive now (an automounter mounts each disk at a
// folder of its own). Other paths, and any path when no drive is given, stay.
// RunError 71 when the drive has no disk in.
std::string PathOnCurrentDisk(Platform& platform, const std::string& driveText, const std::string& diskRoot,
                              const std::string& path);

// What the first-disk preparation needs of the wizard.
class DirectDiskHost {
public:
    virtual ~DirectDiskHost() = default;
    virtual std::string driveText() = 0;                          // drvDirect
    virtual void setOutputNameText(const std::string& text) = 0;  // txtFTSScript
    virtual void setSizeText(const std::string& text) = 0;        // txtExact, never cut
    // The recovery choice of the recombine page, as it stands now.
    virtual std::int64_t recoveryDisks() { return 0; }
    virtual bool dosForm() { return false; }
};

// The disks of the job's split from its first disk (job.diskSize) with these choices.
// Throws Refused as PlanDisks does.
DiskPlan PlanJobDisks(Platform& platform, const SplitJob& job, std::int64_t recoveryDisks, bool dosForm);
// "You will need to have N disks."
std::string DisksNeededText(std::int64_t disks);

// Where the wizard goes after the first-disk preparation.
enum class FirstDiskOutcome {
    GoOn,    // the disk is blank and too small for the file: on to the next step
    GoBack,  // refused and cancelled: back to the choice of the drive
    End,     // refused and cancelled after a launch straight to disks
};

// Proposes the output name on the disk, asks for a blank disk and tests it; on
// success sets the piece size (leaving room for the recovery volume when the host
// asks for recovery data) and keeps the disk's mount point, size and count in job.
FirstDiskOutcome PrepareDirectDisk(Platform& platform, SplitJob& job, DirectDiskHost& host);
// Asks for the next disk until a blank one with exactly freeBytes free is in, or
// with at least that much.
void WaitForNextDisk(Platform& platform, const std::string& driveText, std::int64_t freeBytes,
                     bool atLeast = false);

}  // namespace divaro
