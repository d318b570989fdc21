/*
 * Checks and converts file names for a batch file read in code page 850. NextCodePoint is the
 * strict UTF-8 decoder under ToCodePage850, IsUtf8 and FoldedForTarget, so they agree on what is
 * valid. NameFault gathers the reasons a name cannot be used, while the small text functions
 * escape or mask single characters for the place where the name is written. The functions keep no
 * state between calls.
 */
#include "BatchNames.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace divaro::batchnames {

namespace {

// Unicode code points of the bytes 0x80 to 0xFF of code page 850.
constexpr std::array<char32_t, 128> Cp850High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Decodes one UTF-8 sequence at text[i]; advances i. Nullopt when invalid.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& i)
{
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int length = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length. It exposes overlong forms: C0 80 decodes to
    // 0, below 0x80, and is rejected.
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
        // A continuation byte in the lead position, or a lead of 0xF8 and above.
        return std::nullopt;
    }
    // Checked before the loop, so a sequence cut off by the end of the text is not read past it.
    if (i + length > text.size())
        return std::nullopt;
    for (int k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) | 0x29 =
        // 0xE9.
        cp = (cp << 6) | (next & 0x3F);
    }
    // Surrogate halves and values beyond 0x10FFFF are no characters, even when the bytes are well
    // formed.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return std::nullopt;
    i += length;
    return cp;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only the part before the first dot counts, without trailing blanks and in either case: "con
// .txt" is a device name, while "COM0" and "COM10" are not.
bool IsDeviceName(std::string_view name)
{
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(), AsciiUpper);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
           stem[3] <= '9';
}

}  // namespace

std::optional<std::string> ToCodePage850(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto cp = NextCodePoint(utf8, i);
        if (!cp)
            return std::nullopt;
        if (*cp < 0x80) {
            out.push_back(static_cast<char>(*cp));
            continue;
        }
        const auto found = std::find(Cp850High.begin(), Cp850High.end(), *cp);
        if (found == Cp850High.end())
            return std::nullopt;
        // The position in the table is the byte less 0x80: U+00E9 stands at index 2 and becomes
        // 0x82.
        out.push_back(static_cast<char>(0x80 + (found - Cp850High.begin())));
    }
    return out;
}

bool IsUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        if (!NextCodePoint(text, i))
            return false;
    }
    return true;
}

std::string FromCodePage850(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
            continue;
        }
        const char32_t cp = Cp850High[byte - 0x80];
        // Two bytes reach up to 0x7FF and three cover the rest of the table, whose values all lie
        // below 0x10000. So 0xE9 becomes C3 A9 and 0x2588 becomes E2 96 88.
        if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Returns the first fault found, worded to follow the name in a sentence. The empty name has to be
// dealt with first, since back() below needs a character.
std::string NameFault(std::string_view name, bool target)
{
    if (name.empty())
        return "is empty";
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"')
            return "holds a double quote (\"), which the batch file cannot write";
        if (IsControl(u))
            return "holds a control character (code " + std::to_string(u) +
                   "), which the batch file cannot write";
        if (std::string_view("*?<>|\\/:").find(c) != std::string_view::npos)
            return std::string("holds \"") + c + "\", which a Windows file name cannot hold";
    }
    if (IsDeviceName(name))
        return "is the name of a Windows device (" + std::string(name.substr(0, name.find('.'))) +
               "), which no file can bear";
    if (target && (name.back() == '.' || name.back() == ' '))
        return "ends with a dot or a blank, which a Windows file name cannot";
    // Comes last, so the more specific reasons above win; one test covers both invalid UTF-8 and
    // characters without a place in the code page.
    if (!ToCodePage850(name))
        return "holds a character that the batch file's code page (850) lacks, or is not valid UTF-8";
    return {};
}

char BareFault(std::string_view name)
{
    for (const char c : name) {
        if (std::string_view(" &^|<>(),;=+").find(c) != std::string_view::npos)
            return c;
    }
    // Means that no such character was found; it cannot be mistaken for a hit, because the list
    // holds no null character.
    return '\0';
}

bool StandsBare(std::string_view name) { return BareFault(name) == '\0'; }

std::string DoublePercent(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 4);
    for (const char c : text) {
        // "100%.txt" becomes "100%%.txt".
        if (c == '%')
            out.push_back('%');
        out.push_back(c);
    }
    return out;
}

std::string EchoWord(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 4);
    for (const char c : text) {
        // "a&b" becomes "a^&b". Percent signs are left alone here; DoublePercent deals with those.
        if (c == '^' || c == '&' || c == '|' || c == '<' || c == '>')
            out.push_back('^');
        out.push_back(c);
    }
    return out;
}

// Builds a key for comparing names, not text to show: two names that differ only in case get equal
// keys.
std::u32string FoldedForTarget(std::string_view utf8)
{
    std::u32string folded;
    folded.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t at = i;
        const auto decoded = NextCodePoint(utf8, i);
        if (!decoded) {
            // Kept apart from every character: a byte of its own, above the code points.
            folded.push_back(0x110000 + static_cast<unsigned char>(utf8[at]));
            // NextCodePoint has not moved i, so one byte is skipped here; without this the loop
            // would not end.
            i = at + 1;
            continue;
        }
        char32_t cp = *decoded;
        // In these ranges the capital lies 0x20 lower: 0xE9 becomes 0xC9. 0xF7 is the division
        // sign and has no capital; subtracting would turn it into the multiplication sign 0xD7.
        if ((cp >= U'a' && cp <= U'z') || (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7))
            cp -= 0x20;
        else if (cp == 0xFF)
            cp = 0x178;  // ÿ -> Ÿ
        else if (cp == 0xB5)
            cp = 0x39C;  // micro sign -> capital mu
        else if (cp == 0x131)
            cp = U'I';  // dotless i
        else if (cp == 0x192)
            cp = 0x191;  // ƒ -> Ƒ
        folded.push_back(cp);
    }
    return folded;
}

std::string Shown(std::string_view name)
{
    std::string out(name);
    for (char& c : out) {
        // Replaces byte for byte, so the length stays the same; bytes of multibyte characters are
        // 0x80 or more and are not touched.
        if (IsControl(static_cast<unsigned char>(c)))
            c = '?';
    }
    return out;
}

}  // namespace divaro::batchnames
