/*
 * Fills the version record and the --version line from the same constants, so the two agree; the
 * line carries the title, not the product name, and already ends with its line break.
 */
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

std::string VersionLine(const std::string& command)
{
    return command + " (" + version::Title + ") " + std::to_string(version::Major) + "." +
           std::to_string(version::Minor) + "." + std::to_string(version::Revision) + "\n";
}

}  // namespace divaro
