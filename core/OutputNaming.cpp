/*
 * Builds the names of pieces, join files and their folder by cutting one prefix or appending to
 * it. OutputBaseFor asks the file system whether the output name is a folder, then hands over to
 * the MakeOutputBase that knows the source; that one settles the name part and leaves the cut at
 * the first dot to the shorter form. The MS-DOS check works on the finished prefix and touches no
 * file. ProbeOutputFolder does write: it takes handle 1 and closes every handle, so it must run
 * while no other file is needed open.
 */
#include "OutputNaming.h"

#include "JoinFormats.h"

#include "BatchNames.h"
#include "platform/Platform.h"
#include "platform/UnfinishedFiles.h"

namespace divaro {

namespace {

// Index of the first character of the name part.
std::size_t NameStart(std::string_view path, PathRule rule)
{
    // Under the Windows rule a colon ends the folder as well, so the name part of "C:film.zip"
    // starts at index 2.
    const auto separator = rule == PathRule::Windows ? path.find_last_of("\\:") : path.find_last_of('/');
    return separator == std::string_view::npos ? 0 : separator + 1;
}

std::size_t CharacterCount(std::string_view utf8)
{
    std::size_t count = 0;
    for (const char c : utf8) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so "é." is two
        // characters although it is three bytes.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

// Digits of the largest piece number there can be.
constexpr std::size_t MostPieceDigits = 19;

}  // namespace

std::string NamePart(std::string_view path, PathRule rule)
{
    return std::string(path.substr(NameStart(path, rule)));
}

std::string MakeOutputBase(const std::string& outputName, PathRule rule)
{
    // Searching from the name part keeps a dot in a folder from cutting the path:
    // "my.dir/film.tar.gz" gives "my.dir/film.".
    const auto dot = outputName.find('.', NameStart(outputName, rule));
    if (dot == std::string::npos)
        return outputName + ".";
    return outputName.substr(0, dot + 1);
}

std::string MakeOutputBase(const std::string& outputName, const std::string& sourcePath, PathRule rule)
{
    std::string name = outputName;
    // An empty output name passes this test too and takes the source's name part.
    if (NameStart(name, rule) == name.size())
        name += NamePart(sourcePath, rule);
    const std::size_t start = NameStart(name, rule);
    // Only the leading dots go: "out/..a.txt" becomes "out/a.txt". When nothing but dots is left,
    // the name becomes "file", since an empty stem would make the pieces start with a dot.
    const std::size_t stem = name.find_first_not_of('.', start);
    if (stem == std::string::npos)
        name = name.substr(0, start) + "file";
    else
        name.erase(start, stem - start);
    return MakeOutputBase(name, rule);
}

std::string OutputBaseFor(Platform& platform, const std::string& outputName, const std::string& sourcePath)
{
    std::string name = outputName;
    // Without the added separator an existing folder "out" would give the prefix "out.", which
    // puts the pieces beside the folder instead of in it.
    if (!name.empty() && name.back() != '/' && platform.paths().fileKind(name) == FileKind::Folder)
        name += '/';
    return MakeOutputBase(name, sourcePath);
}

std::string DosNameFault(const std::string& outputBase, const std::string& sourcePath, PathRule rule)
{
    using namespace batchnames;
    const std::string base = NamePart(outputBase, rule);
    const std::string source = NamePart(sourcePath, rule);
    const auto named = [](const char* role, const std::string& name) {
        return std::string("the name \"") + Shown(name) + "\" of " + role;
    };
    // The dot is counted, so "holiday." with its 8 characters just passes.
    if (const std::size_t count = CharacterCount(base); count > 8)
        return named("the pieces", base) + " has " + std::to_string(count) +
               " characters with its dot; MS-DOS takes at most 8";
    struct Named {
        const char* role;
        const std::string& name;
        bool target;
    };
    for (const Named& n : {Named{"the pieces", base, false}, Named{"the file to split", source, true}}) {
        if (const char c = BareFault(n.name); c != '\0')
            return named(n.role, n.name) + " holds " +
                   (c == ' ' ? std::string("a blank") : std::string("\"") + c + "\"") +
                   ", which MS-DOS cannot read in a bare name";
        if (const std::string fault = NameFault(n.name, n.target); !fault.empty())
            return named(n.role, n.name) + " " + fault;
    }
    // The shortest line that still joins a piece: copy /b S + B<n> S.
    const std::size_t b = DoublePercent(*ToCodePage850(base)).size();
    const std::size_t s = DoublePercent(*ToCodePage850(source)).size();
    // The terms follow the line: 8 for "copy /b ", s for the target as first source, 3 for " + ",
    // b and the digits for the piece, 1 blank, and s for the target again. With b = 8 and s = 12
    // that is 63.
    const std::size_t line = 8 + s + 3 + b + MostPieceDigits + 1 + s;
    if (line >= DosLineLimit)
        return named("the file to split", source) + " is too long: a copy line of MS-DOS holds at most " +
               std::to_string(DosLineLimit - 1) + " characters";
    return {};
}

bool CheckDosName(const std::string& outputBase, const std::string& sourcePath, PathRule rule)
{
    return DosNameFault(outputBase, sourcePath, rule).empty();
}

std::string PieceFileName(const std::string& outputBase, std::int64_t n)
{
    std::string digits = std::to_string(n);
    // Pads but never cuts: 7 gives "007", 1000 stays "1000".
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    return outputBase + digits;
}

std::string JoinFileName(const std::string& outputBase, JoinRole role)
{
    return outputBase + std::string(JoinFormatOf(role).suffix);
}

std::string BatchFileName(const std::string& outputBase) { return JoinFileName(outputBase, JoinRole::Batch); }

std::string ManifestFileName(const std::string& outputBase)
{
    return JoinFileName(outputBase, JoinRole::Manifest);
}

std::string JoinScriptFileName(const std::string& outputBase)
{
    return JoinFileName(outputBase, JoinRole::Script);
}

std::vector<std::string> JoinFileNames(const std::string& outputBase)
{
    std::vector<std::string> names;
    for (const JoinFormat& format : JoinFormats())
        names.push_back(outputBase + std::string(format.suffix));
    return names;
}

std::string PatternName(const std::string& outputBase) { return outputBase + "XXX"; }

std::string FolderOf(const std::string& outputBase, PathRule rule)
{
    const std::size_t start = NameStart(outputBase, rule);
    if (start == 0)
        return {};
    // At the root the separator is itself the folder: "/film." gives "/", while "out/film." gives
    // "out". Cutting it off would give "", which means the current folder.
    return start == 1 ? outputBase.substr(0, 1) : outputBase.substr(0, start - 1);
}

void ProbeOutputFolder(Platform& platform, const std::string& outputBase)
{
    // "000", then "~00" to "~zz": three characters, like the shortest piece number,
    // and never a piece or a join file of the plan.
    constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string probe = outputBase + "000";
    for (std::size_t n = 0; !platform.handles().createNew(1, probe); ++n) {
        // n counts the failed tries. The first 1296 each lead to a next name, from "~00" to "~zz";
        // one more failure ends the search, and the error names the "000" path.
        if (n == digits.size() * digits.size())
            throw RunError(err::PathFileAccess).at(outputBase + "000");
        // n is written as two digits in base 36: 35 gives "~0z", 37 gives "~11".
        probe = outputBase + "~" + digits[n / digits.size()] + digits[n % digits.size()];
    }
    // Removed by a signal meanwhile too.
    const int held = unfinished::Hold(probe);
    try {
        // The identity has to be read while the handle is still open. After closing, the name is
        // deleted only if it still leads to that same file, so a file put in its place meanwhile
        // stays.
        const FileId made = platform.files().openFileState(1).id;
        platform.handles().closeAll();
        if (platform.paths().fileId(probe) == made)
            platform.paths().deleteFile(probe);
    } catch (...) {
        // The hold must end on this path too, or it would outlast the call.
        unfinished::Release(held);
        throw;
    }
    unfinished::Release(held);
}

}  // namespace divaro
