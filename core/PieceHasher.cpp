/*
 * Hashes a file block by block on a handle of its own and can pass the same bytes on to a sink.
 * Both public functions go through DigestOfFile; without a sink the piece number has no effect.
 * The buffer and the digest context belong to the thread, so calls on different threads share
 * neither.
 */
#include "PieceHasher.h"

#include <algorithm>
#include <memory>

namespace divaro {

namespace {

constexpr std::size_t BlockSize = 256 * 1024;
// What one thread hashes with, made on its first piece and kept for the next ones.
struct HashState {
    // Left uninitialised, as each block is filled from the file before it is hashed.
    std::unique_ptr<unsigned char[]> block = std::make_unique_for_overwrite<unsigned char[]>(BlockSize);
    Sha256Digest digest;
};

}  // namespace

namespace {

Sha256 DigestOfFile(Platform& platform, const std::string& path, std::int64_t size, std::int64_t n,
                    PieceBytesSink* sink)
{
    thread_local HashState state;
    Handles& handles = platform.handles();
    Files& files = platform.files();
    const int handle = handles.freeHandle();
    handles.openForReading(handle, path);
    // Closes the handle on every way out, exceptions included. It is made only after the opening
    // succeeded.
    const struct Closed {
        Handles& handles;
        int handle;
        ~Closed() { handles.close(handle); }
    } closed{handles, handle};
    if (files.openFileState(handle).length != size)
        throw RunError(err::InputPastEnd);
    if (!state.digest.start())
        throw RunError(err::DeviceIO);
    for (std::int64_t done = 0; done < size;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(BlockSize, size - done));
        // readAt counts positions from 1, the sink from 0. In a file of 300000 bytes the second
        // block is 37856 bytes at position 262145, which the sink gets as offset 262144.
        files.readAt(handle, done + 1, reinterpret_cast<char*>(state.block.get()), want);
        if (!state.digest.add(state.block.get(), want))
            throw RunError(err::DeviceIO);
        if (sink)
            sink->pieceBytes(n, done, reinterpret_cast<const char*>(state.block.get()), want);
        done += static_cast<std::int64_t>(want);
    }
    Sha256 digest{};
    if (!state.digest.finish(digest))
        throw RunError(err::DeviceIO);
    // Reached only when all bytes were read and hashed; after a failure the sink gets no pieceDone
    // for this piece.
    if (sink)
        sink->pieceDone(n, size);
    return digest;
}

}  // namespace

Sha256 Sha256OfFile(Platform& platform, const std::string& path, std::int64_t size)
{
    return DigestOfFile(platform, path, size, 0, nullptr);
}

Sha256 Sha256OfPiece(Platform& platform, const std::string& path, std::int64_t size, std::int64_t n,
                     PieceBytesSink& sink)
{
    return DigestOfFile(platform, path, size, n, &sink);
}

}  // namespace divaro
