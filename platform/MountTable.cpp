/*
 * Turns the text of the kernel's mount table into entries and holds the table open for watching.
 * ParseMountTable splits lines into fields first and decodes escapes after, so a blank inside a
 * mount point cannot split a field. ReadWholeFile can supply its text.
 */
#include "MountTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace divaro {

namespace {

// The kernel writes blank, tab, newline and backslash in a field as \ooo.
std::string Unescaped(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Three octal digits must follow inside the field; any other backslash is kept as it
        // stands.
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            // For "\040" this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
            out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        out += field[i];
    }
    return out;
}

}  // namespace

bool MountEntry::readOnly() const
{
    // Whole options are compared, so "errors=remount-ro" does not make an entry read-only.
    std::string_view rest = options;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        if (rest.substr(0, comma) == "ro")
            return true;
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

std::vector<MountEntry> ParseMountTable(std::string_view text)
{
    std::vector<MountEntry> entries;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline takes the rest of the text, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        std::vector<std::string_view> fields;
        while (fields.size() < 4) {
            const std::size_t start = line.find_first_not_of(" \t");
            if (start == std::string_view::npos)
                break;
            line.remove_prefix(start);
            const std::size_t stop = line.find_first_of(" \t");
            fields.push_back(line.substr(0, stop));
            line.remove_prefix(stop == std::string_view::npos ? line.size() : stop);
        }
        // Short lines and entries whose mount point is not an absolute path are skipped.
        if (fields.size() < 4 || fields[1].empty() || fields[1][0] != '/')
            continue;
        entries.push_back(
            {Unescaped(fields[0]), Unescaped(fields[1]), Unescaped(fields[2]), std::string(fields[3])});
    }
    return entries;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    // Read to the end of the stream, not by file size: files under /proc report size 0.
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

MountWatch::MountWatch() : fd_(::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC)) {}

MountWatch::~MountWatch()
{
    if (fd_ >= 0)
        ::close(fd_);
}

}  // namespace divaro
