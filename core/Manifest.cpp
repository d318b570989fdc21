#include "Manifest.h"

#include "Text.h"

#include "OutputNaming.h"

namespace divaro {

namespace {

// A name holding a backslash or a line break is written escaped, the line then
// starting with a backslash.
bool NeedsEscape(const std::string& name) { return name.find_first_of("\\\n\r") != std::string::npos; }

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

std::optional<std::string> Unescaped(const std::string& name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '\\') {
            out += name[i];
            continue;
        }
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

void StreamManifest(const std::string& outputBase, const std::vector<Sha256>& digests,
                    const std::function<void(std::string_view)>& sink)
{
    constexpr std::size_t Block = 1 << 16;
    const std::string base = NamePart(outputBase);
    std::string text;
    for (std::size_t i = 0; i < digests.size(); ++i) {
        const std::string name = PieceFileName(base, static_cast<std::int64_t>(i + 1));
        const bool escape = NeedsEscape(name);
        if (escape)
            text += '\\';
        text += HexDigest(digests[i]);
        text += "  ";
        text += escape ? Escaped(name) : name;
        text += '\n';
        if (text.size() >= Block) {
            sink(text);
            text.clear();
        }
    }
    if (!text.empty())
        sink(text);
}

std::string ManifestText(const std::string& outputBase, const std::vector<Sha256>& digests)
{
    std::string text;
    StreamManifest(outputBase, digests, [&](std::string_view block) { text += block; });
    return text;
}

std::optional<std::vector<ManifestLine>> ParseManifest(const std::string& text)
{
    std::vector<ManifestLine> lines;
    for (std::string line : SplitLines(text)) {
        if (line.empty())
            continue;
        const bool escaped = line.front() == '\\';
        if (escaped)
            line.erase(0, 1);
        // HEX, a blank, then a blank (text) or "*" (binary), then the name.
        if (line.size() < 67 || line[64] != ' ' || (line[65] != ' ' && line[65] != '*'))
            return std::nullopt;
        const auto digest = ParseHexDigest(line.substr(0, 64));
        std::optional<std::string> name = line.substr(66);
        if (escaped)
            name = Unescaped(*name);
        if (!digest || !name || name->empty())
            return std::nullopt;
        lines.push_back({*digest, *name});
    }
    return lines;
}

}  // namespace divaro
