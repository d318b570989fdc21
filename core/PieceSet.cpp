#include "PieceSet.h"

#include "JoinFormats.h"
#include "Text.h"

#include <algorithm>

#include "BatchNames.h"
#include "Manifest.h"
#include "OutputNaming.h"
#include "platform/Platform.h"

namespace divaro {

namespace {

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The whole of a regular file; nullopt when there is none of that name or it cannot be read.
std::optional<std::string> ReadWhole(Platform& platform, const std::string& path)
{
    if (platform.paths().fileKind(path) != FileKind::Regular)
        return std::nullopt;
    Files& files = platform.files();
    const int handle = files.freeHandle();
    try {
        files.openForReading(handle, path);
        std::string text(static_cast<std::size_t>(files.openFileState(handle).length), '\0');
        if (!text.empty())
            files.readAt(handle, 1, text.data(), text.size());
        files.close(handle);
        return text;
    } catch (const RunError&) {
        files.close(handle);
        return std::nullopt;
    }
}

// The prefix of a name that is a piece (BASE + at least three digits), a
// manifest, a batch file or a join script; nullopt for anything else.
std::optional<std::string> BaseOf(const std::string& name)
{
    for (const JoinFormat& format : JoinFormats()) {
        if (EndsWith(name, "." + std::string(format.suffix)))
            return name.substr(0, name.size() - format.suffix.size());
    }
    if (EndsWith(name, ".bat"))  // the batch file as a FAT volume may show it
        return name.substr(0, name.size() - 3);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || name.size() - dot - 1 < 3)
        return std::nullopt;
    if (name.find_first_not_of("0123456789", dot + 1) != std::string::npos)
        return std::nullopt;
    return name.substr(0, dot + 1);
}

std::optional<std::int64_t> Number(const std::optional<std::string>& text)
{
    if (!text || text->empty() || text->size() > 18 ||
        text->find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(*text);
}

// The words of a copy line after "copy /b ": quoted names, bare names and "+".
std::vector<std::string> CopyWords(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            const auto close = line.find('"', i + 1);
            if (close == std::string::npos)
                return {};
            word = line.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            const auto end = std::min(line.find(' ', i), line.size());
            word = line.substr(i, end - i);
            i = end;
        }
        words.push_back(word);
    }
    return words;
}

std::string Undoubled(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            ++i;
    }
    return out;
}

// The highest n for which the folder holds BASE + n (at least three digits).
std::int64_t HighestNumber(Platform& platform, const std::string& folder, const std::string& base)
{
    std::int64_t highest = 0;
    std::vector<std::string> names;
    try {
        names = platform.paths().folderNames(folder);
    } catch (const RunError&) {
        return 0;
    }
    for (const std::string& name : names) {
        if (!name.starts_with(base) || name.size() < base.size() + 3 || name.size() > base.size() + 18)
            continue;
        const std::string digits = name.substr(base.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::int64_t n = std::stoll(digits);
        if (n > 0 && PieceFileName(base, n) == name)
            highest = std::max(highest, n);
    }
    return highest;
}

}  // namespace

std::optional<std::string> ScriptValue(const std::string& script, const std::string& name)
{
    const std::string start = "\n" + name + "=";
    const auto at = script.find(start);
    if (at == std::string::npos)
        return std::nullopt;
    std::string value;
    std::size_t i = at + start.size();
    // Quoted parts ('...'), an escaped quote (\') between them, or bare characters.
    while (i < script.size() && script[i] != '\n') {
        if (script[i] == '\'') {
            const auto close = script.find('\'', i + 1);
            if (close == std::string::npos)
                return std::nullopt;
            value += script.substr(i + 1, close - i - 1);
            i = close + 1;
        } else if (script[i] == '\\' && i + 1 < script.size()) {
            value += script[i + 1];
            i += 2;
        } else {
            value += script[i++];
        }
    }
    return value;
}

