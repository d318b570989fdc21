#pragma once
// Texts of this layer in the user's language. The message catalog sits above,
// in core (core/Messages.h), so it installs its lookup here. A text is marked
// with DIVARO_TRANSLATE_NOOP where it is written, for the extraction step
// (translations/CMakeLists.txt, which reads it as Qt's QT_TRANSLATE_NOOP), and
// looked up where it is used.

#include <string>

#define DIVARO_TRANSLATE_NOOP(context, text) text

namespace divaro {

using TextLookup = std::string (*)(const char* context, const char* english);

// The lookup Translated() uses from now on; nullptr for the English texts. Safe
// while another thread calls Translated().
void SetTextLookup(TextLookup lookup);

// english in the user's language where a lookup is set and knows it, else english.
std::string Translated(const char* context, const char* english);

}  // namespace divaro
