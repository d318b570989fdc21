/*
 * Works out how a source is divided over equal disks and how many disks that takes. Without
 * recovery data, a piece takes the whole free space and the counts follow at once. With it, the
 * piece is first made smaller to leave room for a volume, then the volumes are checked against the
 * memory limit, and last the generated join files are measured to see whether they fit beside the
 * last piece. That order matters, because the measuring uses the counts and sizes already put in
 * the plan.
 */
#include "DiskPlan.h"

#include <vector>

#include "BatchWriter.h"
#include "JoinScript.h"
#include "Manifest.h"
#include "Messages.h"
#include "Refused.h"
#include "recovery/Par2Format.h"
#include "recovery/SplitRecovery.h"
#include "recovery/VolumeRoom.h"

namespace divaro {

namespace {

std::int64_t Clusters(std::int64_t bytes, std::int64_t cluster)
{
    // Rounds up to whole clusters: 1500 bytes in clusters of 1024 take 2048, and 2048 stay 2048. A
    // cluster of 0 or 1 leaves the length alone.
    return cluster > 1 ? (bytes + cluster - 1) / cluster * cluster : bytes;
}

// What the join files take on the last disk: each rounded up to whole clusters.
std::int64_t JoinFileRoom(const DiskPlanChoices& choices, const DiskPlan& plan)
{
    const std::int64_t cluster = choices.clusterBytes;
    std::int64_t room = 0;
    // The texts are really generated and then measured, so the room follows from the names and
    // counts of this job. A refused batch text adds nothing.
    try {
        room += Clusters(static_cast<std::int64_t>(RecombineBatchText(choices.outputBase, choices.sourcePath,
                                                                      plan.pieceCount, choices.dosForm)
                                                       .size()),
                         cluster);
    } catch (const Refused&) {
        // the split refuses such names later, with its own message
    }
    JoinPlan script{choices.outputBase, choices.sourcePath, plan.pieceCount, plan.pieceSize, plan.lastPieceSize,
                    {}, plan.volumes > 0};
    if (choices.checksums) {
        // Only the length of the text counts here: 64 characters, as many as a SHA-256 digest
        // takes in hex. The manifest below is likewise measured with one digest per piece.
        script.manifestDigest.assign(64, '0');
        const std::vector<Sha256> digests(static_cast<std::size_t>(plan.pieceCount));
        room += Clusters(static_cast<std::int64_t>(ManifestText(choices.outputBase, digests).size()), cluster);
    }
    room += Clusters(static_cast<std::int64_t>(JoinScriptText(script).size()), cluster);
    if (plan.volumes > 0)
        room += Clusters(recovery::IndexBytes(choices.outputBase, plan.pieceCount), cluster);
    return room;
}

}  // namespace

DiskPlan PlanDisks(const DiskPlanChoices& choices)
{
    DiskPlan plan;
    plan.pieceSize = choices.diskBytes;
    if (choices.recoveryDisks > 0) {
        plan.pieceSize = recovery::PieceSizeLeavingRoom(choices.diskBytes, choices.sourceLength, choices.outputBase);
        // Zero is the answer for a disk too small for a piece and its volume.
        if (plan.pieceSize == 0)
            throw Refused(Arg(Tr("DiskPlan", "A disk of %1 bytes has no room for a piece and its recovery data."),
                              {std::to_string(choices.diskBytes)}));
    }
    // Returns zero counts for a disk without space and keeps the division below from dividing by
    // zero.
    if (plan.pieceSize <= 0)
        return plan;
    // Rounds up. A source of 3000000 bytes in pieces of 1457664 gives 3 pieces, the last with
    // 3000000 - 2 * 1457664 = 84672 bytes.
    plan.pieceCount = (choices.sourceLength + plan.pieceSize - 1) / plan.pieceSize;
    plan.lastPieceSize = choices.sourceLength - plan.pieceSize * (plan.pieceCount - 1);
    if (choices.recoveryDisks == 0)
        return plan;
    plan.volumes = recovery::RecoverySlicesFor(choices.recoveryDisks, false, plan.pieceCount);
    plan.volumeBytes = recovery::VolumeBytes(choices.outputBase, plan.pieceSize, plan.pieceCount);
    // Each disk leaves the drive before the next comes in: the volumes are built
    // while the pieces are written, all at once.
    const auto slice = static_cast<std::size_t>(recovery::SliceSizeFor(plan.pieceSize));
    // Dividing the memory, rather than multiplying slice by volumes, cannot overflow. With 256 MiB
    // and slices of 1 MiB, 256 volumes pass and 257 are refused.
    if (slice > choices.memory || static_cast<std::size_t>(plan.volumes) > choices.memory / slice)
        throw Refused(Arg(Tr("DiskPlan", "Recovery data for %1 disks of %2 bytes needs more than %3 MiB of memory "
                                         "while the disks are written.  Choose fewer lost disks."),
                          {std::to_string(plan.volumes), std::to_string(choices.diskBytes),
                           std::to_string(choices.memory / (1024 * 1024))}));
    // The last piece is rounded up too: 84672 bytes in clusters of 512 take 84992, so a disk of
    // 1457664 has 1372672 left for the join files.
    plan.joinDisk = JoinFileRoom(choices, plan) >
                    choices.diskBytes - Clusters(plan.lastPieceSize, choices.clusterBytes);
    return plan;
}

}  // namespace divaro
