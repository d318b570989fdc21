#pragma once
// The POSIX shell script beside the pieces that checks and joins them on any
// Unix-like system: `sh BASE.sh` in or outside the pieces' folder.

#include <cstdint>
#include <optional>
#include <string>

#include "OutputNaming.h"
#include "Text.h"

namespace divaro {

struct JoinPlan {
    std::string outputBase;  // its name part names the pieces
    std::string sourcePath;  // its name part is the rebuilt file's name
    std::int64_t pieceCount = 0;
    std::int64_t pieceSize = 0;
    std::int64_t lastPieceSize = 0;
    // SHA-256 (hex) of the manifest's bytes; empty when no manifest was written.
    std::string manifestDigest;
    bool recovery = false;  // the recovery files were written beside the pieces
};

std::string JoinScriptText(const JoinPlan& plan, PathRule rule = HostPathRule);

// The value of a NAME='...' line of the join script, unquoted.
std::optional<std::string> ScriptValue(const std::string& script, const std::string& name);

// What a join script records, read back by the joiners.
struct ScriptRecord {
    std::string target;          // the rebuilt file's name, as written (not yet checked)
    std::string manifestDigest;  // empty: the split wrote no manifest
    std::int64_t pieceCount = 0;
    std::int64_t pieceSize = 0;
    std::int64_t lastPieceSize = 0;
};
// nullopt, with `fault` saying why, for a script cut short, changed, or not
// written by a split (its length line, its last line, a plan that adds up).
std::optional<ScriptRecord> ReadJoinScript(const std::string& text, std::string& fault);

}  // namespace divaro
