/*
 * Works out from the path of one piece or join file which pieces form the set, in what order, and
 * what the joined file is called. FindPieceSet splits the path into folder and base, then reads
 * the join script, the batch file and the manifest beside it, the script first because the other
 * two are compared with it. A manifest settles the list of pieces; failing that the batch file
 * does, and with neither the numbered names in the folder. Target and piece names read from these
 * texts go through CheckPlain.
 */
#include "PieceSet.h"

#include "Text.h"

#include "JoinFormats.h"

#include <algorithm>
#include <set>

#include "BatchNames.h"
#include "JoinNames.h"
#include "Manifest.h"
#include "OutputNaming.h"
#include "PieceHasher.h"
#include "Messages.h"
#include "platform/Platform.h"

namespace divaro {

namespace {

// The prefix of a name that is a piece (BASE + at least three digits), a
// manifest, a batch file or a join script; nullopt for anything else.
std::optional<std::string> BaseOf(const std::string& name)
{
    // The join-file suffixes are tried before the digits; a suffix length of 0 means no match.
    for (const JoinFormat& format : JoinFormats()) {
        if (const std::size_t suffix = SuffixLength(format, name))
            return name.substr(0, name.size() - suffix);
    }
    // The last dot counts, so "a.b.001" gives "a.b.", while "film.01" is turned down for having
    // only two digits.
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || name.size() - dot - 1 < 3)
        return std::nullopt;
    if (name.find_first_not_of("0123456789", dot + 1) != std::string::npos)
        return std::nullopt;
    return name.substr(0, dot + 1);
}

// A join file's text, or nullopt when there is none; one that is there but is
// no plain file or cannot be read stops the join.
std::optional<std::string> ReadJoinFile(Platform& platform, const std::string& path, const std::string& role)
{
    try {
        const Entry entry = platform.paths().entry(path);
        if (entry.kind == EntryKind::Missing)
            return std::nullopt;
        if (entry.kind != EntryKind::Regular)
            throw Refused(Arg(Tr("PieceSet", "The %1 %2 is not a plain file"), {role, ShownName(path)}));
        return ReadPlainFile(platform, path);
    } catch (RunError& error) {
        // A path set nearer to the failure is more exact and is kept. The error is caught by
        // reference, so the rethrow below carries the path added here.
        if (error.path().empty())
            error.at(path);
        throw;
    }
}

void CheckPlain(const std::string& name, const std::string& joinFile, const std::string& what)
{
    // An empty text from PlainNameFault means the name may be used; anything else becomes part of
    // the message, with the join file it came from.
    if (const std::string fault = PlainNameFault(name); !fault.empty())
        throw Refused(Arg(Tr("PieceSet", "%1 names %2 \"%3\", which %4: only a plain name in the pieces' folder "
                                         "is joined"),
                          {ShownName(joinFile), what, ShownName(name), fault}));
}

// The words of a copy line after "copy /b ": quoted names, bare names and "+".
std::vector<std::string> CopyWords(const std::string& line)
{
    // Quotes are dropped and blanks inside them kept: "a b.001" in quotes, then + c.002 out, gives
    // the four words a b.001, +, c.002 and out.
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
            // A quote that is never closed voids the line: the empty list fails the caller's test
            // for at least two words.
            if (close == std::string::npos)
                return {};
            word = line.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            // The last word has no blank after it; min turns the npos of that search into the
            // line's length.
            const auto end = std::min(line.find(' ', i), line.size());
            word = line.substr(i, end - i);
            i = end;
        }
        words.push_back(word);
    }
    return words;
}

// Turns each pair of percent signs, taken from the left, into one, as a batch file doubles them:
// "50%%.001" gives "50%.001". A single one stays as it is.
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

// The numbers n for which the folder holds a piece name BASE + n, and the other
// names of BASE and digits alone (BASE.0004, BASE.0000).
struct Numbered {
    std::set<std::int64_t> numbers;
    std::vector<std::string> odd;
};

