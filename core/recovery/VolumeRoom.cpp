#include "VolumeRoom.h"

#include "Par2Format.h"
#include "RecoveryBuilder.h"
#include "core/OutputNaming.h"

namespace divaro::recovery {

std::int64_t IndexBytes(const std::string& outputBase, std::int64_t pieces)
{
    // The packets' bodies as the writer builds them; only their lengths count here.
    const auto packet = [](const std::string& body) { return static_cast<std::int64_t>(HeaderBytes + body.size()); };
    std::int64_t bytes = packet(MainBody(4, {})) + packet(CreatorBody());
    const std::int64_t perPiece = static_cast<std::int64_t>(sizeof(Md5)) + packet(SliceSumsBody({}, {SliceSum{}}));
    for (std::int64_t n = 1; n <= pieces; ++n) {
        SourceFile file;
        file.name = NamePart(PieceFileName(outputBase, n));
        bytes += perPiece + packet(FileDescBody(file));
    }
    return bytes;
}

std::int64_t VolumeBytes(const std::string& outputBase, std::int64_t pieceSize, std::int64_t pieces)
{
    return static_cast<std::int64_t>(RecoveryHeadBytes) + SliceSizeFor(pieceSize) + IndexBytes(outputBase, pieces);
}

std::int64_t PieceSizeLeavingRoom(std::int64_t diskBytes, std::int64_t length, const std::string& outputBase)
{
    // Fewer pieces never need a larger index, so starting from one piece the count
    // only grows and the size only shrinks; the first size that keeps its own count
    // is the largest that fits.
    std::int64_t pieces = 1;
    for (;;) {
        const std::int64_t room =
            diskBytes - static_cast<std::int64_t>(RecoveryHeadBytes) - IndexBytes(outputBase, pieces);
        const std::int64_t size = room / 4 * 4;
        if (size <= 0)
            return 0;
        const std::int64_t needed = (length + size - 1) / size;
        if (needed <= pieces)
            return size;
        if (needed > MostRecoveryPieces)
            return 0;
        pieces = needed;
    }
}

}  // namespace divaro::recovery
