#include "BatchWriter.h"

#include "BatchNames.h"
#include "SplitRefused.h"
#include "SplitView.h"
#include "platform/Platform.h"

namespace divaro {

namespace {

// A copy line of this many characters or more is cut or refused by the interpreter.
constexpr std::size_t WindowsLineLimit = 8191;

[[noreturn]] void Refuse(const std::string& role, std::string_view name, const std::string& fault,
                         const std::string& advice)
{
    throw SplitRefused("The name \"" + batchnames::Shown(name) + "\" of " + role + " " + fault +
                       ".  Please " + advice + ".");
}

// The name checked and in the form it takes in a copy line (code page 850, "%" doubled).
std::string BatchName(std::string_view name, bool target, bool dosForm)
{
    using namespace batchnames;
    const std::string role = target ? "the file to split" : "the pieces";
    const std::string advice = target ? "rename the file to split" : "choose a different output name";
    if (const std::string fault = NameFault(name, target); !fault.empty())
        Refuse(role, name, fault, advice);
    if (dosForm) {
        if (const char c = BareFault(name); c != '\0') {
            const std::string shown = c == ' ' ? "a blank" : std::string("\"") + c + "\"";
            Refuse(role, name, "holds " + shown + ", which the MS-DOS form of the batch file cannot write",
                   "choose the Windows 95/NT form or " + advice);
        }
    }
    return *ToCodePage850(name);
}

}  // namespace

std::string RecombineBatchText(const std::string& outputBase, const std::string& sourcePath,
                               std::int64_t pieceCount, bool dosForm, PathRule rule)
{
    using namespace batchnames;
    const std::string rawSource = NamePart(sourcePath, rule);
    const std::string base = BatchName(NamePart(outputBase, rule), false, dosForm);
    const std::string source = BatchName(rawSource, true, dosForm);
    const std::string quote = dosForm ? "" : "\"";
    const std::size_t limit = dosForm ? DosLineLimit : WindowsLineLimit;

    const std::string quotedBase = quote + DoublePercent(base);
    const std::string target = quote + DoublePercent(source) + quote;
    const std::string targetTail = " " + target;
    const std::string crlf = "\r\n";

    std::string text = "@Echo off" + crlf + "Echo Created with Divaro." + crlf + "Echo." + crlf +
                       "Echo Reading source files..." + crlf;

    // The copy lines: as many pieces on a line as fit; each further line appends
    // the next pieces to the target.
    std::string line = "copy /b " + PieceFileName(quotedBase, 1) + quote;
    const auto tooLong = [&] { return line.size() + targetTail.size() >= limit; };
    if (tooLong())
        Refuse("the file to split", rawSource, "is too long for a copy line of the batch file",
               "choose a shorter output name or rename the file to split");
    for (std::int64_t n = 2; n <= pieceCount; ++n) {
        const std::string piece = PieceFileName(quotedBase, n) + quote;
        if (line.size() + 3 + piece.size() + targetTail.size() < limit) {
            line += " + " + piece;
            continue;
        }
        text += line + targetTail + crlf;
        line = "copy /b " + target + " + " + piece;
        if (tooLong())
            Refuse("the file to split", rawSource, "is too long for a copy line of the batch file",
                   "choose a shorter output name or rename the file to split");
    }
    text += line + targetTail + crlf;

    const std::string echoed = dosForm ? DoublePercent(source) : EchoWord(DoublePercent(source));
    text += "Echo." + crlf + "Echo Finished writing " + echoed + crlf + "PAUSE";
    return text;
}

void WriteRecombineBatch(Platform& platform, SplitView& view, const std::string& outputBase,
                         const std::string& sourcePath, std::int64_t pieceCount)
{
    const bool dosForm = view.dosForm();
    view.setStatus("Working on .BAT file.");
    const std::string text = RecombineBatchText(outputBase, sourcePath, pieceCount, dosForm);
    platform.close(2);
    platform.createForWriting(2, BatchFileName(outputBase));
    platform.writeAt(2, 1, text.data(), text.size());
    platform.close(2);
}

}  // namespace divaro
