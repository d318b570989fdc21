/*
 * Compares the file open on a handle with the one now at its path, so that a split stops when
 * another program has replaced or changed its files. The two checks throw SplitBroken themselves,
 * while PieceChanged only builds it for the caller to throw. RemoveJoinFiles clears the join files
 * of a prefix; a stream split calls it before its first piece.
 */
#include "SplitIntegrity.h"

#include "Messages.h"
#include "recovery/SplitRecovery.h"

#include "OutputNaming.h"
#include "platform/Platform.h"

namespace divaro {

namespace {

std::string Unjoinable()
{
    return Tr(
        "SplitIntegrity",
        "The pieces written so far do not make up the file, and no batch file was written.  Please split "
        "the file again.");
}

}  // namespace

OpenFileState CheckStillNamed(Platform& platform, int handle, const std::string& path)
{
    // The handle keeps referring to the file that was opened even when another takes over its
    // name, so comparing identities finds a replacement that a look at the path alone would miss.
    const OpenFileState state = platform.files().openFileState(handle);
    if (platform.paths().fileId(path) != state.id)
        throw SplitBroken(
            Arg(Tr("SplitIntegrity",
                   "The file \"%1\" was replaced or removed by another program while it was written."),
                {path}) +
            "\r" + Unjoinable());
    return state;
}

SplitBroken PieceChanged(const std::string& path)
{
    return SplitBroken(Arg(Tr("SplitIntegrity", "The file \"%1\" was replaced, changed or removed by another "
                                                "program after it was written.\rThe pieces written so far do "
                                                "not make up the file, and no batch file was written.  Please "
                                                "split the file again."),
                           {path}));
}

// The first test to fail picks the message: length, then identity, then time of writing. A file
// planned at 1,000 bytes and now 1,200 long is reported by its two sizes, even if it was also
// replaced. Any difference in time counts, earlier as well as later.
void CheckSourceUnchanged(Platform& platform, int handle, const std::string& path, std::int64_t plannedSize,
                          std::int64_t writtenAt)
{
    const OpenFileState state = platform.files().openFileState(handle);
    if (state.length != plannedSize)
        throw SplitBroken(
            Arg(Tr("SplitIntegrity",
                   "The file \"%1\" changed while it was split: it was %2 bytes long and is now %3 bytes."),
                {path, std::to_string(plannedSize), std::to_string(state.length)}) +
            "\r" + Unjoinable());
    if (platform.paths().fileId(path) != state.id)
        throw SplitBroken(
            Arg(Tr("SplitIntegrity",
                   "The file \"%1\" changed while it was split: another file now bears its name."),
                {path}) +
            "\r" + Unjoinable());
    // Pieces read before and after another program's write would join into neither version.
    if (state.written != writtenAt)
        throw SplitBroken(
            Arg(Tr("SplitIntegrity", "The file \"%1\" changed while it was split: another program wrote to it."),
                {path}) +
            "\r" + Unjoinable());
}

void RemoveJoinFiles(Platform& platform, const std::string& outputBase)
{
    // These names are derived from the prefix whether or not such files exist, hence the test
    // before each deletion.
    for (const std::string& name : JoinFileNames(outputBase)) {
        if (platform.paths().exists(name))
            platform.paths().deleteFile(name);
    }
    for (const std::string& name : recovery::ExistingRecoveryFiles(platform, outputBase))
        platform.paths().deleteFile(name);
}

}  // namespace divaro
