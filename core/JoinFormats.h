#pragma once
// The files a split leaves beside the pieces to check and join them, one row each,
// in the order a split writes them. Naming, the safety checks, the removal of
// stale join files and divaro-join read this table: a new format is the module
// that writes (and reads) it plus one row here.

#include <span>
#include <string_view>

namespace divaro {

enum class JoinRole {
    Batch,     // joins the pieces on Windows and MS-DOS (BatchWriter; read back by PieceSet)
    Manifest,  // the SHA-256 of every piece (Manifest, JoinFiles; read by PieceSet)
    Script,    // joins them on any Unix (JoinScript, JoinFiles; read by PieceSet)
};

struct JoinFormat {
    std::string_view suffix;  // after OutputBase
    JoinRole role;
    bool withChecksums;  // written only when the split writes checksums
};

inline constexpr JoinFormat JoinFormatTable[] = {
    {"BAT", JoinRole::Batch, false},
    {"sha256", JoinRole::Manifest, true},
    {"sh", JoinRole::Script, false},
};

inline constexpr std::span<const JoinFormat> JoinFormats() { return JoinFormatTable; }

// The row of a role.
inline constexpr const JoinFormat& JoinFormatOf(JoinRole role)
{
    for (const JoinFormat& format : JoinFormatTable) {
        if (format.role == role)
            return format;
    }
    return JoinFormatTable[0];
}

}  // namespace divaro
