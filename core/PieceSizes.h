#pragma once
// The piece sizes known by name, for the common limits of the media pieces go
// on. One row each: the terminal reads them, --help lists them, and a test holds
// the completion and the man page to them. A new preset is one row here.

#include <cstdint>
#include <span>
#include <string_view>

#include "PiecePlan.h"

namespace divaro {

struct NamedSize {
    std::string_view name;  // as typed after --size, in any case
    std::int64_t bytes;
    std::string_view what;  // its line in --help, after the byte count
};

inline constexpr std::int64_t KiB = 1024;
inline constexpr std::int64_t MiB = 1024 * KiB;
inline constexpr std::int64_t GiB = 1024 * MiB;

inline constexpr NamedSize NamedSizeTable[] = {
    {"floppy", FloppySize, "a 3.5-inch floppy disk (the default)"},
    {"cd", 700 * MiB, "700 MiB, a CD-R"},
    {"dvd", 4700000000, "4.7 GB, a single-layer DVD"},
    {"fat32", 4 * GiB - 1, "4 GiB - 1, the largest file on FAT32"},
};

inline constexpr std::span<const NamedSize> NamedSizes() { return NamedSizeTable; }

}  // namespace divaro
