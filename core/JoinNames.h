#pragma once
// The names a join reads from the files of a set, and how they are shown.

#include <string>
#include <string_view>

namespace divaro {

// Why the name is not one plain name in the set's folder ("holds \"/\"", "is
// \"..\"", ...), or empty when it is one.
std::string PlainNameFault(std::string_view name);

// The name or path as a message shows it: control characters escaped (\n,
// \x1B) and a long name (the part after the last "/") shortened in its middle,
// never inside a character.
std::string ShownName(std::string_view path);

}  // namespace divaro
