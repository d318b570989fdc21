/*
 * Turns the digests of the pieces into manifest text and reads such text back. Writing runs
 * through ManifestWriter, which gathers lines and hands them on in blocks, so StreamManifest needs
 * no whole text and ManifestText merely joins its blocks. Reading goes the other way and is
 * strict: ParseManifest takes the count from the first line, holds every later line to it, and
 * gives back either the full list or nothing. The escaping helpers are each other's inverse, so a
 * name with a line break still fits on one line.
 */
#include "Manifest.h"

#include "ManifestWriter.h"
#include "Messages.h"

#include "Text.h"

#include "OutputNaming.h"

namespace divaro {

namespace {

// A name holding a backslash or a line break is written escaped, the line then
// starting with a backslash.
bool NeedsEscape(const std::string& name) { return name.find_first_of("\\\n\r") != std::string::npos; }

// The backslash must be doubled too, or a name holding a real backslash followed by "n" would read
// back as a line break.
std::string Escaped(const std::string& name)
{
    std::string out;
    for (const char c : name) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Gives nullopt for an escape that Escaped never writes, including a lone backslash at the end.
std::optional<std::string> Unescaped(const std::string& name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '\\') {
            out += name[i];
            continue;
        }
        // Stepping onto the second character here consumes the pair as a unit: two backslashes and
        // an "n" give one backslash and an "n", not a backslash and a line break.
        if (++i == name.size())
            return std::nullopt;
        switch (name[i]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace

// The leading backslash tells the reader to undo the escapes; without it a name is taken
// literally.
void AppendManifestLine(std::string& text, const std::string& name, const Sha256& digest)
{
    const bool escape = NeedsEscape(name);
    if (escape)
        text += '\\';
    static constexpr char Digits[] = "0123456789abcdef";
    // 64 hex digits and two blanks, 66 bytes with no terminating zero, which is why the append
    // below passes the size.
    char line[2 * std::tuple_size_v<Sha256> + 2];
    char* at = line;
    for (const unsigned char byte : digest) {
        *at++ = Digits[byte >> 4];
        *at++ = Digits[byte & 15];
    }
    *at++ = ' ';
    *at++ = ' ';
    text.append(line, sizeof line);
    text += escape ? Escaped(name) : name;
    text += '\n';
}

void StreamManifest(const std::string& outputBase, const std::vector<Sha256>& digests,
                    const std::function<void(std::string_view)>& sink)
{
    ManifestWriter writer(outputBase, static_cast<std::int64_t>(digests.size()));
    // The offset can be dropped because the blocks come in file order and the sink only appends.
    const auto block = [&](std::int64_t, std::string_view text) { sink(text); };
    for (const Sha256& digest : digests) {
        writer.add(digest);
        writer.flush(block, false);
    }
    // The last lines rarely fill a block, so without this call the end of the manifest would be
    // missing.
    writer.flush(block, true);
}

std::string ManifestText(const std::string& outputBase, const std::vector<Sha256>& digests)
{
    std::string text;
    StreamManifest(outputBase, digests, [&](std::string_view block) { text += block; });
    return text;
}

namespace {

constexpr std::string_view HeaderStart = "# Created with Divaro. Pieces: ";
// A lower bound for one line, 68 bytes; ParseManifest divides by it to limit the count it will
// believe.
constexpr std::size_t ShortestLine = 64 + 2 + 1 + 1;  // digest, blanks, a name, line end

}  // namespace

std::string ManifestHeader(std::int64_t pieceCount)
{
    return std::string(HeaderStart) + std::to_string(pieceCount) + "\n";
}

std::optional<std::vector<ManifestLine>> ParseManifest(const std::string& text, std::string* fault)
{
    // The reason is translated at the moment of refusal, and a caller that passed no fault pointer
    // just gets nullopt.
    const auto refuse = [&](const char* why) -> std::optional<std::vector<ManifestLine>> {
        if (fault)
            *fault = Tr("Manifest", why);
        return std::nullopt;
    };
    const std::size_t headerEnd = text.find('\n');
    if (!text.starts_with(HeaderStart) || headerEnd == std::string::npos)
        return refuse(DIVARO_TRANSLATE_NOOP(
            "Manifest", "does not begin with the line that records the number of pieces"));
    std::string digits = text.substr(HeaderStart.size(), headerEnd - HeaderStart.size());
    if (!digits.empty() && digits.back() == '\r')
        digits.pop_back();
    // At most 18 digits always fit a signed 64-bit number, so std::stoll below cannot throw; 19
    // digits could overflow it.
    if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
        return refuse(DIVARO_TRANSLATE_NOOP(
            "Manifest", "does not begin with the line that records the number of pieces"));
    const auto count = static_cast<std::uint64_t>(std::stoll(digits));
    // Each line takes some bytes, so the text bounds the count before anything is kept.
    if (count == 0 || count > (text.size() - headerEnd) / ShortestLine)
        return refuse(
            DIVARO_TRANSLATE_NOOP("Manifest", "is cut off: it holds fewer lines than the pieces it records"));
    std::vector<ManifestLine> lines;
    // Reserving is harmless only after the bound above: a header claiming 1000000 pieces over 205
    // bytes of text is refused, since 205 / 68 is 3.
    lines.reserve(count);
    std::size_t start = headerEnd + 1;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Accepts line ends of CR LF. No name loses a character by it, as a carriage return within
        // a name is written escaped.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const bool escaped = line.front() == '\\';
        // With the marker gone, the digest is at 0 and the name at 66 in both kinds of line.
        if (escaped)
            line.erase(0, 1);
        // HEX, a blank, then a blank (text) or "*" (binary), then the name.
        if (line.size() < 67 || line[64] != ' ' || (line[65] != ' ' && line[65] != '*'))
            return refuse(
                DIVARO_TRANSLATE_NOOP("Manifest", "holds a line that is not in the checksum format"));
        const auto digest = ParseHexDigest(line.substr(0, 64));
        std::optional<std::string> name = line.substr(66);
        if (escaped)
            name = Unescaped(*name);
        if (!digest || !name || name->empty())
            return refuse(
                DIVARO_TRANSLATE_NOOP("Manifest", "holds a line that is not in the checksum format"));
        // Tested before the line is stored, so the list never outgrows what was reserved.
        if (lines.size() == count)
            return refuse(DIVARO_TRANSLATE_NOOP("Manifest", "holds more lines than the pieces it records"));
        lines.push_back({*digest, *name});
    }
    // The count alone misses a cut inside the last name, where "a.003" shortened to "a.00" still
    // parses; the absent final line feed gives it away.
    if (lines.size() != count || !text.ends_with('\n'))
        return refuse(
            DIVARO_TRANSLATE_NOOP("Manifest", "is cut off: it holds fewer lines than the pieces it records"));
    return lines;
}

}  // namespace divaro
