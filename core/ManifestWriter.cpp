/*
 * Builds the manifest in memory line by line, hands it on in blocks with their offsets, and hashes
 * the same bytes as they leave, so the digest needs no second reading.
 */
#include "ManifestWriter.h"

#include "Manifest.h"
#include "OutputNaming.h"
#include "PieceHasher.h"
#include "platform/RunError.h"

namespace divaro {

namespace {

constexpr std::size_t Block = 1 << 16;

}  // namespace

ManifestWriter::ManifestWriter(const std::string& outputBase, std::int64_t pieceCount)
    : base_(NamePart(outputBase))
{
    if (!own_.start())
        throw RunError(err::DeviceIO);
    held_.reserve(Block + 512);
    held_ = ManifestHeader(pieceCount);
}

void ManifestWriter::add(const Sha256& digest)
{
    // The piece number comes from the order of the calls alone, so a digest skipped or added twice
    // would shift every later name.
    ++pieces_;
    AppendManifestLine(held_, PieceFileName(base_, pieces_), digest);
}

bool ManifestWriter::full() const { return held_.size() >= Block; }

void ManifestWriter::flush(const Sink& sink, bool all)
{
    if (held_.empty() || (!all && !full()))
        return;
    // The sink runs first: if it throws, text, offset and digest are unchanged. Blocks end at
    // whole lines, so one of 65,600 bytes puts the next at offset 65,600.
    sink(flushed_, held_);
    if (!own_.add(held_.data(), held_.size()))
        throw RunError(err::DeviceIO);
    flushed_ += static_cast<std::int64_t>(held_.size());
    held_.clear();
}

std::string ManifestWriter::digestHex() const { return digestHex({}); }

std::string ManifestWriter::digestHex(std::string_view more) const
{
    // A copy of the running state, so more lines may still follow.
    Sha256Digest copy;
    Sha256 digest{};
    if (!copy.copyFrom(own_) || !copy.add(more.data(), more.size()) || !copy.finish(digest))
        throw RunError(err::DeviceIO);
    return HexDigest(digest);
}

}  // namespace divaro
