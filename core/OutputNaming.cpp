#include "OutputNaming.h"

#include "BatchNames.h"
#include "platform/Platform.h"

namespace divaro {

namespace {

// Index of the first character of the name part.
std::size_t NameStart(std::string_view path, PathRule rule)
{
    const auto separator = rule == PathRule::Windows ? path.find_last_of("\\:") : path.find_last_of('/');
    return separator == std::string_view::npos ? 0 : separator + 1;
}

std::size_t CharacterCount(std::string_view utf8)
{
    std::size_t count = 0;
    for (const char c : utf8) {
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
    const auto dot = outputName.find('.', NameStart(outputName, rule));
    if (dot == std::string::npos)
        return outputName + ".";
    return outputName.substr(0, dot + 1);
}

bool CheckDosName(const std::string& outputBase, const std::string& sourcePath, PathRule rule)
{
    using namespace batchnames;
    const std::string base = NamePart(outputBase, rule);
    const std::string source = NamePart(sourcePath, rule);
    if (CharacterCount(base) > 8)
        return false;
    if (!StandsBare(base) || !StandsBare(source))
        return false;
    if (!NameFault(base, false).empty() || !NameFault(source, true).empty())
        return false;
    // The shortest line that still joins a piece: copy /b S + B<n> S.
    const std::size_t b = DoublePercent(*ToCodePage850(base)).size();
    const std::size_t s = DoublePercent(*ToCodePage850(source)).size();
    const std::size_t line = 8 + s + 3 + b + MostPieceDigits + 1 + s;
    return line < DosLineLimit;
}

std::string PieceFileName(const std::string& outputBase, std::int64_t n)
{
    std::string digits = std::to_string(n);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    return outputBase + digits;
}

std::string BatchFileName(const std::string& outputBase) { return outputBase + "BAT"; }

std::string ManifestFileName(const std::string& outputBase) { return outputBase + "sha256"; }

std::string JoinScriptFileName(const std::string& outputBase) { return outputBase + "sh"; }

std::vector<std::string> JoinFileNames(const std::string& outputBase)
{
    return {BatchFileName(outputBase), ManifestFileName(outputBase), JoinScriptFileName(outputBase)};
}

std::string PatternName(const std::string& outputBase) { return outputBase + "XXX"; }

void ProbeOutputFolder(Platform& platform, const std::string& outputBase)
{
    std::string probe = outputBase + "000";
    for (int n = 1; platform.exists(probe); ++n)
        probe = outputBase + "000-probe-" + std::to_string(n);
    platform.createForWriting(1, probe);
    platform.closeAll();
    platform.deleteFile(probe);
}

}  // namespace divaro
