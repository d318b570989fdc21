/*
 * Multiplies in the 16-bit field through one shared library object, either single words or whole
 * regions XORed into a target. Gf16::field() makes that object on first use, and SliceConstant
 * fills its table through it, also once. multiplyAdd picks one of three paths by length and
 * alignment, with the same result.
 */
#include "Gf16.h"

extern "C" {
#include <gf_complete.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/RunError.h"

namespace divaro::recovery {

namespace {

constexpr std::size_t Alignment = 16;
constexpr std::size_t StagingBytes = 64 * 1024;
constexpr std::size_t SmallBytes = 64;  // shorter regions word by word
constexpr std::size_t MostRegionBytes = std::size_t{1} << 30;  // the library counts bytes in an int

struct Staging {
    alignas(Alignment) unsigned char bytes[StagingBytes];
};

}  // namespace

struct Gf16::State {
    gf_t gf{};
};

Gf16::Gf16() : state_(new State)
{
    if (!gf_init_easy(&state_->gf, 16))
        throw RunError(err::DeviceIO);  // as a digest that cannot start
}

Gf16::~Gf16()
{
    gf_free(&state_->gf, 1);
    delete state_;
}

const Gf16& Gf16::field()
{
    static const Gf16 field;
    return field;
}

std::uint16_t Gf16::multiply(std::uint16_t a, std::uint16_t b) const
{
    return static_cast<std::uint16_t>(state_->gf.multiply.w32(&state_->gf, a, b));
}

std::uint16_t Gf16::inverse(std::uint16_t a) const
{
    return static_cast<std::uint16_t>(state_->gf.inverse.w32(&state_->gf, a));
}

// Square and multiply: square runs through a, a^2, a^4 and so on, and the set bits of e pick the
// ones that go in. For e = 5 the result is a * a^4; e = 0 gives 1.
std::uint16_t Gf16::power(std::uint16_t a, std::uint32_t e) const
{
    std::uint16_t result = 1;
    std::uint16_t square = a;
    for (; e; e >>= 1) {
        if (e & 1)
            result = multiply(result, square);
        square = multiply(square, square);
    }
    return result;
}

void Gf16::multiplyAdd(std::uint16_t factor, const void* source, void* target, std::size_t bytes) const
{
    if (factor == 0 || bytes == 0)
        return;
    auto* gf = const_cast<gf_t*>(&state_->gf);
    auto* from = static_cast<unsigned char*>(const_cast<void*>(source));
    auto* to = static_cast<unsigned char*>(target);
    const auto fromAt = reinterpret_cast<std::uintptr_t>(from);
    const auto toAt = reinterpret_cast<std::uintptr_t>(to);
    if (bytes < SmallBytes) {
        for (std::size_t i = 0; i + 1 < bytes; i += 2) {
            const auto word = static_cast<std::uint16_t>(from[i] | from[i + 1] << 8);
            const std::uint16_t product = multiply(factor, word);
            to[i] ^= static_cast<unsigned char>(product & 0xff);
            to[i + 1] ^= static_cast<unsigned char>(product >> 8);
        }
        return;
    }
    if (fromAt % 2 == 0 && fromAt % Alignment == toAt % Alignment) {
        // A full chunk is 2^30 bytes, a multiple of 16, so later chunks stay as aligned as the
        // first. The last argument, 1, makes the library XOR into the target instead of
        // overwriting it.
        for (std::size_t done = 0; done < bytes;) {
            const std::size_t count = std::min(bytes - done, MostRegionBytes);
            gf->multiply_region.w32(gf, from + done, to + done, factor, static_cast<int>(count), 1);
            done += count;
        }
        return;
    }
    // The library wants both regions equally aligned on even addresses: the region
    // goes through aligned buffers.
    thread_local std::unique_ptr<Staging[]> staging;
    // Each thread has its own pair of buffers, as threads share the one field object.
    if (!staging)
        staging = std::make_unique<Staging[]>(2);
    for (std::size_t done = 0; done < bytes;) {
        const std::size_t count = std::min(bytes - done, StagingBytes);
        std::memcpy(staging[0].bytes, from + done, count);
        std::memcpy(staging[1].bytes, to + done, count);
        gf->multiply_region.w32(gf, staging[0].bytes, staging[1].bytes, factor, static_cast<int>(count), 1);
        std::memcpy(to + done, staging[1].bytes, count);
        done += count;
    }
}

std::uint16_t SliceConstant(std::int64_t i)
{
    static const std::vector<std::uint16_t> constants = [] {
        std::vector<std::uint16_t> all;
        all.reserve(MostInputSlices);
        const Gf16& gf = Gf16::field();
        std::uint16_t value = 1;
        // 65535 is 3 * 5 * 17 * 257, so the exponents kept share no factor with it, and the powers
        // of each constant run through all 65535 nonzero values. The first n kept are 1, 2, 4 and
        // 7, so slices 0 to 3 get 2, 4, 16 and 128.
        for (std::uint32_t n = 1; n < 65535; ++n) {
            value = gf.multiply(value, 2);
            if (n % 3 && n % 5 && n % 17 && n % 257)
                all.push_back(value);
        }
        return all;
    }();
    // at() throws std::out_of_range past the table; a negative i becomes a huge index and ends
    // there too.
    return constants.at(static_cast<std::size_t>(i));
}

}  // namespace divaro::recovery
