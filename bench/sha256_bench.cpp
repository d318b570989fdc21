// SHA-256 through libcrypto on this machine: the running digest the read-back uses
// (core/Sha256) at several read sizes against libcrypto's one-shot call, GiB/s and
// CPU seconds per GiB. Run it again with OPENSSL_ia32cap=":~0x20000000" to see the
// speed without the CPU's SHA instructions.

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "core/Sha256.h"

int main()
{
    constexpr std::size_t Total = std::size_t{1} << 30;
    std::vector<unsigned char> data(4 << 20);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 131 + i / 997);
    const auto report = [](const char* what, std::chrono::duration<double> took) {
        std::printf("%-34s %6.2f GiB/s  %5.3f CPU-s/GiB\n", what, 1.0 / took.count(), took.count());
    };
    for (const std::size_t block : {std::size_t{32768}, std::size_t{131072}, std::size_t{1} << 20}) {
        divaro::Sha256Digest digest;
        divaro::Sha256 out{};
        const auto began = std::chrono::steady_clock::now();
        digest.start();
        for (std::size_t done = 0; done < Total; done += block)
            digest.add(data.data() + done % data.size(), block);
        digest.finish(out);
        char label[64];
        std::snprintf(label, sizeof label, "running digest, %zu KiB adds", block / 1024);
        report(label, std::chrono::steady_clock::now() - began);
    }
    {
        unsigned char out[32];
        unsigned int length = 0;
        const auto began = std::chrono::steady_clock::now();
        for (std::size_t done = 0; done < Total; done += data.size())
            EVP_Digest(data.data(), data.size(), out, &length, EVP_sha256(), nullptr);
        report("one-shot EVP_Digest, 4 MiB calls", std::chrono::steady_clock::now() - began);
    }
    return 0;
}
