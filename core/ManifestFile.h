#pragma once
// The manifest file of one split, written while the pieces are. Beside the pieces
// its lines go block by block to a temporary file as the digests come (so nothing
// holds all of them); direct to disks they wait in memory for the last disk. Either
// way it takes the manifest's name only with the other join files of the run.

#include <cstdint>
#include <string>

#include "ManifestWriter.h"

namespace divaro {

class JoinFileSet;
class Platform;

class ManifestFile {
public:
    // The handle the temporary file is open on while the split runs.
    static constexpr int Handle = 3;

    // stream: the lines go to the temporary file beside outputBase as they fill blocks.
    ManifestFile(const std::string& outputBase, std::int64_t pieceCount, bool stream)
        : lines_(outputBase, pieceCount), stream_(stream)
    {
    }
    ManifestFile(const ManifestFile&) = delete;
    ManifestFile& operator=(const ManifestFile&) = delete;

    // The next piece's digest; nothing is written.
    void add(const Sha256& digest) { lines_.add(digest); }
    // Streaming, writes the lines that fill a block into the temporary file (created
    // by the first call). Failures throw RunError; a later call writes them again.
    void write(Platform& platform, const std::string& outputBase);
    // The whole manifest as a file of the set, beside outputBase; flush: on its medium.
    // Returns its own SHA-256 (hex). A failed attempt may be made again with a new set.
    std::string finish(Platform& platform, const std::string& outputBase, JoinFileSet& files, bool flush);
    // The set kept the manifest under its name.
    void kept() noexcept;
    // Removes the temporary file, if there is one; never throws.
    void abandon(Platform& platform) noexcept;

private:
    void open(Platform& platform, const std::string& outputBase);
    // The temporary file opened and the blocks of lines held written, the last too where `last`.
    void writeLines(Platform& platform, const std::string& outputBase, bool last);
    // Runs step; a failure at the temporary file names the manifest instead.
    template <class Step>
    void named(const std::string& outputBase, Step&& step);

    ManifestWriter lines_;
    bool stream_;
    bool whole_ = false;  // streaming: every line is in the closed temporary file
    std::string temporary_;
    int slot_ = -1;  // held for removal at an abrupt end
};

}  // namespace divaro
