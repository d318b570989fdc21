#pragma once
// The files a split leaves beside the pieces to check and join them, one row each,
// in the order a split writes them. Naming, the safety checks, the removal of
// stale join files, the set members, divaro-join and the help texts read this
// table: a new format is the module that writes (and reads) it, one row here, and
// its call where a split writes its join files (PieceWriter, StreamSplit).

#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

namespace divaro {

namespace recovery {
// BASE + "par2" or BASE + "volF+C.par2" (recovery/SplitRecovery.cpp).
bool IsRecoveryFileName(const std::string& name, const std::string& base);
}  // namespace recovery

enum class JoinRole {
    Batch,     // joins the pieces on Windows and MS-DOS (BatchWriter; read back by PieceSet)
    Manifest,  // the SHA-256 of every piece (ManifestFile; read by PieceSet)
    Script,    // joins them on any Unix (JoinScript, JoinFiles; read by PieceSet)
    Recovery,  // the recovery index and volumes (recovery/SplitRecovery; read by recovery/SetRepair)
};

// The module that writes a row's file, and the one that reads it back.
enum class JoinWriter { BatchWriter, ManifestFile, JoinFiles, SplitRecovery };
enum class JoinReader { PieceSet, SetRepair };

struct JoinFormat {
    std::string_view suffix;  // after OutputBase
    JoinRole role;
    bool withChecksums;  // written only when the split writes checksums
    JoinWriter writer;
    JoinReader reader;
    bool lowerCaseToo;  // also found with its suffix in lower case (as a FAT volume may show it)
    // Set for a row of many names (its suffix is then their common ending).
    bool (*matches)(const std::string& name, const std::string& base) = nullptr;
};

inline constexpr JoinFormat JoinFormatTable[] = {
    {"BAT", JoinRole::Batch, false, JoinWriter::BatchWriter, JoinReader::PieceSet, true},
    {"sha256", JoinRole::Manifest, true, JoinWriter::ManifestFile, JoinReader::PieceSet, false},
    {"sh", JoinRole::Script, false, JoinWriter::JoinFiles, JoinReader::PieceSet, false},
    // Written only when the split is asked for recovery data.
    {"par2", JoinRole::Recovery, false, JoinWriter::SplitRecovery, JoinReader::SetRepair, false,
     recovery::IsRecoveryFileName},
};

// How many rows name one file each; the pattern rows come after them.
inline constexpr std::size_t SingleNameRows()
{
    std::size_t n = 0;
    while (n < std::size(JoinFormatTable) && !JoinFormatTable[n].matches)
        ++n;
    return n;
}
static_assert(
    [] {
        for (std::size_t i = SingleNameRows(); i < std::size(JoinFormatTable); ++i)
            if (!JoinFormatTable[i].matches)
                return false;
        return true;
    }(),
    "the pattern rows of the join-file table come last");

// The rows of one name each.
inline constexpr std::span<const JoinFormat> JoinFormats()
{
    return std::span(JoinFormatTable).first(SingleNameRows());
}
// Every row, the pattern rows last.
inline constexpr std::span<const JoinFormat> JoinFormatRows() { return JoinFormatTable; }

// The row of a role.
inline constexpr const JoinFormat& JoinFormatOf(JoinRole role)
{
    for (const JoinFormat& format : JoinFormatTable) {
        if (format.role == role)
            return format;
    }
    return JoinFormatTable[0];
}

// The length of the row's suffix when `name` ends in "." and it (or, where the
// row allows it, its lower case); 0 otherwise.
inline std::size_t SuffixLength(const JoinFormat& format, const std::string& name)
{
    const std::size_t n = format.suffix.size();
    if (name.size() <= n || name[name.size() - n - 1] != '.')
        return 0;
    const std::string_view tail = std::string_view(name).substr(name.size() - n);
    if (tail == format.suffix)
        return n;
    if (!format.lowerCaseToo)
        return 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = format.suffix[i];
        if (tail[i] != (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c))
            return 0;
    }
    return n;
}

// Whether `name` is a file of the row for the output name part `base`.
inline bool IsNameOf(const JoinFormat& format, const std::string& name, const std::string& base)
{
    if (format.matches)
        return format.matches(name, base);
    return name.size() == base.size() + format.suffix.size() && name.starts_with(base) &&
           name.ends_with(format.suffix);
}

}  // namespace divaro
