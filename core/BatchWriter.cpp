#include "BatchWriter.h"

#include <algorithm>
#include <cstdint>

#include "BatchNames.h"
#include "Messages.h"
#include "JoinFileSet.h"
#include "JoinFormats.h"
#include "JoinWriting.h"
#include "SplitIntegrity.h"
#include "Refused.h"
#include "SplitView.h"
#include "platform/Platform.h"

namespace divaro {

namespace {

// A copy line of this many characters or more is cut or refused by the interpreter.
constexpr std::size_t WindowsLineLimit = 8191;

[[noreturn]] void Refuse(const std::string& role, std::string_view name, const std::string& fault,
                         const std::string& advice)
{
    throw Refused("The name \"" + batchnames::Shown(name) + "\" of " + role + " " + fault +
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

// The names of one batch file in the form they take there.
struct BatchForm {
    BatchForm(const std::string& outputBase, const std::string& sourcePath, bool dosForm, PathRule rule)
        : rawSource(NamePart(sourcePath, rule)),
          quote(dosForm ? "" : "\""),
          limit(dosForm ? batchnames::DosLineLimit : WindowsLineLimit)
    {
        using namespace batchnames;
        const std::string base = BatchName(NamePart(outputBase, rule), false, dosForm);
        source = BatchName(rawSource, true, dosForm);
        quotedBase = quote + DoublePercent(base);
        target = quote + DoublePercent(source) + quote;
        targetTail = " " + target;
        echoed = dosForm ? DoublePercent(source) : EchoWord(DoublePercent(source));
    }

    std::string piece(std::int64_t n) const { return PieceFileName(quotedBase, n) + quote; }
    void refuseLongLine() const
    {
        Refuse("the file to split", rawSource, "is too long for a copy line of the batch file",
               "choose a shorter output name or rename the file to split");
    }
    // A copy line that starts with `line` and ends with the target must stay short.
    void checkLine(const std::string& line) const
    {
        if (line.size() + targetTail.size() >= limit)
            refuseLongLine();
    }

    std::string rawSource, source, quote, quotedBase, target, targetTail, echoed;
    std::size_t limit;
};

constexpr std::size_t StreamBlock = 1 << 16;

}  // namespace

void CheckRecombineNames(const std::string& outputBase, const std::string& sourcePath,
                         std::int64_t pieceCount, bool dosForm, PathRule rule)
{
    const BatchForm form(outputBase, sourcePath, dosForm, rule);
    form.checkLine("copy /b " + form.piece(1));
    // Walks the copy lines as StreamRecombineBatch breaks them, a run of equally wide
    // piece numbers at a time, so that only lines that will be written are checked.
    const auto room = static_cast<std::int64_t>(form.limit - form.targetTail.size()) - 1;
    const auto opening = static_cast<std::int64_t>(("copy /b " + form.target + " + ").size());
    auto length = static_cast<std::int64_t>(("copy /b " + form.piece(1)).size());
    std::int64_t width = 1000;  // the first number with one digit more than piece n
    for (std::int64_t n = 2; n <= pieceCount;) {
        while (width <= n)
            width = width > INT64_MAX / 10 ? INT64_MAX : width * 10;
        const std::int64_t last = std::min(pieceCount, width - 1);
        const auto name = static_cast<std::int64_t>(form.piece(n).size());
        const std::int64_t step = 3 + name;
        const std::int64_t onLine = std::min((room - length) / step, last - n + 1);
        n += onLine;
        length += onLine * step;
        if (n > last)
            continue;
        // Further lines open in this run: each holds its first piece and as many more as fit.
        if (opening + name > room)
            form.refuseLongLine();
        const std::int64_t perLine = 1 + (room - opening - name) / step;
        const std::int64_t left = last - n + 1;
        const std::int64_t onLastLine = left - (left - 1) / perLine * perLine;
        length = opening + name + (onLastLine - 1) * step;
        n = last + 1;
    }
}

void StreamRecombineBatch(const std::string& outputBase, const std::string& sourcePath,
                          std::int64_t pieceCount, bool dosForm,
                          const std::function<void(std::string_view)>& sink, PathRule rule)
{
    const BatchForm form(outputBase, sourcePath, dosForm, rule);
    const std::string crlf = "\r\n";
    std::string text = "@Echo off" + crlf + "Echo Created with Divaro." + crlf + "Echo." + crlf +
                       "Echo Reading source files..." + crlf;
    const auto flushIfFull = [&] {
        if (text.size() >= StreamBlock) {
            sink(text);
            text.clear();
        }
    };

    // The copy lines: as many pieces on a line as fit; each further line appends
    // the next pieces to the target.
    std::string line = "copy /b " + form.piece(1);
    form.checkLine(line);
    for (std::int64_t n = 2; n <= pieceCount; ++n) {
        const std::string piece = form.piece(n);
        if (line.size() + 3 + piece.size() + form.targetTail.size() < form.limit) {
            line += " + " + piece;
            continue;
        }
        text += line + form.targetTail + crlf;
        flushIfFull();
        line = "copy /b " + form.target + " + " + piece;
        form.checkLine(line);
    }
    text += line + form.targetTail + crlf;
    text += "Echo." + crlf + "Echo Finished writing " + form.echoed + crlf + "PAUSE";
    sink(text);
}

std::string RecombineBatchText(const std::string& outputBase, const std::string& sourcePath,
                               std::int64_t pieceCount, bool dosForm, PathRule rule)
{
    std::string text;
    StreamRecombineBatch(
        outputBase, sourcePath, pieceCount, dosForm, [&](std::string_view block) { text += block; }, rule);
    return text;
}

void WriteRecombineBatch(Platform& platform, SplitView& view, const std::string& outputBase,
                         const std::string& sourcePath, std::int64_t pieceCount, bool dosForm,
                         JoinFileSet& files)
{
    view.setStatus(Tr("BatchWriter", "Working on .BAT file."));
    CheckRecombineNames(outputBase, sourcePath, pieceCount, dosForm);
    files.create(2, BatchFileName(outputBase));
    std::int64_t position = 1;
    StreamRecombineBatch(outputBase, sourcePath, pieceCount, dosForm, [&](std::string_view block) {
        platform.files().writeAt(2, position, block.data(), block.size());
        position += static_cast<std::int64_t>(block.size());
    });
    files.close(2);
}

void WriteBatchJoinFile(JoinWriting& writing)
{
    WriteRecombineBatch(writing.platform, writing.view, writing.outputBase, writing.sourcePath, writing.pieceCount,
                        writing.dosForm, writing.files);
}

}  // namespace divaro
