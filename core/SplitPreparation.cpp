/*
 * Takes the user's choices through the steps that must come before a split and gives back a job, a
 * request and the list of files that would be replaced. Each step uses what earlier ones put into
 * the job: the length feeds the plan, and the plan's piece count feeds the recovery count and the
 * safety checks. A refusal leaves by exception, so a caller that receives a PreparedSplit knows
 * every step has passed.
 */
#include "SplitPreparation.h"

#include "OutputLock.h"
#include "Messages.h"
#include "OutputNaming.h"
#include "recovery/SplitRecovery.h"
#include "platform/Platform.h"

namespace divaro {

void MeasureSource(Platform& platform, SplitJob& job)
{
    CheckSourceIsFile(platform, job.sourcePath);
    CheckNameEncoding(job.sourcePath);
    job.sourceSize = platform.paths().fileLength(job.sourcePath);
}

ExistingOutput CheckOutput(Platform& platform, const SplitRequest& request)
{
    return CheckSplitIsSafe(platform, request.sourcePath, request.outputBase, request.pieceCount,
                            request.dosForm, request.checksums, request.recovery);
}

PreparedSplit PrepareSplit(Platform& platform, const SplitChoices& choices, const AskReplace& mayReplace)
{
    PreparedSplit prepared;
    SplitJob& job = prepared.job;
    job.sourcePath = choices.sourcePath;
    MeasureSource(platform, job);

    ComputePiecePlan(job, choices.pieceSize);
    // The plan is tested before any output name is worked out, so a size that fits badly is
    // refused without touching the output folder.
    if (!SplitPossible(job, choices.pieceSize))
        throw PlanRefused(job.sourcePath, job.sourceSize, choices.pieceSize);

    job.outputName = choices.outputName.value_or(job.sourcePath);
    job.outputBase = OutputBaseFor(platform, job.outputName, job.sourcePath);
    if (choices.dosForm) {
        if (const std::string fault = DosNameFault(job.outputBase, job.sourcePath); !fault.empty())
            throw FormRefused(fault);
    }

    // One run per set: taken before any question, held until the run or the process ends.
    LockOutputBase(platform, job.outputBase);

    SplitRequest& request = prepared.request;
    // Replaces the whole request, so the choices the job does not carry must be set after this
    // line.
    request = SplitRequest::From(job);
    request.dosForm = choices.dosForm;
    request.checksums = choices.checksums;
    request.recovery = recovery::RecoverySlicesFor(choices.recovery, choices.recoveryPercent, job.pieceCount);
    prepared.existing = CheckOutput(platform, request);
    // The question is put only when something exists; a first split into an empty folder never
    // calls mayReplace.
    if (prepared.existing.count > 0 && !mayReplace(prepared.existing))
        throw ReplaceRefused(prepared.existing);
    ProbeOutputFolder(platform, job.outputBase);
    // Set last, so that no request is marked as checked when a step before it threw.
    request.safetyChecked = true;
    return prepared;
}

}  // namespace divaro
