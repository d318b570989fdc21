/*
 * Reads a piece size typed by the user and lists the forms it may take. The text is first compared
 * with the named sizes, then read as a number with an optional unit, whose factor comes from
 * UnitFactor. Letter case is ignored throughout, and a number that is zero or whose product would
 * overflow is refused.
 */
#include "PieceSizeText.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "core/PieceSizes.h"

namespace divaro::cli {

namespace {

// The unit letters in order: K is the first power, E the sixth.
constexpr std::string_view UnitLetters = "KMGTPE";

bool SameLetters(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // std::tolower is defined only for unsigned char values and EOF, hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The multiplier a unit stands for; nullopt for an unknown unit.
std::optional<std::int64_t> UnitFactor(std::string_view unit)
{
    if (unit.empty())
        return 1;
    const auto letter =
        UnitLetters.find(static_cast<char>(std::toupper(static_cast<unsigned char>(unit[0]))));
    if (letter == std::string_view::npos)
        return std::nullopt;
    std::int64_t base = 0;
    std::string_view rest = unit.substr(1);
    if (rest.empty() || SameLetters(rest, "iB"))
        base = 1024;
    else if (SameLetters(rest, "B"))
        base = 1000;
    else
        return std::nullopt;
    std::int64_t factor = 1;
    // The letter's place gives the power: M is at 1, so the loop runs twice, giving 1024 * 1024
    // for M or MiB and 1000 * 1000 for MB. E gives at most 2 to the 60th, which still fits.
    for (std::size_t i = 0; i <= letter; ++i)
        factor *= base;
    return factor;
}

}  // namespace

std::optional<std::int64_t> ParsePieceSize(std::string_view text)
{
    for (const auto& named : NamedSizes()) {
        if (SameLetters(text, named.name))
            return named.bytes;
    }
    const auto digits = text.find_first_not_of("0123456789");
    const std::string_view number = text.substr(0, digits);
    if (number.empty())
        return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size() || value <= 0)
        return std::nullopt;
    const auto factor =
        UnitFactor(digits == std::string_view::npos ? std::string_view() : text.substr(digits));
    // Dividing the limit avoids an overflowing product: for E the quotient is 7, so 7E is accepted
    // and 8E, which is 2 to the 63rd, is refused.
    if (!factor || value > std::numeric_limits<std::int64_t>::max() / *factor)
        return std::nullopt;
    return value * *factor;
}

std::string AcceptedPieceSizes()
{
    std::string text =
        "  BYTES                a whole number of bytes above 0, such as 1457664\n"
        "  K M G T P E          after the number: powers of 1024 (10M = 10485760;\n"
        "                       also KiB MiB GiB ...)\n"
        "  KB MB GB TB PB EB    after the number: powers of 1000 (25MB = 25000000)\n";
    for (const auto& named : NamedSizes()) {
        std::string line = "  " + std::string(named.name);
        // Pads the name to the column where the rows above start their descriptions.
        line.resize(23, ' ');
        text += line + std::to_string(named.bytes) + " bytes, " + std::string(named.what) + "\n";
    }
    return text;
}

}  // namespace divaro::cli
