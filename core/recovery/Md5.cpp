#include "Md5.h"

#include <openssl/evp.h>
#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "platform/RunError.h"

namespace divaro::recovery {

namespace {

constexpr unsigned char Zeros[4096] = {};

struct MethodFree {
    void operator()(EVP_MD* method) const { EVP_MD_free(method); }
};

// Fetched once: a digest named by its object alone is looked up again at every start.
const EVP_MD* Md5Method()
{
    static const std::unique_ptr<EVP_MD, MethodFree> fetched(EVP_MD_fetch(nullptr, "MD5", nullptr));
    return fetched ? fetched.get() : EVP_md5();
}

}  // namespace

struct Md5Digest::Context {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(context); }
};

Md5Digest::Md5Digest() : context_(std::make_unique<Context>())
{
    if (!context_->context || EVP_DigestInit_ex(context_->context, Md5Method(), nullptr) != 1)
        throw RunError(err::DeviceIO);  // as a digest that cannot start
}

Md5Digest::~Md5Digest() = default;
Md5Digest::Md5Digest(Md5Digest&&) noexcept = default;
Md5Digest& Md5Digest::operator=(Md5Digest&&) noexcept = default;

void Md5Digest::add(const void* data, std::size_t count)
{
    if (count && EVP_DigestUpdate(context_->context, data, count) != 1)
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
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->context, digest.data(), &length) != 1 ||
        EVP_DigestInit_ex(context_->context, Md5Method(), nullptr) != 1)
        throw RunError(err::DeviceIO);  // as a digest that cannot start
    return digest;
}

Md5Digest Md5Digest::copy() const
{
    Md5Digest other;
    if (EVP_MD_CTX_copy_ex(other.context_->context, context_->context) != 1)
        throw RunError(err::DeviceIO);  // as a digest that cannot start
    return other;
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
    __m128i x1 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load(bytes + 16);
    __m128i x3 = Load(bytes + 32);
    __m128i x4 = Load(bytes + 48);
    bytes += 64;
    count -= 64;
    for (; count >= 64; bytes += 64, count -= 64) {
        x1 = Fold(x1, k1k2, Load(bytes));
        x2 = Fold(x2, k1k2, Load(bytes + 16));
        x3 = Fold(x3, k1k2, Load(bytes + 32));
        x4 = Fold(x4, k1k2, Load(bytes + 48));
    }
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    for (; count >= 16; bytes += 16, count -= 16)
        x1 = Fold(x1, k3k4, Load(bytes));
    // 128 bits to 64, then Barrett.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00));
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
        const std::size_t folded = count & ~std::size_t{15};
        crc = ~FoldedCrc32(~crc, bytes, folded);
        bytes += folded;
        count -= folded;
    }
#endif
    return TableCrc32(crc, bytes, count);
}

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
