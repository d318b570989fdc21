#pragma once
// One split prepared in order, the same for every front-end: the source's kind,
// its name's encoding and its length, the plan, the output base, the batch form,
// the safety checks with what of the plan exists already, and the probe.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "PiecePlan.h"
#include "PieceWriter.h"
#include "SafetyChecks.h"
#include "SplitJob.h"
#include "Refused.h"

namespace divaro {

class Platform;

// Every choice of the user that decides the split.
struct SplitChoices {
    std::string sourcePath;
    std::int64_t pieceSize = FloppySize;
    std::optional<std::string> outputName;  // none: the source's own name
    bool dosForm = false;
    bool checksums = true;
    std::int64_t recovery = 0;     // pieces that may be lost, or with recoveryPercent a percentage of them
    bool recoveryPercent = false;
};

// Refusals a front-end words itself, each with what it needs to say why.
class PlanRefused : public Refused {  // the size would not give two pieces
public:
    PlanRefused(std::string path, std::int64_t size, std::int64_t piece)
        : Refused("pieces would not make two"),
          sourcePath(std::move(path)),
          sourceSize(size),
          pieceSize(piece)
    {
    }
    std::string sourcePath;
    std::int64_t sourceSize;
    std::int64_t pieceSize;
};
class FormRefused : public Refused {  // the MS-DOS form cannot carry these names
public:
    explicit FormRefused(const std::string& why) : Refused(why), fault(why) {}
    std::string fault;
};
class ReplaceRefused : public Refused {  // files of the plan exist and may not be replaced
public:
    explicit ReplaceRefused(ExistingOutput files) : Refused(files.first), existing(std::move(files)) {}
    ExistingOutput existing;
};

struct PreparedSplit {
    SplitJob job;
    SplitRequest request;     // safetyChecked: the checks ran just now
    ExistingOutput existing;  // what of the plan exists already (and may be replaced)
};

// The source's kind and name encoding checked, its length measured into job.
// Throws SourceRefused, or RunError when it cannot be measured.
void MeasureSource(Platform& platform, SplitJob& job);
// The safety checks of the request, once, and what of its plan exists already.
ExistingOutput CheckOutput(Platform& platform, const SplitRequest& request);

// Asked when files of the plan exist; false refuses the split.
using AskReplace = std::function<bool(const ExistingOutput&)>;

// Every step above in order, the lock of the output base (BaseTaken when another
// run holds it) before the checks, then the probe of the output folder. Throws the
// refusals above, SourceRefused, Refused, or RunError; nothing is written
// but the probe's own file, which is gone again.
PreparedSplit PrepareSplit(Platform& platform, const SplitChoices& choices, const AskReplace& mayReplace);

}  // namespace divaro
