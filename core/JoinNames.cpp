/*
 * Tests names for faults and renders them for messages. PlainNameFault returns the first fault it
 * meets; ShownName leaves the folder at full length and cuts only the name. Cutting comes before
 * escaping, so no escape is split and the limits count the name's own bytes, not the characters
 * shown.
 */
#include "JoinNames.h"

#include <cstdio>

#include "Messages.h"

namespace divaro {

namespace {

constexpr std::size_t ShownHead = 60;
constexpr std::size_t ShownTail = 20;

// Takes an unsigned char because UTF-8 bytes from 0x80 up could be negative as plain char and
// would then pass for control characters.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The nearest start of a UTF-8 character at or before `at`.
std::size_t CharacterStart(std::string_view text, std::size_t at)
{
    // Bytes of the form 10xxxxxx continue a character: with a two-byte character at 59 and 60, a
    // cut at 60 moves back to 59.
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

std::string Escaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (IsControl(byte)) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string PlainNameFault(std::string_view name)
{
    if (name.empty())
        return Tr("JoinNames", "is empty");
    if (name == "." || name == "..")
        return Arg(Tr("JoinNames", "is \"%1\""), {name});
    if (name.find('/') != std::string_view::npos)
        return Tr("JoinNames", "holds \"/\"");
    for (const char c : name) {
        // Tested before IsControl, which would also match NUL and give the more general message.
        if (c == '\0')
            return Tr("JoinNames", "holds a NUL character");
        if (IsControl(static_cast<unsigned char>(c)))
            return Tr("JoinNames", "holds a control character");
    }
    return {};
}

std::string ShownName(std::string_view path)
{
    // The folder as given; the name after it is what a join file may make long.
    const auto slash = path.find_last_of('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
    const std::string_view name = path.substr(folder.size());
    // The name holds no "/", so this calls itself only once.
    if (!folder.empty())
        return Escaped(folder) + ShownName(name);
    // A name of up to 83 bytes is shown whole; at 84, plain ASCII becomes 60 bytes, "..." and 20
    // bytes.
    if (name.size() <= ShownHead + ShownTail + 3)
        return Escaped(name);
    const std::size_t head = CharacterStart(name, ShownHead);
    const std::size_t tail = CharacterStart(name, name.size() - ShownTail);
    return Escaped(name.substr(0, head)) + "..." + Escaped(name.substr(tail));
}

}  // namespace divaro
