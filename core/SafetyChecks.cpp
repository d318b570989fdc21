#include "SafetyChecks.h"

#include <algorithm>

#include "BatchWriter.h"
#include "OutputNaming.h"
#include "platform/Platform.h"

namespace divaro {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

[[noreturn]] void RefuseOverwrite(const std::string& what, const std::string& path)
{
    throw SplitRefused(what + " \"" + path +
                       "\" would overwrite the file to split.  Please choose a different output name.");
}

// The piece number whose name part the target name would be, or 0.
std::int64_t PieceNamed(std::string_view target, std::string_view base, std::int64_t pieceCount)
{
    if (target.size() <= base.size() || !SameIgnoringCase(target.substr(0, base.size()), base))
        return 0;
    const std::string_view digits = target.substr(base.size());
    if (digits.size() > 18 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const std::int64_t n = std::stoll(std::string(digits));
    if (n < 1 || n > pieceCount || PieceFileName("", n) != digits)
        return 0;
    return n;
}

}  // namespace

void CheckSplitIsSafe(Platform& platform, const std::string& sourcePath, const std::string& outputBase,
                      std::int64_t pieceCount, bool dosForm)
{
    if (const auto source = platform.fileId(sourcePath)) {
        const auto isSource = [&](const std::string& path) { return platform.fileId(path) == source; };
        for (std::int64_t n = 1; n <= pieceCount; ++n) {
            const std::string piece = PieceFileName(outputBase, n);
            if (isSource(piece))
                RefuseOverwrite("The piece", piece);
        }
        if (const std::string batch = BatchFileName(outputBase); isSource(batch))
            RefuseOverwrite("The batch file", batch);
        if (const std::string probe = outputBase + "000"; isSource(probe))
            RefuseOverwrite("The probe file", probe);
    }

    const std::string target = NamePart(sourcePath);
    const std::string base = NamePart(outputBase);
    if (SameIgnoringCase(target, BatchFileName(base)))
        throw SplitRefused("The rebuilt file \"" + target + "\" would bear the name of the batch file \"" +
                           BatchFileName(base) +
                           "\" that rebuilds it.  Please choose a different output name.");
    if (const std::int64_t n = PieceNamed(target, base, pieceCount); n != 0)
        throw SplitRefused("The rebuilt file \"" + target + "\" would bear the name of the piece \"" +
                           PieceFileName(base, n) + "\".  Please choose a different output name.");

    RecombineBatchText(outputBase, sourcePath, pieceCount, dosForm);
}

}  // namespace divaro
