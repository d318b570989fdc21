#pragma once
// A file kept open for reading after the handle that wrote or read it has moved on:
// the same open file, whatever its name names meanwhile. Usable from any thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace divaro {

class HeldFile {
public:
    virtual ~HeldFile() = default;
    // Up to count bytes from the 1-based position; fewer only where the file ends.
    // Throws RunError on a read failure.
    virtual std::size_t readAt(std::int64_t position, char* buffer, std::size_t count) = 0;
    // Hands `use` the count bytes from the 1-based position in place, without a copy.
    // False where it could not or a read costs less, or where a page failed halfway (the
    // file cut short, an I/O error): what `use` saw is then not to be trusted and the
    // caller reads instead.
    // `use` must not lock, allocate or throw.
    using InPlace = void (*)(void* context, const char* bytes, std::size_t count);
    virtual bool useInPlace(std::int64_t, std::size_t, InPlace, void*) { return false; }
    // Whether every byte of [position, position + length) lies in extents the file
    // system shares with another file (a clone). False where it cannot tell.
    virtual bool sharesExtents(std::int64_t position, std::int64_t length) = 0;
    // Files of the same nonzero domain are on one file system that can clone ranges
    // (share extents) between them; 0: this file's cannot.
    virtual std::uint64_t cloneDomain() = 0;
    virtual const std::string& path() const = 0;
};

}  // namespace divaro
