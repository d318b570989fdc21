/*
 * Gives the recovery tests a way to make a recovery set without the split program and to look into
 * its bytes. PlanFor describes the pieces, BuildSet feeds them to a RecoveryBuilder and collects
 * the files through MemoryOutput, and PacketsOf walks the packets of one such file. The small
 * shell helpers let tests run the reference tool on sets written to disk.
 */
#pragma once
// Recovery sets built in memory or in a scratch folder from pieces the test makes.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/recovery/Par2Format.h"
#include "core/recovery/RecoveryBuilder.h"
#include "tests/support/Scratch.h"

// Pieces in memory; the files the builder writes land in `files`.
struct MemoryOutput : divaro::recovery::RecoveryOutput {
    // Held by reference, so the pieces must outlive this object.
    const std::vector<std::string>& pieces;
    std::map<std::string, std::string> files;
    std::string open;
    explicit MemoryOutput(const std::vector<std::string>& p) : pieces(p) {}
    // Piece numbers start at 1, hence the n - 1. A number out of range throws, but offset + count
    // is not checked and must lie within the piece.
    void readPiece(std::int64_t n, std::int64_t offset, char* buffer, std::size_t count) override
    {
        std::memcpy(buffer, pieces.at(static_cast<std::size_t>(n - 1)).data() + offset, count);
    }
    void create(const std::string& path) override
    {
        open = path;
        files[path].clear();
    }
    void write(std::int64_t position, const char* data, std::size_t count) override
    {
        // Writes go to the file created last; at() throws if there is none of that name.
        std::string& file = files.at(open);
        // Writes may come in any order, as the file grows on demand and gaps are zero: 4 bytes at
        // position 10 of an empty file make 14 bytes.
        if (file.size() < static_cast<std::size_t>(position) + count)
            file.resize(static_cast<std::size_t>(position) + count);
        std::memcpy(file.data() + position, data, count);
    }
    void close() override { open.clear(); }
};

// Names and pieces run in parallel and must be equally many. The plan's memory limit keeps its
// default unless the caller changes it.
inline divaro::recovery::RecoveryPlan PlanFor(const std::string& base, const std::vector<std::string>& names,
                                              const std::vector<std::string>& pieces, std::int64_t sliceSize,
                                              std::int64_t recovery)
{
    divaro::recovery::RecoveryPlan plan;
    plan.base = base;
    plan.names = names;
    plan.sliceSize = sliceSize;
    plan.recoveryCount = recovery;
    for (const std::string& piece : pieces) {
        plan.lengths.push_back(static_cast<std::int64_t>(piece.size()));
        // substr stops at the end of the piece, so a piece under 16384 bytes is hashed whole.
        plan.heads.push_back(divaro::recovery::Md5Of(std::string_view(piece).substr(0, 16384)));
    }
    return plan;
}

// Feeds every piece to the builder in steps of `step` bytes and writes the set.
inline std::map<std::string, std::string> BuildSet(divaro::recovery::RecoveryPlan plan,
                                                   const std::vector<std::string>& pieces, std::size_t step)
{
    divaro::recovery::RecoveryBuilder builder(std::move(plan));
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const auto n = static_cast<std::int64_t>(p + 1);
        // The last step is cut to what is left: 1000 bytes in steps of 333 go in as 333, 333, 333
        // and 1. A step of 0 would never end.
        for (std::size_t at = 0; at < pieces[p].size(); at += step)
            builder.pieceBytes(n, static_cast<std::int64_t>(at), pieces[p].data() + at,
                               std::min(step, pieces[p].size() - at));
        builder.pieceDone(n, static_cast<std::int64_t>(pieces[p].size()));
    }
    MemoryOutput output(pieces);
    builder.finish(output);
    return output.files;
}

struct PacketSeen {
    std::string type;
    std::string hash;  // hex of the header's MD5
    std::string setId;
    // Set for recovery packets only; the 0 of other types means nothing.
    std::uint32_t exponent = 0;
};

inline std::string Hex(const unsigned char* bytes, std::size_t count)
{
    std::string hex;
    char two[3];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        hex += two;
    }
    return hex;
}

// The packets of a file, as their headers say.
inline std::vector<PacketSeen> PacketsOf(const std::string& file)
{
    std::vector<PacketSeen> packets;
    // Each header's length leads to the next packet. The walk ends at the first header that does
    // not parse or when fewer than 64 bytes are left, so packets behind a broken header are not
    // reported.
    for (std::size_t at = 0; at + 64 <= file.size();) {
        const auto header = divaro::recovery::ParseHeader(std::string_view(file).substr(at, 64));
        if (!header)
            break;
        PacketSeen seen{header->type, Hex(header->hash.data(), 16), Hex(header->setId.data(), 16), 0};
        // The exponent is the 4 bytes right behind the header, stored little-endian and copied
        // here as they lie.
        if (header->type == divaro::recovery::RecoveryType)
            std::memcpy(&seen.exponent, file.data() + at + 64, 4);
        packets.push_back(seen);
        at += header->length;
    }
    return packets;
}

// Returns the raw status of std::system, so compare it with 0 only; it is not the exit code.
inline int RunShell(const std::string& command) { return std::system(command.c_str()); }

// A table case's test name: its `what` with blanks as underscores.
inline const auto CaseName = [](const auto& info) {
    std::string name = info.param.what;
    for (char& c : name)
        if (c == ' ')
            c = '_';
    return name;
};

// A single quote cannot be escaped inside single quotes, so the text is closed, an escaped quote
// added, and the text opened again.
inline std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
