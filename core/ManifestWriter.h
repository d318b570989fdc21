#pragma once
// The manifest written as the digests come, in piece order: its lines are held only
// until they fill a block, so its memory stays the same for any number of pieces.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Sha256.h"

namespace divaro {

class ManifestWriter {
public:
    // Writes one block at the byte offset where it belongs; may throw (the block is then
    // kept and handed again by the next flush).
    using Sink = std::function<void(std::int64_t offset, std::string_view block)>;

    // The name part of outputBase names the pieces; the first line records their count.
    ManifestWriter(const std::string& outputBase, std::int64_t pieceCount);

    // The next piece's digest (piece 1 first).
    void add(const Sha256& digest);
    // Hands the lines held to sink once they fill a block; every line when `all`.
    void flush(const Sink& sink, bool all);
    std::int64_t pieces() const { return pieces_; }
    // Whether the lines held fill a block.
    bool full() const;
    // SHA-256 (hex) of every byte flushed so far: the manifest's own, after flush(sink, true).
    std::string digestHex() const;
    // The lines held, not flushed; and the digest of the bytes flushed followed by `more`.
    const std::string& held() const { return held_; }
    std::string digestHex(std::string_view more) const;

private:
    std::string base_;
    std::string held_;
    std::int64_t pieces_ = 0;
    std::int64_t flushed_ = 0;
    Sha256Digest own_;
};

}  // namespace divaro