Numbered NumberedNames(Platform& platform, const std::string& folder, const std::string& base)
{
    Numbered found;
    std::vector<std::string> names;
    try {
        names = platform.folders().folderNames(folder);
    } catch (RunError& error) {
        // An empty folder means the current one, which the error shows as "./" so that its path is
        // not empty.
        if (error.path().empty())
            error.at(folder.empty() ? "./" : folder);
        throw;
    }
    for (const std::string& name : names) {
        if (!name.starts_with(base) || name.size() < base.size() + 3 ||
            name.find_first_not_of("0123456789", base.size()) != std::string::npos)
            continue;
        const std::string digits = name.substr(base.size());
        // Every number of 18 digits fits into 64 bits, so stoll cannot go out of range here.
        // Longer ones become -1 and end up among the odd names.
        const std::int64_t n = digits.size() > 18 ? -1 : std::stoll(digits);
        // Writing the number back must give the very same name: "film.0004" reads as 4, but 4 is
        // written "film.004", so that name is odd.
        if (n > 0 && PieceFileName(base, n) == name)
            found.numbers.insert(n);
        else
            found.odd.push_back(name);
    }
    // Sorted so that the strays come out in the same order however the folder is listed.
    std::sort(found.odd.begin(), found.odd.end());
    return found;
}

// A join file that is cut off, changed or not the one written with the pieces.
RunError Damaged(const std::string& fault, const std::string& path)
{
    return RunError(err::DeviceIO, errorDescription(err::DeviceIO) + ": " + fault).at(path);
}

// The text is hashed byte for byte, so even a changed line end gives a digest other than the one
// in the script.
std::string Sha256Hex(const std::string& text)
{
    Sha256Digest context;
    Sha256 digest{};
    if (!context.start() || !context.add(text.data(), text.size()) || !context.finish(digest))
        throw RunError(err::DeviceIO);
    return HexDigest(digest);
}

}  // namespace

// Collects the pieces in copying order and the target they all go to. The lines "copy /b a.001 +
// a.002 a" and "copy /b a + a.003 a" give the pieces a.001, a.002, a.003 and the target a. A copy
// line of another shape gives nullopt for the whole text; a missing closing line does not, but
// leaves whole false for the caller to judge.
std::optional<BatchJoin> ParseBatchCopyLines(const std::string& batchText)
{
    BatchJoin join;
    std::size_t start = 0;
    bool copying = false;
    while (start < batchText.size()) {
        // A last line without a line end is still read; start then passes the end of the text and
        // the loop stops.
        auto end = batchText.find('\n', start);
        if (end == std::string::npos)
            end = batchText.size();
        std::string line = batchText.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.starts_with("copy /b ")) {
            // The closing line counts only after a copy line.
            if (copying && line.starts_with("Echo Finished writing "))
                join.whole = true;
            continue;
        }
        if (join.whole)
            return std::nullopt;  // copy lines after the end
        copying = true;
        std::vector<std::string> words = CopyWords(line.substr(8));
        // NAME + NAME ... TARGET: names at even places, "+" between them.
        if (words.size() < 2 || words.size() % 2 != 0)
            return std::nullopt;
        // The last word is the target and is left out: of the four words NAME + NAME TARGET only
        // the one at place 1 must be "+".
        for (std::size_t k = 1; k + 1 < words.size(); k += 2) {
            if (words[k] != "+")
                return std::nullopt;
        }
        // The doubled percent signs are undone before the conversion, and for pieces in the same
        // way, so that target and piece names can be compared below.
        const std::string target = batchnames::FromCodePage850(Undoubled(words.back()));
        // All copy lines must build the same file.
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
    // FindPieceSet takes this as if there were no batch file, not as damage.
    if (join.pieces.empty())
        return std::nullopt;
    return join;
}

