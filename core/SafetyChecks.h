#pragma once
// Refusals made before anything is written: a source that is not a regular file,
// names the output folder cannot hold, a split that would overwrite its own
// source, or whose batch file could not rebuild the source under its name. They
// cost what the output folder holds, whatever the number of pieces.

#include <cstdint>
#include <string>

#include "Refused.h"

namespace divaro {

class Platform;

// A refusal of the file to split itself; the place that reports it adds its own
// sentence (which file to choose instead).
class SourceRefused : public Refused {
public:
    using Refused::Refused;
};

// The files of a plan (pieces, batch file, other join files) that exist already.
struct ExistingOutput {
    std::int64_t count = 0;
    std::string first;  // in the order the split writes them
};

// Throws SourceRefused when the path names something other than a regular file
// (a folder, a FIFO, a socket, a device). Never opens it. A missing path passes:
// measuring it reports that.
void CheckSourceIsFile(Platform& platform, const std::string& sourcePath);
// Throws SourceRefused when the source's name part is not valid UTF-8.
void CheckNameEncoding(const std::string& sourcePath);
// The same refusal for a path whose undecodable bytes a text conversion turned
// into U+FFFD, so that it names no file any more.
void CheckNameSurvived(Platform& platform, const std::string& sourcePath);

// Runs every check above and below and reports what of the plan exists already.
// Throws Refused when recovery data is asked for more pieces than a recovery set holds, when a piece name or the name of a join file (the checksum
// manifest only when one is written; the recovery files of `recovery` volumes) is longer than the output folder takes, when a piece, the batch file or
// the probe would be the source itself (by file identity), when the rebuilt name would equal a piece or a
// join file as Windows compares names, or when a name cannot go into the batch file. Throws RunError when the
// output folder cannot be read.
ExistingOutput CheckSplitIsSafe(Platform& platform, const std::string& sourcePath,
                                const std::string& outputBase, std::int64_t pieceCount, bool dosForm,
                                bool manifest = true, std::int64_t recovery = 0);

// The question asked before existing files are replaced.
std::string ReplaceQuestion(const ExistingOutput& existing);

}  // namespace divaro
