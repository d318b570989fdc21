/*
 * Computes MD5 and CRC-32 over bytes that arrive in parts. Md5Digest wraps libcrypto's context,
 * and addBlocks steps up to sixteen such contexts together in AVX-512 registers, writing the state
 * back so that add and finish can carry on from it. Crc32 folds long runs with carry-less
 * multiplication and leaves the tail to zlib. Both fast paths are compiled for x86-64 and chosen
 * by a CPU check at run time; their results match the library calls that otherwise do the work.
 */
#include "Md5.h"

// The MD5_* calls run libcrypto's block routine without loading a provider.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/RunError.h"

namespace divaro::recovery {

namespace {

// Shared source of zero padding, so that padding of any length needs no allocation.
constexpr unsigned char Zeros[4096] = {};

}  // namespace

struct Md5Digest::Context {
    MD5_CTX context{};
};

Md5Digest::Md5Digest() : context_(std::make_unique<Context>())
{
    if (MD5_Init(&context_->context) != 1)
        throw RunError(err::DeviceIO);  // as a digest that cannot start
}

// Defaulted here and not in the header, because unique_ptr needs the complete Context to destroy
// it.
Md5Digest::~Md5Digest() = default;
// A moved-from digest has no context left and must be assigned to before it is used again.
Md5Digest::Md5Digest(Md5Digest&&) noexcept = default;
Md5Digest& Md5Digest::operator=(Md5Digest&&) noexcept = default;

void Md5Digest::add(const void* data, std::size_t count)
{
    // A count of zero skips the library call, so data may then be null.
    if (count && MD5_Update(&context_->context, data, count) != 1)
        throw RunError(err::DeviceIO);  // as a digest that cannot start
}

void Md5Digest::addZeros(std::size_t count)
{
    while (count) {
        const std::size_t n = std::min(count, sizeof Zeros);
        add(Zeros, n);
        count -= n;
    }
}

Md5 Md5Digest::finish()
{
    Md5 digest{};
    // MD5_Final ends the context, so it is started again at once and the object can take a new
    // message.
    if (MD5_Final(digest.data(), &context_->context) != 1 || MD5_Init(&context_->context) != 1)
        throw RunError(err::DeviceIO);  // as a digest that cannot start
    return digest;
}

Md5Digest Md5Digest::copy() const
{
    Md5Digest other;
    // MD5_CTX is a plain struct with no pointers, so assignment gives an independent digest in the
    // same state, partial block included.
    other.context_->context = context_->context;
    return other;
}

// num counts the bytes waiting in the context's partial block; zero means that A to D cover
// everything added so far.
bool Md5Digest::wholeBlocks() const { return context_->context.num == 0; }

namespace {

#if defined(__x86_64__)
// The 64 steps' additive constants and rotations, and the message word each step takes.
struct Md5Tables {
    alignas(64) std::uint32_t k[64];
    Md5Tables()
    {
        // Constant i is the whole part of |sin(i + 1)| times 2^32, with the angle in radians; the
        // first one is 0xd76aa478.
        for (int i = 0; i < 64; ++i)
            k[i] = static_cast<std::uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
    }
};
constexpr int Rotation[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                              5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                              4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                              6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
// Each round of 16 steps visits the message words in its own order: step 16 takes word (5*16+1)%16
// = 1 and step 17 takes word 6.
constexpr int WordOf(int i)
{
    return i < 16 ? i : i < 32 ? (5 * i + 1) % 16 : i < 48 ? (3 * i + 5) % 16 : (7 * i) % 16;
}
// The round's function of b, c and d as a three-input truth table.
constexpr int TableOf(int i) { return i < 16 ? 0xCA : i < 32 ? 0xE4 : i < 48 ? 0x96 : 0x39; }

// One MD5 step on sixteen independent digests; the table, rotation and word are template arguments
// because the intrinsics want them as compile-time constants.
template <int I, int Table = TableOf(I), int Turn = Rotation[I], int Word = WordOf(I)>
__attribute__((target("avx512f"))) inline void Step(__m512i& a, __m512i& b, __m512i& c, __m512i& d,
                                                    const __m512i* m, const std::uint32_t* k)
{
    // Bit (b<<2 | c<<1 | d) of Table is the result for those three input bits: 0xCA picks c where
    // b is set and d elsewhere, and 0x96 is the XOR of all three.
    const __m512i f = _mm512_ternarylogic_epi32(b, c, d, Table);
    __m512i sum = _mm512_add_epi32(_mm512_add_epi32(a, f),
                                   _mm512_add_epi32(m[Word], _mm512_set1_epi32(static_cast<int>(k[I]))));
    sum = _mm512_add_epi32(_mm512_maskz_rol_epi32(0xFFFF, sum, Turn), b);
    a = d;
    d = c;
    c = b;
    b = sum;
}

// Expands to the steps in index order; the comma fold guarantees that order, which matters since
// each step uses the last one's result.
template <int... I>
__attribute__((target("avx512f"))) inline void Steps(__m512i& a, __m512i& b, __m512i& c, __m512i& d,
                                                     const __m512i* m, const std::uint32_t* k,
                                                     std::integer_sequence<int, I...>)
{
    (Step<I>(a, b, c, d, m, k), ...);
}

// Sixteen lanes, one per digest; lanes past `lanes` repeat the last one's bytes.
__attribute__((target("avx512f"))) void VectorBlocks(MD5_CTX* const* contexts, std::size_t lanes,
                                                     const unsigned char* data, const std::int32_t* from,
                                                     std::size_t blocks)
{
    static const Md5Tables tables;
    alignas(64) std::uint32_t state[4][16];
    alignas(64) std::int32_t offsets[16];
    // Unused lanes get a real context and offset, so the gathers below read valid memory for them
    // too.
    for (std::size_t l = 0; l < 16; ++l) {
        const MD5_CTX& context = *contexts[std::min(l, lanes - 1)];
        state[0][l] = context.A;
        state[1][l] = context.B;
        state[2][l] = context.C;
        state[3][l] = context.D;
        offsets[l] = from[std::min(l, lanes - 1)];
    }
    __m512i a = _mm512_load_si512(state[0]);
    __m512i b = _mm512_load_si512(state[1]);
    __m512i c = _mm512_load_si512(state[2]);
    __m512i d = _mm512_load_si512(state[3]);
    const __m512i index = _mm512_load_si512(offsets);
    __m512i m[16];
    for (std::size_t block = 0; block < blocks; ++block, data += 64) {
        // Word w of the current block for all lanes: the offsets are in bytes (scale 1) from data,
        // which moves on by 64 per block while the offsets stay fixed.
        for (int w = 0; w < 16; ++w)
            m[w] = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, index, data + 4 * w, 1);
        const __m512i a0 = a, b0 = b, c0 = c, d0 = d;
        Steps(a, b, c, d, m, tables.k, std::make_integer_sequence<int, 64>{});
        // MD5 adds the state from before the block to the result of its 64 steps; the sum starts
        // the next block.
        a = _mm512_add_epi32(a, a0);
        b = _mm512_add_epi32(b, b0);
        c = _mm512_add_epi32(c, c0);
        d = _mm512_add_epi32(d, d0);
    }
    _mm512_store_si512(state[0], a);
    _mm512_store_si512(state[1], b);
    _mm512_store_si512(state[2], c);
    _mm512_store_si512(state[3], d);
    // Stops at the real lanes, since the contexts array is not filled beyond them.
    for (std::size_t l = 0; l < lanes; ++l) {
        MD5_CTX& context = *contexts[l];
        context.A = state[0][l];
        context.B = state[1][l];
        context.C = state[2][l];
        context.D = state[3][l];
    }
}

bool HasVectorLanes()
{
    // The CPU is asked once and the answer kept for later calls.
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}
#endif

// Fewer lanes than this go one digest after the other.
constexpr std::size_t LeastVectorLanes = 4;
// The vector loads reach each lane's bytes by a 32-bit offset from the lowest.
constexpr std::uintptr_t MostSpread = std::uintptr_t{1} << 31;

}  // namespace

void Md5Digest::addBlocks(Md5Digest* const* digests, const unsigned char* const* data, std::size_t lanes,
                          std::size_t blocks)
{
#if defined(__x86_64__)
    // Takes up to 16 digests a round while at least four remain: 20 lanes go as 16 and 4, while 19
    // go as 16 and then three one by one.
    while (lanes >= LeastVectorLanes && blocks && HasVectorLanes()) {
        const std::size_t count = std::min<std::size_t>(16, lanes);
        const auto at = [&](std::size_t l) { return reinterpret_cast<std::uintptr_t>(data[l]); };
        // The lowest address becomes the common base, so no lane's offset is negative.
        std::size_t low = 0;
        std::uintptr_t highest = at(0);
        for (std::size_t l = 1; l < count; ++l) {
            if (at(l) < at(low))
                low = l;
            highest = std::max(highest, at(l));
        }
        const std::uintptr_t lowest = at(low);
        // A wider spread would overflow the signed 32-bit offsets; the remaining lanes then go
        // through the plain loop below.
        if (highest - lowest >= MostSpread)
            break;
        MD5_CTX* contexts[16];
        std::int32_t from[16];
        for (std::size_t l = 0; l < count; ++l) {
            MD5_CTX& context = digests[l]->context_->context;
            // VectorBlocks works from A to D alone and would pass over bytes waiting in a partial
            // block, so such a digest is refused.
            if (context.num != 0)
                throw RunError(err::Internal);
            contexts[l] = &context;
            from[l] = static_cast<std::int32_t>(at(l) - lowest);
            // The bit count, as MD5_Update keeps it.
            const std::uint64_t bits =
                (std::uint64_t{context.Nh} << 32 | context.Nl) + std::uint64_t{blocks} * 512;
            // MD5_Final appends this length to the message, so it has to grow by 512 bits a block
            // although MD5_Update never saw the bytes.
            context.Nl = static_cast<MD5_LONG>(bits);
            context.Nh = static_cast<MD5_LONG>(bits >> 32);
        }
        VectorBlocks(contexts, count, data[low], from, blocks);
        digests += count;
        data += count;
        lanes -= count;
    }
#endif
    // Takes the lanes left over by the vector loop, or all of them where it did not run.
    for (std::size_t l = 0; l < lanes; ++l)
        digests[l]->add(data[l], blocks * 64);
}

Md5 Md5Of(std::string_view bytes)
{
    Md5Digest digest;
    digest.add(bytes.data(), bytes.size());
    return digest.finish();
}

namespace {

std::uint32_t TableCrc32(std::uint32_t crc, const unsigned char* bytes, std::size_t count)
{
    // zlib counts in a 32-bit uInt, so long runs go in parts of at most 2^30 bytes. With a count
    // of zero zlib is not called: given a null pointer it would return the starting value and lose
    // crc.
    while (count) {
        const auto n = static_cast<uInt>(std::min<std::size_t>(count, 1u << 30));
        crc = static_cast<std::uint32_t>(::crc32(crc, bytes, n));
        bytes += n;
        count -= n;
    }
    return crc;
}

#if defined(__x86_64__)
inline __m128i Load(const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// x times k's two halves, added to next.
__attribute__((target("pclmul"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Carry-less multiplication folds four 16-byte lanes at a time, then one lane, then
// Barrett reduction to 32 bits. `count` is a multiple of 16, at least 64; `crc` is the
// register (not inverted). Constants are x^n mod P, bit-reflected, for P = 0x104C11DB7.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t FoldedCrc32(std::uint32_t crc, const unsigned char* bytes,
                                                                    std::size_t count)
{
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);  // x^(4*128+32), x^(4*128-32)
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);  // x^(128+32), x^(128-32)
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);               // x^64
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);  // P' and mu
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    // The register enters by XOR into the first four bytes, which continues the checksum from
    // earlier data.
    __m128i x1 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load(bytes + 16);
    __m128i x3 = Load(bytes + 32);
    __m128i x4 = Load(bytes + 48);
    bytes += 64;
    count -= 64;
    // Each lane moves forward 64 bytes per turn and absorbs the 16 bytes found there, so the four
    // lanes do not wait for one another.
    for (; count >= 64; bytes += 64, count -= 64) {
        x1 = Fold(x1, k1k2, Load(bytes));
        x2 = Fold(x2, k1k2, Load(bytes + 16));
        x3 = Fold(x3, k1k2, Load(bytes + 32));
        x4 = Fold(x4, k1k2, Load(bytes + 48));
    }
    // Merges the lanes in stream order; each fold carries x1 16 bytes forward onto the next one.
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    for (; count >= 16; bytes += 16, count -= 16)
        x1 = Fold(x1, k3k4, Load(bytes));
    // 128 bits to 64, then Barrett.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00));
    // The product with mu estimates the quotient and the product with P' takes that multiple away,
    // which leaves the remainder in the second 32-bit word.
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

bool HasCarrylessMultiply()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

constexpr std::size_t FoldedBytes = 64;  // shorter runs through zlib's tables

}  // namespace

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
#if defined(__x86_64__)
    if (count >= FoldedBytes && HasCarrylessMultiply()) {
        // The largest multiple of 16: of 100 bytes, 96 are folded and the last 4 go through zlib.
        const std::size_t folded = count & ~std::size_t{15};
        // zlib's value is the inverted register, so it is inverted on the way in and back on the
        // way out; the tail can then continue from it.
        crc = ~FoldedCrc32(~crc, bytes, folded);
        bytes += folded;
        count -= folded;
    }
#endif
    return TableCrc32(crc, bytes, count);
}

// Continues crc as if count zero bytes followed, for data padded to a fixed size.
std::uint32_t Crc32Zeros(std::uint32_t crc, std::size_t count)
{
    while (count) {
        const std::size_t n = std::min(count, sizeof Zeros);
        crc = Crc32(crc, Zeros, n);
        count -= n;
    }
    return crc;
}

}  // namespace divaro::recovery
