/*
 * Lays out recovery packets as byte strings and reads them back. The body functions build what
 * Packet hashes and puts behind a 64-byte header; a recovery packet's head is built apart from its
 * data, so the slice need not be copied into a string. Numbers are written byte by byte, lowest
 * first, whatever the machine's byte order. The parse functions check sizes before they read and
 * return nullopt for bytes that do not fit; they do not compare hashes.
 */
#include "Par2Format.h"

#include <cstring>

namespace divaro::recovery {

namespace {

void PutU32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

void PutU64(std::string& out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
}

void Put(std::string& out, const Md5& md5) { out.append(reinterpret_cast<const char*>(md5.data()), md5.size()); }

// The outer % 4 turns a full 4 into 0: 61 bytes get 3 zeros, 64 get none.
void PadTo4(std::string& out) { out.append((4 - out.size() % 4) % 4, '\0'); }

// The caller checks that 8 bytes are there from at on. The highest byte is taken first and shifted
// up by the rest; the cast to unsigned char keeps a byte above 127 from being sign-extended.
std::uint64_t GetU64(std::string_view bytes, std::size_t at)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::uint32_t GetU32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

Md5 GetMd5(std::string_view bytes, std::size_t at)
{
    Md5 md5{};
    std::memcpy(md5.data(), bytes.data() + at, md5.size());
    return md5;
}

std::string Digits(std::int64_t value, std::size_t width)
{
    std::string text = std::to_string(value);
    if (text.size() < width)
        text.insert(0, width - text.size(), '0');
    return text;
}

}  // namespace

Md5 FileIdOf(const Md5& head, std::int64_t length, std::string_view name)
{
    std::string bytes;
    Put(bytes, head);
    PutU64(bytes, static_cast<std::uint64_t>(length));
    bytes.append(name);
    return Md5Of(bytes);
}

bool IdLess(const Md5& a, const Md5& b)
{
    // The last byte weighs most, so it is compared first: an ID ending in 1 is above one ending in
    // 0, whatever the bytes before.
    for (int i = 15; i >= 0; --i)
        if (a[i] != b[i])
            return a[i] < b[i];
    return false;
}

// Rounds up: 10 bytes in slices of 4 make 3 slices, 0 bytes make none.
std::int64_t SlicesOf(std::int64_t length, std::int64_t sliceSize) { return (length + sliceSize - 1) / sliceSize; }

std::string Packet(const Md5& setId, std::string_view type, std::string_view body)
{
    // The packet's hash covers the set ID, type and body but not the magic, the length or itself,
    // so these bytes are gathered first and then appended just as they were hashed.
    std::string hashed;
    Put(hashed, setId);
    hashed.append(type);
    hashed.append(body);
    std::string packet(Magic);
    PutU64(packet, HeaderBytes + body.size());
    Put(packet, Md5Of(hashed));
    packet += hashed;
    return packet;
}

std::string MainBody(std::int64_t sliceSize, const std::vector<Md5>& ids)
{
    std::string body;
    PutU64(body, static_cast<std::uint64_t>(sliceSize));
    PutU32(body, static_cast<std::uint32_t>(ids.size()));
    for (const Md5& id : ids)
        Put(body, id);
    return body;
}

std::string FileDescBody(const SourceFile& file)
{
    std::string body;
    Put(body, file.id);
    Put(body, file.hash);
    Put(body, file.head);
    PutU64(body, static_cast<std::uint64_t>(file.length));
    body += file.name;
    PadTo4(body);
    return body;
}

std::string SliceSumsBody(const Md5& fileId, const std::vector<SliceSum>& sums)
{
    std::string body;
    Put(body, fileId);
    for (const SliceSum& sum : sums) {
        Put(body, sum.md5);
        PutU32(body, sum.crc);
    }
    return body;
}

std::string CreatorBody()
{
    std::string body = "Created by Divaro 2.0";
    PadTo4(body);
    return body;
}

std::string RecoveryHashPrefix(const Md5& setId, std::uint32_t exponent)
{
    std::string bytes;
    Put(bytes, setId);
    bytes.append(RecoveryType);
    PutU32(bytes, exponent);
    return bytes;
}

std::string RecoveryHead(const Md5& setId, std::uint32_t exponent, const Md5& packetHash, std::int64_t sliceSize)
{
    std::string head(Magic);
    // The length counts the slice data too, which the caller writes behind these 68 bytes.
    PutU64(head, RecoveryHeadBytes + static_cast<std::uint64_t>(sliceSize));
    Put(head, packetHash);
    head += RecoveryHashPrefix(setId, exponent);
    return head;
}

std::optional<Header> ParseHeader(std::string_view bytes)
{
    if (bytes.size() < HeaderBytes || bytes.substr(0, 8) != Magic)
        return std::nullopt;
    Header header;
    header.length = GetU64(bytes, 8);
    // The length includes the header itself, so anything below 64 cannot be a packet.
    if (header.length < HeaderBytes || header.length % 4)
        return std::nullopt;
    header.hash = GetMd5(bytes, 16);
    header.setId = GetMd5(bytes, 32);
    header.type = std::string(bytes.substr(48, 16));
    return header;
}

std::optional<MainPacket> ParseMain(std::string_view body)
{
    if (body.size() < 12)
        return std::nullopt;
    MainPacket main;
    const std::uint64_t sliceSize = GetU64(body, 0);
    const std::uint32_t count = GetU32(body, 8);
    // A count too large for the body is refused here, before any ID is read; 16ull keeps the
    // product in 64 bits.
    if (sliceSize == 0 || sliceSize % 4 || sliceSize > (std::uint64_t{1} << 62) || body.size() < 12 + 16ull * count)
        return std::nullopt;
    main.sliceSize = static_cast<std::int64_t>(sliceSize);
    for (std::uint32_t i = 0; i < count; ++i)
        main.ids.push_back(GetMd5(body, 12 + 16 * i));
    return main;
}

std::optional<SourceFile> ParseFileDesc(std::string_view body)
{
    if (body.size() < 56)
        return std::nullopt;
    SourceFile file;
    file.id = GetMd5(body, 0);
    file.hash = GetMd5(body, 16);
    file.head = GetMd5(body, 32);
    const std::uint64_t length = GetU64(body, 48);
    if (length > (std::uint64_t{1} << 62))
        return std::nullopt;
    file.length = static_cast<std::int64_t>(length);
    // The name fills the rest of the body and has no stored length, so the zeros that padded it
    // are stripped from its end.
    std::string_view name = body.substr(56);
    while (!name.empty() && name.back() == '\0')
        name.remove_suffix(1);
    file.name = std::string(name);
    return file;
}

std::optional<std::pair<Md5, std::vector<SliceSum>>> ParseSliceSums(std::string_view body)
{
    // One 16-byte file ID, then 20 bytes per slice: an MD5 and a CRC. A body of just the ID gives
    // an empty list.
    if (body.size() < 16 || (body.size() - 16) % 20)
        return std::nullopt;
    std::pair<Md5, std::vector<SliceSum>> sums{GetMd5(body, 0), {}};
    for (std::size_t at = 16; at < body.size(); at += 20)
        sums.second.push_back({GetMd5(body, at), GetU32(body, at + 16)});
    return sums;
}

std::int64_t SliceSizeFor(std::int64_t pieceSize) { return (pieceSize + 3) / 4 * 4; }

std::string IndexFileName(const std::string& base) { return base + "par2"; }

// With base "a.", first 3, count 1, total 10 and largest count 1 the name is "a.vol03+1.par2"; the
// zeros keep a set's names in numeric order.
std::string VolumeFileName(const std::string& base, std::int64_t first, std::int64_t count, std::int64_t total,
                           std::int64_t largestCount)
{
    return base + "vol" + Digits(first, std::to_string(total).size()) + "+" +
           Digits(count, std::to_string(largestCount).size()) + ".par2";
}

}  // namespace divaro::recovery
