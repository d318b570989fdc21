/*
 * Claims an output base for one writer through the platform's folders and ties the claim to an
 * object's lifetime.
 */
#include "OutputLock.h"

#include "Messages.h"
#include "OutputNaming.h"
#include "platform/Platform.h"

namespace divaro {

void LockOutputBase(Platform& platform, const std::string& outputBase)
{
    if (!platform.folders().lockBase(outputBase))
        throw BaseTaken(Arg(Tr("OutputLock", "Another split is writing the pieces %1 right now.  Please wait "
                                             "until it has finished, or choose a different output name."),
                            {PatternName(outputBase)}));
}

OutputLock::OutputLock(Platform& platform, std::string outputBase)
    : platform_(platform), outputBase_(std::move(outputBase))
{
    // When this throws, the destructor does not run, so a lock that another run holds is not
    // released from here.
    LockOutputBase(platform_, outputBase_);
}

OutputLock::~OutputLock() { platform_.folders().unlockBase(outputBase_); }

}  // namespace divaro
