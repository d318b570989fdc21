#pragma once
// How a file name is written into the batch file: the code page it is read in,
// the characters that mean something to the interpreters, and the names no Windows file
// can bear.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace divaro::batchnames {

// A line of the MS-DOS form this long or longer is cut by COMMAND.COM, which
// reads at most 126 characters of a line.
constexpr std::size_t DosLineLimit = 127;

// UTF-8 to code page 850 (ASCII unchanged); nullopt for invalid UTF-8 or a
// character the code page lacks.
std::optional<std::string> ToCodePage850(std::string_view utf8);
// Code page 850 to UTF-8.
std::string FromCodePage850(std::string_view bytes);

bool IsUtf8(std::string_view text);

// Why a name cannot be rebuilt on the target (e.g. `holds "*", which ...`), or
// empty when it can. A target name must also not end in "." or a blank.
std::string NameFault(std::string_view name, bool target);

// Whether the name can be written without quotes for both interpreters.
bool StandsBare(std::string_view name);
// The first character that keeps the name from standing bare.
char BareFault(std::string_view name);

// Every "%" doubled, so the interpreter reads a literal percent sign.
std::string DoublePercent(std::string_view text);

// The name as one word of an Echo line of the quoted form: "^" before ^ & | < >.
std::string EchoWord(std::string_view text);

// The name as Windows compares it: upper case as its file systems fold it, for
// every character code page 850 holds (invalid UTF-8 is left as it is).
std::u32string FoldedForTarget(std::string_view utf8);

// The name as the message shows it: control characters as "?".
std::string Shown(std::string_view name);

}  // namespace divaro::batchnames
