#pragma once
// The message catalog: every user-visible text of core passes through Tr(), with
// its context (the module) and its English text as the key. With no catalog
// installed, the default, Tr() gives the English text unchanged. A front-end
// installs one: the app puts Qt's translator behind it (app/QtCatalog.h), a
// test or a terminal command may fill a TableCatalog. The CMake target
// divaro_lupdate extracts the Tr() texts with Qt's lupdate into translations/;
// a text looked up later is marked with DIVARO_TRANSLATE_NOOP where it is written.
// The catalog also answers platform's texts (platform/Translated.h).

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Translated.h"

namespace divaro {

class MessageCatalog {
public:
    virtual ~MessageCatalog() = default;
    // The translation of english in context; empty when the catalog has none.
    virtual std::string find(std::string_view context, std::string_view english) const = 0;
};

// A catalog of pairs held in memory.
class TableCatalog : public MessageCatalog {
public:
    void add(std::string context, std::string english, std::string translated);
    std::string find(std::string_view context, std::string_view english) const override;

private:
    std::map<std::pair<std::string, std::string>, std::string, std::less<>> texts_;
};

// The catalog Tr() reads from now on; nullptr for the English texts. The catalog
// must outlive its use; installing is safe while another thread calls Tr().
void InstallCatalog(const MessageCatalog* catalog);

// The text in the installed catalog's language, else english itself.
std::string Tr(const char* context, const char* english);
// text with every "%n" (n = 1 to 9) replaced by the n-th of args.
std::string Arg(std::string_view text, std::initializer_list<std::string_view> args);

}  // namespace divaro
