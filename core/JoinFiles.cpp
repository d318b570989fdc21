#include "JoinFiles.h"

#include "JoinFileSet.h"
#include "Manifest.h"
#include "Sha256.h"
#include "platform/Platform.h"

namespace divaro {

namespace {

void WriteWhole(Platform& platform, JoinFileSet& files, const std::string& path, const std::string& text)
{
    files.create(2, path);
    if (!text.empty())
        platform.files().writeAt(2, 1, text.data(), text.size());
    files.close(2);
}

// Writes the manifest as it is made, block by block, and returns its own digest.
std::string WriteManifest(Platform& platform, JoinFileSet& files, const std::string& outputBase,
                          const std::vector<Sha256>& digests)
{
    Sha256Digest running;
    if (!running.start())
        throw RunError(err::DeviceIO);
    files.create(2, ManifestFileName(outputBase));
    std::int64_t position = 1;
    StreamManifest(outputBase, digests, [&](std::string_view block) {
        platform.files().writeAt(2, position, block.data(), block.size());
        position += static_cast<std::int64_t>(block.size());
        if (!running.add(block.data(), block.size()))
            throw RunError(err::DeviceIO);
    });
    files.close(2);
    Sha256 digest{};
    if (!running.finish(digest))
        throw RunError(err::DeviceIO);
    return HexDigest(digest);
}

}  // namespace

void WriteJoinFiles(Platform& platform, JoinPlan plan, const std::vector<Sha256>& digests, JoinFileSet& files)
{
    plan.manifestDigest.clear();
    if (!digests.empty()) {
        plan.manifestDigest = WriteManifest(platform, files, plan.outputBase, digests);
    }
    WriteWhole(platform, files, JoinScriptFileName(plan.outputBase), JoinScriptText(plan));
}

}  // namespace divaro
