/*
 * Hands texts to the installed lookup, or returns the English while none is set.
 */
#include "Translated.h"

#include <atomic>

namespace divaro {

namespace {

std::atomic<TextLookup> lookup{nullptr};

}  // namespace

void SetTextLookup(TextLookup to) { lookup.store(to); }

std::string Translated(const char* context, const char* english)
{
    // Loaded once, so the pointer tested is the one called.
    if (const TextLookup find = lookup.load())
        return find(context, english);
    return english;
}

}  // namespace divaro