// Only join files and the folder's list of names are read here; no piece is opened or measured, so
// the result may name pieces that do not exist. Names that cannot be accepted end in Refused, join
// files that do not fit together in RunError.
PieceSet FindPieceSet(Platform& platform, const std::string& path)
{
    PieceSet set;
    const auto slash = path.find_last_of('/');
    // The folder keeps its slash, so a name can be put right behind it: "out/film.001" gives the
    // folder "out/" and the base "film.".
    set.folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = path.substr(set.folder.size());
    const auto base = BaseOf(name);
    if (!base)
        throw Refused(Arg(Tr("PieceSet", "%1 is not a piece (NAME.001), a checksum file (.%2), a batch file "
                                         "(.%3) or a join script (.%4) of a split"),
                          {ShownName(path), JoinFormatOf(JoinRole::Manifest).suffix,
                           JoinFormatOf(JoinRole::Batch).suffix, JoinFormatOf(JoinRole::Script).suffix}));
    set.base = *base;
    const std::string at = set.folder + set.base;
    const std::string scriptPath = JoinScriptFileName(at);
    const std::string batchPath = BatchFileName(at);
    const std::string manifestPath = ManifestFileName(at);

    std::optional<ScriptRecord> script;
    if (const auto text = ReadJoinFile(platform, scriptPath, Tr("PieceSet", "join script"))) {
        std::string fault;
        script = ReadJoinScript(*text, fault);
        // A script that is there but does not parse stops the join; it is not passed over like a
        // missing one.
        if (!script)
            throw Damaged(Arg(Tr("PieceSet", "it %1"), {fault}), scriptPath);
        CheckPlain(script->target, scriptPath, Tr("PieceSet", "the joined file"));
        set.target = script->target;
        set.pieceSize = script->pieceSize;
        set.lastPieceSize = script->lastPieceSize;
        set.count = script->pieceCount;
        // countFrom goes along with count and names the file the count was taken from; both are
        // replaced together when a manifest is found.
        set.countFrom = NamePart(scriptPath);
    }
    std::optional<BatchJoin> batch;
    if (const auto text = ReadJoinFile(platform, batchPath, Tr("PieceSet", "batch file"))) {
        batch = ParseBatchCopyLines(*text);
        if (batch && !batch->whole)
            throw Damaged(Tr("PieceSet", "it is cut off after its copy lines"), batchPath);
        if (batch) {
            CheckPlain(batch->target, batchPath, Tr("PieceSet", "the joined file"));
            for (const std::string& piece : batch->pieces) {
                CheckPlain(piece, batchPath, Tr("PieceSet", "a piece"));
                // In a copy line a backslash separates folders, so a piece name holding one is
                // refused even when CheckPlain let it pass.
                if (piece.find('\\') != std::string::npos)
                    throw Refused(Arg(Tr("PieceSet", "%1 names a piece \"%2\", which holds \"\\\": only a plain "
                                                     "name in the pieces' folder is joined"),
                                      {ShownName(batchPath), ShownName(piece)}));
            }
        }
    }
    // The script's target has precedence; with neither script nor batch file the target stays
    // empty.
    if (set.target.empty() && batch)
        set.target = batch->target;

    if (const auto text = ReadJoinFile(platform, manifestPath, Tr("PieceSet", "checksum file"))) {
        std::string fault;
        const auto lines = ParseManifest(*text, &fault);
        if (!lines)
            throw Damaged(Arg(Tr("PieceSet", "it %1"), {fault}), manifestPath);
        // A script without a recorded digest belongs to a set written without a manifest, so one
        // found beside it comes from elsewhere.
        if (script && script->manifestDigest.empty())
            throw Damaged(Arg(Tr("PieceSet", "it is not the one written with %1, which records none"),
                              {ShownName(NamePart(scriptPath))}),
                          manifestPath);
        if (script && Sha256Hex(*text) != script->manifestDigest)
            throw Damaged(Arg(Tr("PieceSet", "it is not the one written with these pieces (%1 records another)"),
                              {ShownName(NamePart(scriptPath))}),
                          manifestPath);
        // The digest already ties this text to the script; here the script's own count must agree
        // with it as well.
        if (script && static_cast<std::int64_t>(lines->size()) != script->pieceCount)
            throw Damaged(Arg(Tr("PieceSet", "it and %1 record different numbers of pieces"),
                              {ShownName(NamePart(scriptPath))}),
                          manifestPath);
        set.pieces.reserve(lines->size());
        set.digests.reserve(lines->size());
        // Names and digests are added in pairs: the digest at an index belongs to the piece at the
        // same index.
        for (const ManifestLine& line : *lines) {
            CheckPlain(line.name, manifestPath, Tr("PieceSet", "a piece"));
            set.pieces.push_back(line.name);
            set.digests.push_back(line.digest);
        }
        set.manifest = NamePart(manifestPath);
        set.count = static_cast<std::int64_t>(set.pieces.size());
        set.countFrom = set.manifest;
        // Returns before the folder is listed, so no strays are reported for a set with a
        // manifest.
        return set;
    }
    // The script shows that a manifest was written, so its absence stops the join instead of
    // letting the pieces go on without their digests.
    if (script && !script->manifestDigest.empty())
        throw RunError(err::FileNotFound, errorDescription(err::FileNotFound) + ": " +
                                              Tr("PieceSet", "copy the checksum file here with the pieces"))
            .at(manifestPath);

    const Numbered numbered = NumberedNames(platform, set.folder, set.base);
    // The batch file's list is used when it stands alone or has as many pieces as the script says.
    // With a script, countFrom goes on naming the script.
    if (batch && (!script || static_cast<std::int64_t>(batch->pieces.size()) == script->pieceCount)) {
        set.pieces = batch->pieces;
        set.count = static_cast<std::int64_t>(set.pieces.size());
        if (!script)
            set.countFrom = NamePart(batchPath);
    } else if (batch) {
        throw Damaged(Arg(Tr("PieceSet", "it and %1 record different numbers of pieces"),
                          {ShownName(NamePart(scriptPath))}),
                      batchPath);
    } else {
        // Consecutive numbers from 001 up to the script's count, else the highest
        // there is, so a gap is a missing piece, not the end of the set. The list
        // stops one past the pieces present: the first missing one is then in it,
        // whatever a count or a stray number says.
        if (!script)
            set.count = numbered.numbers.empty() ? 0 : *numbered.numbers.rbegin();
        // With 001, 002 and 900000 present and no script, count is 900000 but listed is
        // min(900000, 3 + 1) = 4, so the missing 003 is in a list of only four names.
        const auto listed =
            std::min<std::int64_t>(set.count, static_cast<std::int64_t>(numbered.numbers.size()) + 1);
        for (std::int64_t n = 1; n <= listed; ++n)
            set.pieces.push_back(PieceFileName(set.base, n));
    }
    // Reached with an empty list when the count is 0, as in a folder without numbered names; the
    // message then names the first piece expected.
    if (set.pieces.empty())
        throw Refused(Arg(Tr("PieceSet", "no pieces found: %1 does not exist"), {ShownName(PieceFileName(at, 1))}));
    // Numbered files that are no piece of the set: beyond its count, or numbered oddly.
    const std::set<std::string> pieces(set.pieces.begin(), set.pieces.end());
    // Numbers up to the count belong to the set, so the search starts just above it: with a count
    // of 4, "film.005" is the first stray. When the count came from the highest number present,
    // this finds nothing.
    for (auto n = numbered.numbers.upper_bound(set.count); n != numbered.numbers.end(); ++n)
        set.strays.push_back(PieceFileName(set.base, *n));
    for (const std::string& odd : numbered.odd) {
        // A batch file may itself list a name that counts as odd here, such as "film.0004"; it is
        // then a piece and no stray.
        if (!pieces.contains(odd))
            set.strays.push_back(odd);
    }
    return set;
}

}  // namespace divaro
