/*
 * Wraps libcrypto's EVP digest calls in an object that owns its context, and turns digests into
 * hex and back. A digest runs as start, any number of add calls, then finish; start must have
 * succeeded first, because add and finish do not test the context. Failures come back as false or
 * nullopt rather than as exceptions.
 */
#include "Sha256.h"

#include <openssl/evp.h>

namespace divaro {

namespace {

struct MethodFree {
    void operator()(EVP_MD* method) const { EVP_MD_free(method); }
};

// Fetched once: a digest named by its object alone is looked up again at every start.
const EVP_MD* Sha256Method()
{
    static const std::unique_ptr<EVP_MD, MethodFree> fetched(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    // When the fetch fails, the built-in method object stands in, so a digest can still be
    // started.
    return fetched ? fetched.get() : EVP_sha256();
}

}  // namespace

void Sha256Digest::Free::operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }

Sha256Digest::Sha256Digest() : context_(EVP_MD_CTX_new()) {}

bool Sha256Digest::start()
{
    // A context that could not be allocated in the constructor shows up here as false.
    return context_ && EVP_DigestInit_ex(context_.get(), Sha256Method(), nullptr) == 1;
}

bool Sha256Digest::add(const void* data, std::size_t size)
{
    return EVP_DigestUpdate(context_.get(), data, size) == 1;
}

bool Sha256Digest::finish(Sha256& digest)
{
    unsigned int length = 0;
    // The length libcrypto reports must fill the whole 32-byte array, or the digest is not
    // accepted.
    return EVP_DigestFinal_ex(context_.get(), digest.data(), &length) == 1 && length == digest.size();
}

// Copies the running state into this object's own context, so both digests can go on separately
// afterwards.
bool Sha256Digest::copyFrom(const Sha256Digest& other)
{
    return context_ && other.context_ && EVP_MD_CTX_copy_ex(context_.get(), other.context_.get()) == 1;
}

std::string HexDigest(const Sha256& digest)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (const unsigned char byte : digest) {
        // High half first: the byte 0xAF gives "a" from 175 >> 4 = 10, then "f" from 175 & 15 =
        // 15.
        hex += Digits[byte >> 4];
        hex += Digits[byte & 15];
    }
    return hex;
}

std::optional<Sha256> ParseHexDigest(const std::string& hex)
{
    // Checked before the loop, which reads up to index 2 * 31 + 1 = 63 without a test of its own.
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
        // "3f" gives 3 * 16 + 15 = 63.
        digest[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return digest;
}

}  // namespace divaro
