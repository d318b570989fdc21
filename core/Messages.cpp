/*
 * Looks up translated texts and fills in their numbered places. One catalog at a time is installed
 * for the whole program; Tr asks it and falls back to the English text, and platform code reaches
 * the same lookup through the function registered here.
 */
#include "Messages.h"

#include <atomic>
#include <vector>

#include "platform/Translated.h"

namespace divaro {

namespace {

std::atomic<const MessageCatalog*> installed{nullptr};

}  // namespace

void TableCatalog::add(std::string context, std::string english, std::string translated)
{
    texts_[{std::move(context), std::move(english)}] = std::move(translated);
}

// Empty means not found, so an entry with an empty translation also shows in English.
std::string TableCatalog::find(std::string_view context, std::string_view english) const
{
    const auto at = texts_.find(std::pair<std::string, std::string>(context, english));
    return at == texts_.end() ? std::string() : at->second;
}

// Only the pointer is kept, so the catalog must outlive its use; null returns to English.
void InstallCatalog(const MessageCatalog* catalog)
{
    installed.store(catalog);
    SetTextLookup(catalog ? &Tr : nullptr);  // the texts of platform/ (RunError's descriptions)
}

std::string Tr(const char* context, const char* english)
{
    if (const MessageCatalog* catalog = installed.load()) {
        if (std::string translated = catalog->find(context, english); !translated.empty())
            return translated;
    }
    return english;
}

// A single pass, so a "%2" inside an inserted value stays as it is. "%1 of %2" with 3 and 7 gives
// "3 of 7"; a number without a value is left in place.
std::string Arg(std::string_view text, std::initializer_list<std::string_view> args)
{
    const std::vector<std::string_view> values(args);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const std::size_t n = static_cast<std::size_t>(text[i + 1] - '1');
            if (n < values.size()) {
                out += values[n];
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace divaro
