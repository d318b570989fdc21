#pragma once
// The files a split leaves beside the pieces to check and join them, one row each,
// in the order a split writes them. Naming, the safety checks, the removal of
// stale join files, the set members, divaro-join, the help texts and both writers
// of a split (PieceWriter, StreamSplit, which call the writers row by row) read this
// table: a new format is its module with its writer, and here its role, its
// writer's line and its row.

#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

namespace divaro {

struct JoinWriting;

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

// The module that reads a row's files back.
enum class JoinReader { PieceSet, SetRepair };

// Each row's writer, in its format's module: its files as files of the set, when
// the run asks for them (nothing otherwise). Throws RunError or SplitBroken.
void WriteRecoveryJoinFiles(JoinWriting& writing);  // recovery/SplitRecovery.cpp
void WriteBatchJoinFile(JoinWriting& writing);      // BatchWriter.cpp
void WriteManifestJoinFile(JoinWriting& writing);   // ManifestFile.cpp
void WriteScriptJoinFile(JoinWriting& writing);     // JoinFiles.cpp

struct JoinFormat {
    std::string_view suffix;  // after OutputBase
    JoinRole role;
    bool withChecksums;  // written only when the split writes checksums
    void (*write)(JoinWriting& writing);
    JoinReader reader;
    bool lowerCaseToo;  // also found with its suffix in lower case (as a FAT volume may show it)
    // Set for a row of many names (its suffix is then their common ending).
    bool (*matches)(const std::string& name, const std::string& base) = nullptr;
};

// The rows of many names come first, then those of one name each.
inline constexpr JoinFormat JoinFormatTable[] = {
    // Written only when the split is asked for recovery data; straight to disks, the
    // volumes follow the other join files, each on a disk of its own.
    {"par2", JoinRole::Recovery, false, WriteRecoveryJoinFiles, JoinReader::SetRepair, false,
     recovery::IsRecoveryFileName},
    {"BAT", JoinRole::Batch, false, WriteBatchJoinFile, JoinReader::PieceSet, true},
    {"sha256", JoinRole::Manifest, true, WriteManifestJoinFile, JoinReader::PieceSet, false},
    {"sh", JoinRole::Script, false, WriteScriptJoinFile, JoinReader::PieceSet, false},
};

// How many rows name many files each; the rows of one name come after them.
inline constexpr std::size_t PatternRows()
{
    std::size_t n = 0;
    while (n < std::size(JoinFormatTable) && JoinFormatTable[n].matches)
        ++n;
    return n;
}
// That the pattern rows come first is checked by a test: with -fsanitize=null, GCC
// does not evaluate a function's address against null at compile time.

// The rows of one name each.
inline constexpr std::span<const JoinFormat> JoinFormats()
{
    return std::span(JoinFormatTable).subspan(PatternRows());
}
// The rows of many names each.
inline constexpr std::span<const JoinFormat> JoinPatternFormats()
{
    return std::span(JoinFormatTable).first(PatternRows());
}
// Every row, in the order a split writes them.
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

inline constexpr std::size_t RowOf(JoinRole role)
{
    std::size_t row = 0;
    while (row < std::size(JoinFormatTable) && JoinFormatTable[row].role != role)
        ++row;
    return row;
}
static_assert(RowOf(JoinRole::Manifest) < RowOf(JoinRole::Script),
              "the script records the manifest's digest: the manifest is written first");

// Every row's files as files of the set, in the table's order.
inline void WriteJoinFileRows(JoinWriting& writing)
{
    for (const JoinFormat& format : JoinFormatTable)
        format.write(writing);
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
