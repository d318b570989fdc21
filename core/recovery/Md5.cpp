/*
 * Computes MD5 through OpenSSL and CRC-32 through zlib, both in steps and both able to take in
 * zeros without the caller holding a zeroed buffer. A digest is fed with add and addZeros; finish
 * returns the sum and restarts it, while copy lets a caller take a sum midway and go on.
 */
#include "Md5.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "platform/RunError.h"

namespace divaro::recovery {

namespace {

constexpr unsigned char Zeros[4096] = {};

}  // namespace

struct Md5Digest::Context {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(context); }
};

Md5Digest::Md5Digest() : context_(std::make_unique<Context>())
{
    if (!context_->context || EVP_DigestInit_ex(context_->context, EVP_md5(), nullptr) != 1)
        throw RunError(err::DeviceIO);  // as a digest that cannot start
}

// Defined here, where Context is complete, as unique_ptr needs for deleting it. A moved-from
// digest holds no context and must be assigned anew before use.
Md5Digest::~Md5Digest() = default;
Md5Digest::Md5Digest(Md5Digest&&) noexcept = default;
Md5Digest& Md5Digest::operator=(Md5Digest&&) noexcept = default;

void Md5Digest::add(const void* data, std::size_t count)
{
    // With count 0 OpenSSL is not called, so a null pointer is allowed then.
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
        EVP_DigestInit_ex(context_->context, EVP_md5(), nullptr) != 1)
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

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const Bytef*>(data);
    // zlib takes the length as a uInt, so large input goes in chunks of up to 2^30 bytes. With
    // count 0 the crc comes back unchanged, where zlib itself would return its start value for a
    // null pointer.
    while (count) {
        const auto n = static_cast<uInt>(std::min<std::size_t>(count, 1u << 30));
        crc = static_cast<std::uint32_t>(::crc32(crc, bytes, n));
        bytes += n;
        count -= n;
    }
    return crc;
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
