#pragma once
// The checksum manifest beside the pieces: one "HEX  NAME" line per piece, as
// `sha256sum -c` reads it in the pieces' folder.

#include <optional>
#include <string>
#include <vector>

#include "PieceHasher.h"

namespace divaro {

struct ManifestLine {
    Sha256 digest{};
    std::string name;  // a file name in the manifest's folder
};

// The manifest of pieces 1 to digests.size() of the prefix (its name part is used).
std::string ManifestText(const std::string& outputBase, const std::vector<Sha256>& digests);
// The lines of a manifest; nullopt when a line is not in the checksum format.
std::optional<std::vector<ManifestLine>> ParseManifest(const std::string& text);

}  // namespace divaro
