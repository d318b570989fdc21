/*
 * Wraps one libcrypto SHA-256 context and converts finished digests to and from hex. A digest
 * takes start, then add as often as needed, then finish; another start is needed before the
 * context takes new data.
 */
#include "Sha256.h"

// The SHA256_* calls run the same block routine as the EVP interface, without
// loading a provider: that costs about 2 MB of memory in every process that hashes.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <new>

namespace divaro {

void Sha256Digest::Free::operator()(SHA256_CTX* context) const { delete context; }

// A failed allocation throws nothing: the pointer stays null, and each later call tests it and
// gives false.
Sha256Digest::Sha256Digest() : context_(new (std::nothrow) SHA256_CTX{}) {}

bool Sha256Digest::start() { return context_ && SHA256_Init(context_.get()) == 1; }

bool Sha256Digest::add(const void* data, std::size_t size)
{
    return context_ && SHA256_Update(context_.get(), data, size) == 1;
}

bool Sha256Digest::finish(Sha256& digest)
{
    return context_ && SHA256_Final(digest.data(), context_.get()) == 1;
}

// Copies the running state by value, so afterwards both digests go on independently.
bool Sha256Digest::copyFrom(const Sha256Digest& other)
{
    if (!context_ || !other.context_)
        return false;
    *context_ = *other.context_;
    return true;
}

std::string HexDigest(const Sha256& digest)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (const unsigned char byte : digest) {
        // High half first: 0xa7 gives 10, then 7, hence "a7".
        hex += Digits[byte >> 4];
        hex += Digits[byte & 15];
    }
    return hex;
}

std::optional<Sha256> ParseHexDigest(const std::string& hex)
{
    // This length keeps the index 2 * i + 1 in range, as it reaches 63 at most.
    if (hex.size() != 64)
        return std::nullopt;
    const auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    Sha256 digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = value(hex[2 * i]);
        const int low = value(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        digest[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return digest;
}

}  // namespace divaro
