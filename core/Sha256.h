#pragma once
// SHA-256: the digest through libcrypto's own SHA-256 routines, which use the CPU's
// SHA instructions, and its hex form.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

struct SHA256state_st;  // libcrypto's SHA256_CTX

namespace divaro {

using Sha256 = std::array<unsigned char, 32>;

// One running digest; start() begins the next, so one serves many files. Each
// call gives false when libcrypto fails.
class Sha256Digest {
public:
    Sha256Digest();
    bool start();
    bool add(const void* data, std::size_t size);
    bool finish(Sha256& digest);
    // This digest continues from where `other` stands.
    bool copyFrom(const Sha256Digest& other);

private:
    struct Free {
        void operator()(SHA256state_st* context) const;
    };
    std::unique_ptr<SHA256state_st, Free> context_;
};

// Lower-case hex, as checksum tools print it.
std::string HexDigest(const Sha256& digest);
// 64 hex digits in either case; nullopt for anything else.
std::optional<Sha256> ParseHexDigest(const std::string& hex);

}  // namespace divaro
