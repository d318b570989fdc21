#pragma once
// MD5 and CRC-32, the checksums of the recovery format.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace divaro::recovery {

using Md5 = std::array<unsigned char, 16>;

class Md5Digest {
public:
    Md5Digest();
    ~Md5Digest();
    Md5Digest(Md5Digest&&) noexcept;
    Md5Digest& operator=(Md5Digest&&) noexcept;
    void add(const void* data, std::size_t count);
    void addZeros(std::size_t count);
    Md5 finish();  // the context starts again afterwards
    Md5Digest copy() const;
    // Whether the bytes added so far are whole 64-byte blocks.
    bool wholeBlocks() const;
    // Adds `blocks` 64-byte blocks to each of `lanes` digests, digest i's from data[i];
    // each digest holds whole blocks. Several at once share the CPU's vector registers
    // where it has them.
    static void addBlocks(Md5Digest* const* digests, const unsigned char* const* data, std::size_t lanes,
                          std::size_t blocks);

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

Md5 Md5Of(std::string_view bytes);

// CRC-32 as zlib computes it; crc 0 starts.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t count);
std::uint32_t Crc32Zeros(std::uint32_t crc, std::size_t count);

}  // namespace divaro::recovery
