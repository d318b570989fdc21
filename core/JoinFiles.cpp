#include "JoinFiles.h"

#include <openssl/evp.h>

#include "Manifest.h"
#include "platform/Platform.h"

namespace divaro {

namespace {

void WriteWhole(Platform& platform, const std::string& path, const std::string& text)
{
    platform.close(2);
    platform.createForWriting(2, path);
    if (!text.empty())
        platform.writeAt(2, 1, text.data(), text.size());
    platform.close(2);
}

std::string HexSha256(const std::string& bytes)
{
    Sha256 digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        throw RunError(err::DeviceIO);
    return HexDigest(digest);
}

}  // namespace

void WriteJoinFiles(Platform& platform, JoinPlan plan, const std::vector<Sha256>& digests)
{
    plan.manifestDigest.clear();
    if (!digests.empty()) {
        const std::string manifest = ManifestText(plan.outputBase, digests);
        WriteWhole(platform, ManifestFileName(plan.outputBase), manifest);
        plan.manifestDigest = HexSha256(manifest);
    }
    WriteWhole(platform, JoinScriptFileName(plan.outputBase), JoinScriptText(plan));
}

}  // namespace divaro
