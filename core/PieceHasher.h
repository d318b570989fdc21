#pragma once
// SHA-256 of a whole file (the split's pieces are hashed as they are written, by
// ReadBackPass).

#include <cstdint>
#include <string>

#include "PieceBytesSink.h"
#include "Sha256.h"
#include "platform/Platform.h"

namespace divaro {

// The digest of a file that must hold exactly `size` bytes, read through the
// platform's files on a handle of its own. Throws RunError when it cannot be read
// or holds another number of bytes.
Sha256 Sha256OfFile(Platform& platform, const std::string& path, std::int64_t size);
// The same, handing every byte read to the sink as piece n's.
Sha256 Sha256OfPiece(Platform& platform, const std::string& path, std::int64_t size, std::int64_t n,
                     PieceBytesSink& sink);

}  // namespace divaro
