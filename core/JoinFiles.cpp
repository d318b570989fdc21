/*
 * Builds the script's whole text before creating its file, which stays under a temporary name
 * until the set is committed.
 */
#include "JoinFiles.h"

#include "JoinFileSet.h"
#include "platform/Platform.h"

namespace divaro {

void WriteJoinScript(Platform& platform, const JoinPlan& plan, JoinFileSet& files)
{
    const std::string text = JoinScriptText(plan);
    files.create(2, JoinScriptFileName(plan.outputBase));
    if (!text.empty())
        platform.files().writeAt(2, 1, text.data(), text.size());
    files.close(2);
}

}  // namespace divaro
