#pragma once
// How many bytes the recovery files of a set of one-slice pieces take, and the
// piece size that leaves room for one volume on a disk of a given size.

#include <cstdint>
#include <string>

namespace divaro::recovery {

// The index of `pieces` pieces of the output base: main, file descriptions, slice
// checksums and creator packets, as the writer lays them out.
std::int64_t IndexBytes(const std::string& outputBase, std::int64_t pieces);
// One volume of one slice of pieceSize: its recovery packet and its copy of the index.
std::int64_t VolumeBytes(const std::string& outputBase, std::int64_t pieceSize, std::int64_t pieces);
// The largest piece size, a multiple of 4, whose volume fits a disk of diskBytes
// when `length` bytes are cut into pieces of it; 0 when none does.
std::int64_t PieceSizeLeavingRoom(std::int64_t diskBytes, std::int64_t length, const std::string& outputBase);

}  // namespace divaro::recovery
