#pragma once
// The join: finds the set from any of its files, checks that every piece is there
// as a plain file with its size, then worker threads read each piece once, hash
// what they read and write those same bytes at the piece's place in a temporary
// file beside the target, which takes the target's name only when every piece
// matched the manifest. A window and the terminal drive it through JoinView;
// read and write failures are put to the user with Retry and Cancel.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "JoinView.h"
#include "PieceSet.h"
#include "Refused.h"
#include "recovery/SetRepair.h"

namespace divaro {

class Platform;

struct JoinRequest {
    std::string targetPath;  // where the joined file goes
    bool replace = false;    // an existing plain file of that name may be replaced
    // Set from any thread, the join stops at its next block and throws Cancelled
    // (no target, the temporary file removed).
    const std::atomic<bool>* cancel = nullptr;
    // Pieces on several disks: the path piece i (0-based) is read from now, asking
    // for its disk where need be. The pieces are then read one at a time, in
    // order, each checked before the next is asked for; check() is not needed.
    std::function<std::string(std::size_t piece)> locate = {};
};

struct JoinResult {
    std::int64_t bytes = 0;
    bool verified = false;  // every piece matched the manifest; false: checked by size only
};

class JoinEngine {
public:
    // Files and paths through the platform's services; its dialogs ask Retry or
    // Cancel where the view allows it.
    JoinEngine(Platform& platform, JoinView& view);

    // Throws Refused or RunError (see FindPieceSet).
    PieceSet find(const std::string& path);
    // Refused when the target is a folder, is anything but a plain file, exists
    // without `replace`, or is a piece of the set.
    void checkTarget(const PieceSet& set, const JoinRequest& request);
    // Pieces lost, short or damaged rebuilt from the recovery files beside the
    // set, when there are any; recovery::RepairShort when too few blocks are left.
    recovery::SetRepair repair(const PieceSet& set);
    // Every piece there as a plain file (Refused for a symbolic link or
    // anything else) with the size it should have: the script's plan, else the
    // size most of the pieces before the last have. Without a manifest, no
    // numbered file beyond the set. Returns the sizes; a RunError names the
    // first piece at fault by its path.
    std::vector<std::int64_t> check(const PieceSet& set);
    // Throws Refused (nothing written) or RunError (no target written; the
    // temporary file removed), whose path is the first damaged piece.
    JoinResult join(const PieceSet& set, const std::vector<std::int64_t>& sizes, const JoinRequest& request);
    // The same with request.locate: each piece from wherever it is now.
    JoinResult joinInTurn(const PieceSet& set, const JoinRequest& request);

private:
    Platform& platform_;
    JoinView& view_;
};

}  // namespace divaro
