#pragma once
// Text helpers shared by core and the terminal commands: shell quoting, line
// ends, lines and whole-file reads. (UTF-8 to QString is Qt's fromStdString.)

#include <string>
#include <string_view>
#include <vector>

namespace divaro {

class Platform;

// The text as the shell reads it: single-quoted, so it is taken literally.
std::string ShellQuoted(std::string_view text);
// CR LF and a lone CR each become one LF (messages break lines with CR).
std::string CrToLf(std::string_view text);
// The lines of a text split at LF, each without a CR before its LF; a last line
// without LF counts, an empty text has none.
std::vector<std::string> SplitLines(std::string_view text);
// The whole content of a regular file, no symbolic link followed, read through
// the platform's files; RunError when it cannot be read.
std::string ReadPlainFile(Platform& platform, const std::string& path);

}  // namespace divaro
