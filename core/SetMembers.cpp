/*
 * Decides from a path's name and the files beside it whether it belongs to a split set, and
 * answers with the set's prefix. SetOf does the work: it tries the name against the join-file rows
 * first and as a numbered piece last, and an empty string stands for no member. IsSetMember and
 * OneSet build on that string.
 */
#include "SetMembers.h"

#include <optional>

#include "JoinFormats.h"
#include "OutputNaming.h"
#include "PieceSet.h"
#include "platform/Platform.h"

namespace divaro {

namespace {

constexpr std::int64_t LongestBatchFile = 1 << 20;  // a batch file of 100,000 pieces is far below

bool PlainFile(Platform& platform, const std::string& path)
{
    try {
        return platform.paths().entry(path).kind == EntryKind::Regular;
    } catch (const RunError&) {
        return false;
    }
}

// Gives nullopt both for a file over the limit and for one that fails to open or read, so SetOf
// treats either as no batch file; an empty file gives an empty string.
std::optional<std::string> SmallText(Platform& platform, const std::string& path)
{
    Handles& handles = platform.handles();
    Files& files = platform.files();
    const int handle = handles.freeHandle();
    try {
        handles.openPlainForReading(handle, path);
        const std::int64_t length = files.openFileState(handle).length;
        std::optional<std::string> text;
        if (length <= LongestBatchFile) {
            text.emplace(static_cast<std::size_t>(length), '\0');
            if (length > 0)
                files.readAt(handle, 1, text->data(), text->size());
        }
        handles.close(handle);
        return text;
    } catch (const RunError&) {
        handles.close(handle);
        return std::nullopt;
    }
}

// At least three digits must follow the last dot, and something must stand before it: big.001 and
// big.1000 pass, big.01 and .001 do not.
bool IsPieceName(const std::string& name)
{
    const auto dot = name.find_last_of('.');
    return dot != std::string::npos && dot > 0 && name.size() - dot - 1 >= 3 &&
           name.find_first_not_of("0123456789", dot + 1) == std::string::npos;
}

}  // namespace

std::string SetOf(Platform& platform, const std::string& path)
{
    if (!PlainFile(platform, path))
        return {};
    const std::string name = NamePart(path);
    const std::string folder = path.substr(0, path.size() - name.size());
    for (const JoinFormat& format : JoinFormats()) {
        const std::size_t suffix = format.reader == JoinReader::PieceSet ? SuffixLength(format, name) : 0;
        if (suffix == 0 || name.size() == suffix + 1)
            continue;  // not of the row, or nothing before the dot
        const std::string prefix = path.substr(0, path.size() - suffix);
        if (format.role != JoinRole::Batch)
            return prefix;
        // A batch file counts when its copy lines name a piece beside it.
        const auto text = SmallText(platform, path);
        const auto batch = text ? ParseBatchCopyLines(*text) : std::nullopt;
        if (!batch)
            return {};
        // One piece present is enough, so a set that has lost others still counts. A name with a
        // slash is passed over, as it would not lie beside the batch file.
        for (const std::string& piece : batch->pieces)
            if (piece.find('/') == std::string::npos && PlainFile(platform, folder + piece))
                return prefix;
        return {};
    }
    if (!IsPieceName(name))
        return {};
    // Cuts the digits but keeps the dot: big.001 gives "big.", the same form the join-file rows
    // give, which lets OneSet match a piece with its batch file.
    const std::string base = path.substr(0, path.size() - (name.size() - name.find_last_of('.') - 1));
    for (const std::string& joinFile : JoinFileNames(base))
        if (PlainFile(platform, joinFile))
            return base;
    return {};
}

bool IsSetMember(Platform& platform, const std::string& path) { return !SetOf(platform, path).empty(); }

// Prefixes are compared as text, so one folder written in two ways counts as two sets.
bool OneSet(Platform& platform, const std::vector<std::string>& paths)
{
    if (paths.empty())
        return false;
    const std::string first = SetOf(platform, paths.front());
    if (first.empty())
        return false;
    for (const std::string& path : paths)
        if (SetOf(platform, path) != first)
            return false;
    return true;
}

}  // namespace divaro
