#include "JoinFileSet.h"
#include "JoinFormats.h"
#include "JoinScript.h"
#include "JoinWriting.h"
#include "platform/Platform.h"

namespace divaro {

// OutputBase + "sh" in one write on handle 2, checking against the manifest written
// before it (sizes only without one).
void WriteScriptJoinFile(JoinWriting& writing)
{
    const JoinPlan plan{writing.outputBase,    writing.sourcePath,     writing.pieceCount, writing.pieceSize,
                        writing.lastPieceSize, writing.manifestDigest, writing.recovery};
    const std::string text = JoinScriptText(plan);
    writing.files.create(2, JoinScriptFileName(plan.outputBase));
    if (!text.empty())
        writing.platform.files().writeAt(2, 1, text.data(), text.size());
    writing.files.close(2);
}

}  // namespace divaro
