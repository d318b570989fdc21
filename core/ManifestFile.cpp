/*
 * Writes the manifest of one split in one of two ways. When streaming, full blocks go to a
 * temporary file through write, and finish adds the rest, closes it and passes it to the file set
 * under its real name; otherwise finish writes all held lines into a file of the set. The caller
 * adds digests in piece order, then calls finish, then kept once the set is in place or abandon if
 * the run fails. The temporary name stays recorded until one of those two, which is what makes
 * repeated attempts and removal possible.
 */
#include "ManifestFile.h"

#include "JoinFileSet.h"
#include "JoinFormats.h"
#include "JoinWriting.h"
#include "OutputNaming.h"
#include "SplitIntegrity.h"
#include "platform/Platform.h"
#include "platform/UnfinishedFiles.h"

namespace divaro {

namespace {

// The prefix and three characters, as a piece name: never a piece's or another join file's.
std::string TemporaryName(const std::string& outputBase, int n)
{
    return outputBase + "~m" + static_cast<char>('0' + n);
}

}  // namespace

// The error is changed through a reference and rethrown with a bare throw, so the caller receives
// the same object with the new path. Errors about other paths pass unchanged.
template <class Step>
void ManifestFile::named(const std::string& outputBase, Step&& step)
{
    try {
        step();
    } catch (RunError& error) {
        if (!temporary_.empty() && error.path() == temporary_)
            error.at(ManifestFileName(outputBase));
        throw;
    }
}

// Tries "~m0" to "~m9" after the prefix and takes the first name not in use. The name is recorded
// only once the file was made here, so abandon never deletes a file that was there before.
void ManifestFile::open(Platform& platform, const std::string& outputBase)
{
    if (!temporary_.empty())
        return;
    // Created exclusively, so nothing of the folder is replaced.
    for (int n = 0; n < 10; ++n) {
        const std::string name = TemporaryName(outputBase, n);
        const int slot = unfinished::Hold(name);  // before it exists: no moment leaves it behind
        bool made = false;
        try {
            platform.handles().close(Handle);
            made = platform.handles().createNew(Handle, name);
        } catch (...) {
            unfinished::Release(slot);
            throw;
        }
        if (made) {
            temporary_ = name;
            slot_ = slot;
            return;
        }
        unfinished::Release(slot);
    }
    throw RunError(err::PathFileAccess).at(TemporaryName(outputBase, 9));
}

void ManifestFile::write(Platform& platform, const std::string& outputBase)
{
    if (!stream_ || !lines_.full())
        return;
    named(outputBase, [&] { writeLines(platform, outputBase, false); });
}

void ManifestFile::writeLines(Platform& platform, const std::string& outputBase, bool last)
{
    open(platform, outputBase);
    lines_.flush(
        [&](std::int64_t offset, std::string_view block) {
            // File positions count from 1, so the block at offset 0 goes to position 1. A block
            // handed again after a failure lands on the same bytes.
            platform.files().writeAt(Handle, offset + 1, block.data(), block.size());
        },
        last);
}

std::string ManifestFile::finish(Platform& platform, const std::string& outputBase, JoinFileSet& files, bool flush)
{
    const std::string name = ManifestFileName(outputBase);
    // Nothing was flushed in this mode, so the digest of the held text is that of the whole
    // manifest.
    if (!stream_) {
        // Every line in one file of the set; the lines stay held for another attempt.
        const std::string text = lines_.held();
        files.create(2, name);
        if (!text.empty())
            platform.files().writeAt(2, 1, text.data(), text.size());
        files.close(2);
        return lines_.digestHex(text);
    }
    if (!whole_) {
        named(outputBase, [&] {
            writeLines(platform, outputBase, true);
            CheckStillNamed(platform, Handle, temporary_);
            if (flush)
                platform.files().flush(Handle);
            platform.handles().close(Handle);
        });
        // Set only when every step above succeeded. If adopt then fails, the next attempt skips
        // the writing, whose handle is already closed, and goes straight to adopt.
        whole_ = true;
    }
    files.adopt(temporary_, name);
    return lines_.digestHex();
}

void ManifestFile::kept() noexcept
{
    unfinished::Release(slot_);
    slot_ = -1;
    temporary_.clear();
}

// Does nothing after kept, when the file belongs to the set. The handle is closed first because
// some systems refuse to delete an open file.
void ManifestFile::abandon(Platform& platform) noexcept
{
    if (temporary_.empty())
        return;
    try {
        platform.handles().close(Handle);
        if (platform.paths().exists(temporary_))
            platform.paths().deleteFile(temporary_);
    } catch (...) {
    }
    kept();
}

void WriteManifestJoinFile(JoinWriting& writing)
{
    if (!writing.manifest)
        return;
    // Writing after each digest keeps the held lines to about a block when streaming; otherwise
    // write returns at once and they gather until finish.
    for (const Sha256& digest : writing.digests) {
        writing.manifest->add(digest);
        writing.manifest->write(writing.platform, writing.outputBase);
    }
    writing.manifestDigest =
        writing.manifest->finish(writing.platform, writing.outputBase, writing.files, writing.flush);
}

}  // namespace divaro
