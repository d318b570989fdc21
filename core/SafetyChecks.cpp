/*
 * Decides before a split writes anything whether its names can be used, and finds which files it
 * would replace. CheckSplitIsSafe tests the source's kind, the recovery limit and the name
 * lengths, then goes once over the output folder, where Classify gives each name its role in the
 * plan. An entry that is the source itself is refused; other pieces, join files and recovery files
 * are tallied in the ExistingOutput it returns, which ReplaceQuestion turns into the question for
 * the user. Last come the checks on the name the rebuilt file will bear. Refusals are thrown, so a
 * normal return means that nothing was refused.
 */
#include "SafetyChecks.h"

#include "JoinFormats.h"
#include "Messages.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "BatchNames.h"
#include "BatchWriter.h"
#include "OutputNaming.h"
#include "recovery/Par2Format.h"
#include "recovery/SplitRecovery.h"
#include "platform/Platform.h"

namespace divaro {

namespace {

using batchnames::FoldedForTarget;

// sentence names the file at %1.
[[noreturn]] void RefuseOverwrite(const std::string& sentence, const std::string& path)
{
    throw Refused(Arg(sentence, {path}) + "  " +
                  Tr("SafetyChecks", "Please choose a different output name."));
}

// The piece number n (1 to pieceCount) whose name is base + digits, or nullopt.
std::optional<std::int64_t> PieceNumber(std::u32string_view digits, std::int64_t pieceCount)
{
    // At most 18 digits keeps the sum below within std::int64_t, whose largest value has 19
    // digits, so the loop cannot overflow.
    if (digits.size() < 3 || digits.size() > 18 ||
        !std::all_of(digits.begin(), digits.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; }))
        return std::nullopt;
    // "012" is piece 12 and "1000" is piece 1000, but "0012" is no piece's name.
    if (digits.size() > 3 && digits.front() == U'0')
        return std::nullopt;  // only three digits are padded
    std::int64_t n = 0;
    for (const char32_t c : digits)
        n = n * 10 + static_cast<std::int64_t>(c - U'0');
    // "000" passes the digit tests and comes to 0, so the lower bound has work to do too.
    if (n < 1 || n > pieceCount)
        return std::nullopt;
    return n;
}

// Widens byte by byte without decoding. A byte outside ASCII becomes some value that is not a
// digit, so PieceNumber turns it down.
std::u32string Widened(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// What a name in the output folder is to the plan.
enum class Role { None, Piece, Join, Probe, Recovery };

struct Classified {
    Role role = Role::None;
    // Stays 0 for the roles Probe and Recovery. A join file's row counts from 0, so 0 alone does
    // not tell that nothing was found; role does.
    std::int64_t piece = 0;  // a piece's number; a join file's row in the join-file table
};

// Compares bytes exactly, and the name must be longer than base. Fixed join suffixes are tried
// first, then the probe, the pieces and last the patterns. With base "film." and 10 pieces,
// "film.007" is piece 7.
Classified Classify(std::string_view name, std::string_view base, std::int64_t pieceCount)
{
    if (name.size() <= base.size() || name.substr(0, base.size()) != base)
        return {};
    const std::string_view suffix = name.substr(base.size());
    for (std::size_t row = 0; row < JoinFormats().size(); ++row) {
        if (suffix == JoinFormats()[row].suffix)
            return {Role::Join, static_cast<std::int64_t>(row)};
    }
    if (suffix == "000")
        return {Role::Probe};
    // A number above pieceCount is not a piece of this plan: with 10 pieces, "012" goes on to the
    // patterns and, matching none, ends as Role::None, neither counted nor refused.
    if (const auto n = PieceNumber(Widened(suffix), pieceCount))
        return {Role::Piece, *n};
    for (const JoinFormat& format : JoinPatternFormats())
        if (IsNameOf(format, std::string(name), std::string(base)))
            return {Role::Recovery};
    return {};
}

// An empty folder leaves the name bare, and a folder that ends in a slash gets no second one: "/"
// and "a" give "/a", "out" and "a" give "out/a".
std::string Path(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Only the longest name the plan can write is held against the limit, since every shorter one then
// fits as well. A new kind of output file has to be added to the candidates here.
void CheckNameLengths(Platform& platform, const std::string& folder, const std::string& base,
                      std::int64_t pieceCount, bool manifest, std::int64_t recovery)
{
    const std::int64_t limit = platform.folders().nameLimit(folder);
    // Piece numbers have three digits or more; a join file's suffix may be longer
    // (the manifest's "sha256" is longer than pieces of up to six digits).
    std::string longest = PieceFileName(base, pieceCount);
    for (const JoinFormat& format : JoinFormats()) {
        const std::string name = base + std::string(format.suffix);
        // A format with checksums counts only when the manifest is wanted, so a split without one
        // is not refused for a name it won't write.
        if ((manifest || !format.withChecksums) && name.size() > longest.size())
            longest = name;
    }
    if (recovery > 0) {
        // The last volume's numbers are the widest.
        for (const std::string& name : {recovery::IndexFileName(base),
                                        recovery::VolumeFileName(base, recovery - 1, 1, recovery, 1)})
            if (name.size() > longest.size())
                longest = name;
    }
    // Lengths are in bytes, not characters, and a name exactly as long as the limit passes.
    if (static_cast<std::int64_t>(longest.size()) > limit)
        throw Refused(Arg(Tr("SafetyChecks",
                             "The name \"%1\" is %2 bytes long, but the folder \"%3\" takes names "
                             "of at most %4 bytes.  Please choose a shorter output name."),
                          {batchnames::Shown(longest), std::to_string(longest.size()),
                           folder.empty() ? "." : folder, std::to_string(limit)}));
}

// Refuses a source whose name, once rebuilt, would collide with a join file or a piece lying
// beside it. Both sides go through FoldedForTarget, so names that differ only in what the folding
// evens out collide too; the messages show the unfolded names.
void CheckTargetName(const std::string& target, const std::string& base, std::int64_t pieceCount)
{
    const std::u32string folded = FoldedForTarget(target);
    const std::u32string foldedBase = FoldedForTarget(base);
    for (const JoinFormat& format : JoinFormats()) {
        const std::string join = base + std::string(format.suffix);
        if (folded == FoldedForTarget(join))
            throw Refused(Arg(format.role == JoinRole::Batch
                                  ? Tr("SafetyChecks",
                                       "The rebuilt file \"%1\" would bear the name of the batch file "
                                       "\"%2\" that rebuilds it.  Please choose a different output name.")
                                  : Tr("SafetyChecks",
                                       "The rebuilt file \"%1\" would bear the name of the join file "
                                       "\"%2\" that rebuilds it.  Please choose a different output name."),
                              {target, join}));
    }
    if (folded.size() > foldedBase.size() && folded.compare(0, foldedBase.size(), foldedBase) == 0) {
        // With base "film." and 5 pieces the target "film.003" is refused; with 2 pieces it
        // passes, as no piece 3 is written.
        if (const auto n = PieceNumber(std::u32string_view(folded).substr(foldedBase.size()), pieceCount))
            throw Refused(Arg(Tr("SafetyChecks",
                                 "The rebuilt file \"%1\" would bear the name of the piece \"%2\".  "
                                 "Please choose a different output name."),
                              {target, PieceFileName(base, *n)}));
    }
}

}  // namespace

// A missing source passes: only something that exists and is not a regular file is refused here.
void CheckSourceIsFile(Platform& platform, const std::string& sourcePath)
{
    const char* kind = nullptr;
    // Each case either returns or sets kind. A FileKind added without a case would reach the throw
    // with kind still null.
    switch (platform.paths().fileKind(sourcePath)) {
    case FileKind::Missing:
    case FileKind::Regular:
        return;
    case FileKind::Folder:
        kind = "a folder";
        break;
    case FileKind::Fifo:
        kind = "a named pipe (FIFO)";
        break;
    case FileKind::Socket:
        kind = "a socket";
        break;
    case FileKind::Device:
        kind = "a device";
        break;
    case FileKind::Other:
        kind = "not a regular file";
        break;
    }
    throw SourceRefused("\"" + batchnames::Shown(sourcePath) + "\" is " + kind +
                        ", not a file: only a regular file can be split.");
}

namespace {

[[noreturn]] void RefuseEncoding(const std::string& name)
{
    throw SourceRefused(Arg(Tr("SafetyChecks",
                               "The name \"%1\" of the file to split is not valid UTF-8, so the "
                               "batch file cannot name it."),
                            {batchnames::Shown(name)}));
}

}  // namespace

// Only the file's own name is tested, not the folders before it.
void CheckNameEncoding(const std::string& sourcePath)
{
    if (const std::string name = NamePart(sourcePath); !batchnames::IsUtf8(name))
        RefuseEncoding(name);
}

// The three bytes are U+FFFD, which decoders put in place of bytes they cannot read. They are
// valid UTF-8, so CheckNameEncoding lets them by. A file that really bears the character exists
// under that name and passes; where nothing exists, the name was altered on its way here.
void CheckNameSurvived(Platform& platform, const std::string& sourcePath)
{
    const std::string name = NamePart(sourcePath);
    if (name.find("\xEF\xBF\xBD") != std::string::npos &&
        platform.paths().fileKind(sourcePath) == FileKind::Missing)
        RefuseEncoding(name);
}

ExistingOutput CheckSplitIsSafe(Platform& platform, const std::string& sourcePath,
                                const std::string& outputBase, std::int64_t pieceCount, bool dosForm,
                                bool manifest, std::int64_t recovery)
{
    CheckSourceIsFile(platform, sourcePath);
    const std::string folder = FolderOf(outputBase);
    const std::string base = NamePart(outputBase);
    if (recovery > 0 && pieceCount > recovery::MostRecoveryPieces)
        throw Refused(Arg(Tr("SafetyChecks",
                             "Recovery data covers at most %1 pieces; this split makes %2.  Please choose larger pieces."),
                          {std::to_string(recovery::MostRecoveryPieces), std::to_string(pieceCount)}));
    CheckNameLengths(platform, folder, base, pieceCount, manifest, recovery);

    // One pass over the folder: the names of the plan that are there already.
    const std::optional<FileId> source = platform.paths().fileId(sourcePath);
    ExistingOutput existing;
    // 0 stands for none found in both numbers: pieces count from 1, and a join file is kept as its
    // row plus 1.
    std::int64_t firstPiece = 0;
    int firstJoin = 0;
    std::string firstRecovery;  // written after the join files
    // A missing folder holds nothing; creating the probe reports it.
    const bool folderThere = platform.paths().fileKind(folder.empty() ? "." : folder) != FileKind::Missing;
    for (const std::string& name :
         folderThere ? platform.folders().folderNames(folder) : std::vector<std::string>{}) {
        const Classified c = Classify(name, base, pieceCount);
        if (c.role == Role::None)
            continue;
        const std::string path = Path(folder, name);
        // Compares file identity rather than paths, so the source is recognised under another
        // spelling of its path. Without the test of source, two empty optionals would compare
        // equal and a source without an id would match an entry without one.
        if (source && platform.paths().fileId(path) == source) {
            switch (c.role) {
            case Role::Piece:
                RefuseOverwrite(Tr("SafetyChecks", "The piece \"%1\" would overwrite the file to split."),
                                path);
            case Role::Probe:
                RefuseOverwrite(
                    Tr("SafetyChecks", "The probe file \"%1\" would overwrite the file to split."), path);
            case Role::Recovery:
                RefuseOverwrite(
                    Tr("SafetyChecks", "The recovery file \"%1\" would overwrite the file to split."), path);
            default:
                // Only Role::Join is left for the default, so c.piece is a row of JoinFormats
                // here. RefuseOverwrite never returns, which is why no case needs a break.
                RefuseOverwrite(
                    JoinFormats()[static_cast<std::size_t>(c.piece)].role == JoinRole::Batch
                        ? Tr("SafetyChecks", "The batch file \"%1\" would overwrite the file to split.")
                        : Tr("SafetyChecks", "The join file \"%1\" would overwrite the file to split."),
                    path);
            }
        }
        // A probe file already there is neither counted nor asked about; it matters only when it
        // is the source.
        if (c.role == Role::Probe)
            continue;
        ++existing.count;
        if (c.role == Role::Piece) {
            // Keeps the lowest number, so the result does not depend on the order in which the
            // folder lists its names.
            if (firstPiece == 0 || c.piece < firstPiece)
                firstPiece = c.piece;
        } else if (c.role == Role::Recovery) {
            if (firstRecovery.empty() || path < firstRecovery)
                firstRecovery = path;
        } else {
            // Row 0 becomes 1, apart from the 0 for none. The 1 is taken off again to index
            // JoinFileNames, which therefore must keep the order of JoinFormats.
            const int order = static_cast<int>(c.piece) + 1;
            if (firstJoin == 0 || order < firstJoin)
                firstJoin = order;
        }
    }
    // A piece is named before a join file, and a join file before a recovery file. With pieces 3
    // and 5 and one join file there, count is 3 and first is the name of piece 3.
    if (firstPiece != 0)
        existing.first = PieceFileName(outputBase, firstPiece);
    else if (firstJoin != 0)
        existing.first = JoinFileNames(outputBase)[static_cast<std::size_t>(firstJoin - 1)];
    else if (!firstRecovery.empty())
        existing.first = firstRecovery;

    // Runs after the folder pass, so a source that a piece would overwrite is reported as that and
    // not as a clash of the rebuilt name.
    CheckTargetName(NamePart(sourcePath), base, pieceCount);
    CheckRecombineNames(outputBase, sourcePath, pieceCount, dosForm);
    return existing;
}

// Expects a count of at least 1, since first is empty when nothing was found. The plural counts
// the files besides the one named: a count of 5 reads "and 4 other files".
std::string ReplaceQuestion(const ExistingOutput& existing)
{
    if (existing.count == 1)
        return Arg(Tr("SafetyChecks", "The file \"%1\" already exists.\rDo you want to replace it?"),
                   {existing.first});
    return Arg(
        Tr("SafetyChecks",
           "The file \"%1\" and %2 other files of this split already exist.\rDo you want to replace them?"),
        {existing.first, std::to_string(existing.count - 1)});
}

}  // namespace divaro
