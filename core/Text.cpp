/*
 * Small text helpers that build their results in one forward pass, and a whole-file read that
 * borrows a handle from the platform for the length of the call.
 */
#include "Text.h"

#include "platform/Platform.h"

namespace divaro {

std::string ShellQuoted(std::string_view text)
{
    // An inner quote closes the string, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string CrToLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // Steps over the LF of a CR LF pair, so it gives one line end instead of two.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        // A final LF leaves start at the size, so "a\n" gives one line, not an extra empty one.
        start = end + 1;
    }
    return lines;
}

std::string ReadPlainFile(Platform& platform, const std::string& path)
{
    Handles& handles = platform.handles();
    const int handle = handles.freeHandle();
    handles.openPlainForReading(handle, path);
    // Closes the handle on return and also when sizing or reading throws.
    const struct Closer {
        Handles& handles;
        int handle;
        ~Closer() { handles.close(handle); }
    } closer{handles, handle};
    std::string text(static_cast<std::size_t>(platform.files().openFileState(handle).length), '\0');
    if (!text.empty())
        platform.files().readAt(handle, 1, text.data(), text.size());
    return text;
}

}  // namespace divaro
