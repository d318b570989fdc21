#pragma once
// The checksum manifest beside the pieces: a first line that records the number
// of pieces ("# Created with Divaro. Pieces: 3", a comment to `sha256sum -c`),
// then one "HEX  NAME" line per piece, as `sha256sum -c` reads it in the
// pieces' folder.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PieceHasher.h"

namespace divaro {

struct ManifestLine {
    Sha256 digest{};
    std::string name;  // a file name in the manifest's folder
};

// Appends the line of one piece.
void AppendManifestLine(std::string& text, const std::string& name, const Sha256& digest);
// Hands the manifest of pieces 1 to digests.size() of the prefix (its name part
// is used) to sink in order, in blocks of a bounded size.
void StreamManifest(const std::string& outputBase, const std::vector<Sha256>& digests,
                    const std::function<void(std::string_view)>& sink);
// The same manifest as one text.
std::string ManifestText(const std::string& outputBase, const std::vector<Sha256>& digests);
// The first line, recording the number of pieces.
std::string ManifestHeader(std::int64_t pieceCount);
// The lines of a manifest; nullopt when the first line records no count, a line
// is not in the checksum format, or the lines are not as many as recorded (a
// manifest cut off or not written by a split). `fault` receives which.
std::optional<std::vector<ManifestLine>> ParseManifest(const std::string& text, std::string* fault = nullptr);

}  // namespace divaro
