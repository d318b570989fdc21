#pragma once
// The packets and file names of a PAR 2.0 recovery set.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Md5.h"

namespace divaro::recovery {

constexpr std::size_t HeaderBytes = 64;
constexpr std::size_t RecoveryHeadBytes = HeaderBytes + 4;  // the header and the exponent
constexpr std::int64_t HeadBytes = 16384;                    // the part of a file its ID hashes
constexpr std::string_view Magic{"PAR2\0PKT", 8};
constexpr std::string_view MainType{"PAR 2.0\0Main\0\0\0\0", 16};
constexpr std::string_view FileDescType{"PAR 2.0\0FileDesc", 16};
constexpr std::string_view SliceSumsType{"PAR 2.0\0IFSC\0\0\0\0", 16};
constexpr std::string_view RecoveryType{"PAR 2.0\0RecvSlic", 16};
constexpr std::string_view CreatorType{"PAR 2.0\0Creator\0", 16};
// Exponents are below this, so recovery slices are at most this many.
constexpr std::int64_t MostRecoverySlices = 65535;

struct SourceFile {
    Md5 id{};
    Md5 hash{};  // of the whole file
    Md5 head{};  // of its first 16 KiB
    std::int64_t length = 0;
    std::string name;
};

struct SliceSum {
    Md5 md5{};
    std::uint32_t crc = 0;
    friend bool operator==(const SliceSum&, const SliceSum&) = default;
};

Md5 FileIdOf(const Md5& head, std::int64_t length, std::string_view name);
// File IDs as the format orders them: 16-byte little-endian numbers.
bool IdLess(const Md5& a, const Md5& b);
std::int64_t SlicesOf(std::int64_t length, std::int64_t sliceSize);

// A whole packet: the header (its MD5 computed here) and the body.
std::string Packet(const Md5& setId, std::string_view type, std::string_view body);
// The main body; the ids in the order given (sorted by the caller).
std::string MainBody(std::int64_t sliceSize, const std::vector<Md5>& ids);
std::string FileDescBody(const SourceFile& file);
std::string SliceSumsBody(const Md5& fileId, const std::vector<SliceSum>& sums);
std::string CreatorBody();
// The header and exponent of a recovery packet whose MD5 (over the set ID, the type,
// the exponent and the data) is already known.
std::string RecoveryHead(const Md5& setId, std::uint32_t exponent, const Md5& packetHash,
                         std::int64_t sliceSize);
// The MD5 of a recovery packet is taken over these bytes, then the data.
std::string RecoveryHashPrefix(const Md5& setId, std::uint32_t exponent);

// A packet header as read: valid in shape (magic, length) only.
struct Header {
    std::uint64_t length = 0;
    Md5 hash{};
    Md5 setId{};
    std::string type;
};
std::optional<Header> ParseHeader(std::string_view bytes);  // the first 64 bytes

struct MainPacket {
    std::int64_t sliceSize = 0;
    std::vector<Md5> ids;  // the recovery set's files, in slice order
};
std::optional<MainPacket> ParseMain(std::string_view body);
std::optional<SourceFile> ParseFileDesc(std::string_view body);
std::optional<std::pair<Md5, std::vector<SliceSum>>> ParseSliceSums(std::string_view body);

// Slice size for pieces of this size: the size itself, rounded up to a multiple of
// 4, so each piece is one slice (the short last one zero padded).
std::int64_t SliceSizeFor(std::int64_t pieceSize);

// "BASE.par2" and "BASE.volFF+CC.par2"; base ends in ".". The widths follow the
// largest first exponent plus count, and the largest count.
std::string IndexFileName(const std::string& base);
std::string VolumeFileName(const std::string& base, std::int64_t first, std::int64_t count,
                           std::int64_t total, std::int64_t largestCount);

}  // namespace divaro::recovery
