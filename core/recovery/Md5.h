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

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

Md5 Md5Of(std::string_view bytes);

// CRC-32 as zlib computes it; crc 0 starts.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t count);
std::uint32_t Crc32Zeros(std::uint32_t crc, std::size_t count);

}  // namespace divaro::recovery
