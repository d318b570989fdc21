/*
 * Keeps a list of files being written, with one record for the name a file will take, its
 * temporary name, its handle and the slot that holds it for removal. A record starts in create, or
 * in adopt for a file already closed elsewhere; close marks it ready and commit renames it. Until
 * keep empties the list, discard, which the destructor also runs, undoes whatever stage a record
 * has reached. The callers' order is therefore create, close, commit, keep.
 */
#include "JoinFileSet.h"

#include "OutputNaming.h"
#include "SplitIntegrity.h"
#include "platform/Platform.h"
#include "platform/UnfinishedFiles.h"

namespace divaro {

namespace {

// Temporary names are never a piece's name. The first hundred are the prefix and
// three characters, so they fit wherever a piece name fits; a set of more files
// holds recovery volumes, whose names are longer than the prefix and six characters.
constexpr int ShortNames = 100;
constexpr int TemporaryNames = ShortNames + 100000;

// With base "X.", n = 7 gives "X.~07", while n = 142 gives "X.~00042": past the short names, 100
// is subtracted and the rest padded to five digits.
std::string TemporaryName(const std::string& outputBase, int n)
{
    if (n < ShortNames)
        return outputBase + "~" + static_cast<char>('0' + n / 10) + static_cast<char>('0' + n % 10);
    std::string digits = std::to_string(n - ShortNames);
    return outputBase + "~" + std::string(5 - digits.size(), '0') + digits;
}

}  // namespace

JoinFileSet::JoinFileSet(Platform& platform, std::string outputBase, bool flush)
    : platform_(platform), outputBase_(std::move(outputBase)), flush_(flush)
{
}

JoinFileSet::~JoinFileSet() { discard(); }

JoinFileSet::File* JoinFileSet::fileOn(int handle)
{
    // Closed records are skipped because a handle number is used again by later files.
    for (File& file : files_) {
        if (file.handle == handle && !file.closed)
            return &file;
    }
    return nullptr;
}

void JoinFileSet::forget(File& file) noexcept
{
    // An adopted file belongs to its maker, so a rename is turned back and nothing is deleted.
    if (file.adopted) {
        try {
            if (file.renamed)
                platform_.paths().rename(file.name, file.temporary, true);
        } catch (...) {
        }
        unfinished::Release(file.slot);
        file.slot = -1;
        return;
    }
    try {
        const std::string& path = file.renamed ? file.name : file.temporary;
        if (platform_.paths().exists(path))
            platform_.paths().deleteFile(path);
    } catch (...) {
    }
    unfinished::Release(file.slot);
    file.slot = -1;
}

void JoinFileSet::create(int handle, const std::string& name)
{
    // Closed first, so an earlier attempt still open on this handle is not deleted while open.
    platform_.handles().close(handle);
    for (auto it = files_.begin(); it != files_.end(); ++it) {
        if (it->name == name) {
            forget(*it);
            files_.erase(it);
            break;
        }
    }
    // Each file of the set first tries a name of its own.
    for (int tried = 0; tried < TemporaryNames; ++tried) {
        // Starting at made_ avoids retrying names this set has used: after two files the first try
        // is "~02".
        const std::string temporary = TemporaryName(outputBase_, (made_ + tried) % TemporaryNames);
        // Held once made, never before: a name taken is another's file.
        if (platform_.handles().createNew(handle, temporary)) {
            ++made_;
            files_.push_back(File{name, temporary, unfinished::Hold(temporary), handle});
            return;
        }
    }
    throw RunError(err::PathFileAccess).at(TemporaryName(outputBase_, TemporaryNames - 1));
}

void JoinFileSet::adopt(const std::string& temporary, const std::string& name)
{
    for (auto it = files_.begin(); it != files_.end(); ++it) {
        if (it->name == name) {
            forget(*it);
            files_.erase(it);
            break;
        }
    }
    File file{name, temporary, -1, 0};
    file.closed = true;
    file.adopted = true;
    files_.push_back(file);
}

void JoinFileSet::close(int handle)
{
    File* file = fileOn(handle);
    // A handle that carries no file of the set is simply closed.
    if (!file) {
        platform_.handles().close(handle);
        return;
    }
    // The check and the flush need the open handle. If either throws, the record stays unclosed
    // and discard closes the handle later.
    CheckStillNamed(platform_, handle, file->temporary);
    if (flush_)
        platform_.files().flush(handle);
    platform_.handles().close(handle);
    file->closed = true;
}

void JoinFileSet::commit()
{
    for (File& file : files_) {
        if (!file.closed || file.renamed)
            continue;
        // The final name is held before the rename and the temporary one released after it, so an
        // abrupt end between the two steps finds the file under a held name.
        const int slot = unfinished::Hold(file.name);
        try {
            platform_.paths().rename(file.temporary, file.name, true);
        } catch (...) {
            unfinished::Release(slot);
            throw;
        }
        unfinished::Release(file.slot);
        file.slot = slot;
        file.renamed = true;
    }
    // An output base without a folder part lies in the current folder, hence ".".
    if (flush_)
        platform_.folders().flushFileSystem(FolderOf(outputBase_).empty() ? "." : FolderOf(outputBase_));
}

void JoinFileSet::keep()
{
    for (File& file : files_)
        unfinished::Release(file.slot);
    // With no records left, the destructor has nothing to remove.
    files_.clear();
}

void JoinFileSet::discard() noexcept
{
    for (File& file : files_) {
        if (file.handle != 0 && !file.closed) {
            try {
                platform_.handles().close(file.handle);
            } catch (...) {
            }
        }
        forget(file);
    }
    files_.clear();
}

void JoinFileSet::name(RunError& error) const
{
    for (const File& file : files_) {
        if (error.path() == file.temporary) {
            error.at(file.name);
            return;
        }
    }
}

}  // namespace divaro
