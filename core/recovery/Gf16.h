#pragma once
// Arithmetic in GF(2^16) with the generator x^16 + x^12 + x^3 + x + 1 (0x1100B), the
// field of the recovery data; regions are 16-bit little-endian words.

#include <cstddef>
#include <cstdint>

namespace divaro::recovery {

// The field; the one instance is read-only once made, so any thread may use it.
class Gf16 {
public:
    static const Gf16& field();

    std::uint16_t multiply(std::uint16_t a, std::uint16_t b) const;
    std::uint16_t inverse(std::uint16_t a) const;  // a != 0
    std::uint16_t power(std::uint16_t a, std::uint32_t e) const;
    // target ^= factor * source, word by word; bytes even. Any alignment.
    void multiplyAdd(std::uint16_t factor, const void* source, void* target, std::size_t bytes) const;

    Gf16(const Gf16&) = delete;
    Gf16& operator=(const Gf16&) = delete;

private:
    Gf16();
    ~Gf16();
    struct State;
    State* state_;
};

// The constant of input slice i (0-based): 2^n for the i-th n >= 1 not divisible by
// 3, 5, 17 or 257. There are 32768 of them, so at most that many input slices.
constexpr std::int64_t MostInputSlices = 32768;
std::uint16_t SliceConstant(std::int64_t i);

}  // namespace divaro::recovery
