#include "ProgramVersion.h"

#include "platform/Version.h"

namespace divaro {

VersionInfo ProgramVersion()
{
    VersionInfo v;
    v.productName = version::ProductName;
    v.fileDescription = version::FileDescription;
    v.title = version::Title;
    v.major = version::Major;
    v.minor = version::Minor;
    v.revision = version::Revision;
    v.legalCopyright = version::LegalCopyright;
    v.legalTrademarks = version::LegalTrademarks;
    return v;
}

}  // namespace divaro