std::optional<BatchJoin> ParseBatchCopyLines(const std::string& batchText)
{
    BatchJoin join;
    for (const std::string& line : SplitLines(batchText)) {
        if (!line.starts_with("copy /b "))
            continue;
        std::vector<std::string> words = CopyWords(line.substr(8));
        // NAME + NAME ... TARGET: names at even places, "+" between them.
        if (words.size() < 2 || words.size() % 2 != 0)
            return std::nullopt;
        for (std::size_t k = 1; k + 1 < words.size(); k += 2) {
            if (words[k] != "+")
                return std::nullopt;
        }
        const std::string target = batchnames::FromCodePage850(Undoubled(words.back()));
        if (!join.target.empty() && target != join.target)
            return std::nullopt;
        join.target = target;
        for (std::size_t k = 0; k + 1 < words.size(); k += 2) {
            const std::string name = batchnames::FromCodePage850(Undoubled(words[k]));
            if (name == join.target && k == 0 && !join.pieces.empty())
                continue;  // a further line appends to the target
            join.pieces.push_back(name);
        }
    }
    if (join.pieces.empty())
        return std::nullopt;
    return join;
}

PieceSet FindPieceSet(Platform& platform, const std::string& path)
{
    PieceSet set;
    const auto slash = path.find_last_of('/');
    set.folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = path.substr(set.folder.size());
    const auto base = BaseOf(name);
    if (!base)
        throw Refused(path +
                          " is not a piece (NAME.001), a checksum file (.sha256), a batch file (.BAT) "
                          "or a join script (.sh) of a split");
    set.base = *base;
    const std::string at = set.folder + set.base;

    const auto script = ReadWhole(platform, JoinScriptFileName(at));
    std::optional<std::int64_t> count;
    if (script) {
        set.target = ScriptValue(*script, "target").value_or("");
        count = Number(ScriptValue(*script, "count"));
        set.pieceSize = Number(ScriptValue(*script, "size"));
        set.lastPieceSize = Number(ScriptValue(*script, "last"));
        if (!count || !set.pieceSize || !set.lastPieceSize) {
            set.pieceSize.reset();
            set.lastPieceSize.reset();
        }
    }
    const auto batch = ReadWhole(platform, BatchFileName(at));
    std::optional<BatchJoin> batchJoin;
    if (batch)
        batchJoin = ParseBatchCopyLines(*batch);
    if (set.target.empty() && batchJoin)
        set.target = batchJoin->target;

    if (const auto manifest = ReadWhole(platform, ManifestFileName(at))) {
        const auto lines = ParseManifest(*manifest);
        if (!lines || lines->empty())
            throw Refused(ManifestFileName(at) + " is not a checksum file in the sha256sum format");
        for (const ManifestLine& line : *lines) {
            if (line.name.find('/') != std::string::npos)
                throw Refused(ManifestFileName(at) + " names a file outside its folder: " + line.name);
            set.pieces.push_back(line.name);
            set.digests.push_back(line.digest);
        }
        set.manifest = NamePart(ManifestFileName(at));
        return set;
    }
    if (batchJoin) {
        for (const std::string& piece : batchJoin->pieces) {
            if (piece.find_first_of("/\\") != std::string::npos)
                throw Refused(BatchFileName(at) + " names a file outside its folder: " + piece);
        }
        set.pieces = batchJoin->pieces;
        return set;
    }
    // Consecutive numbers from 001 up to the highest there is (or the script's
    // count), so that a gap is a missing piece, not the end of the set.
    const std::int64_t last = count && set.pieceSize ? *count : HighestNumber(platform, set.folder, set.base);
    for (std::int64_t n = 1; n <= last; ++n)
        set.pieces.push_back(PieceFileName(set.base, n));
    if (set.pieces.empty())
        throw Refused("no pieces found: " + PieceFileName(at, 1) + " does not exist");
    return set;
}

}  // namespace divaro
