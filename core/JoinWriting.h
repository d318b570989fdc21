#pragma once
// What the writer of a join-file format gets: the facts of the run, the set its
// files join, and what an earlier row hands on to a later one.

#include <cstdint>
#include <span>
#include <string>

#include "Sha256.h"

namespace divaro {

class JoinFileSet;
class ManifestFile;
class Platform;
class SplitView;
namespace recovery {
class RecoveryBuilder;
}

struct JoinWriting {
    Platform& platform;
    SplitView& view;
    JoinFileSet& files;
    std::string outputBase;  // on the disk in the drive now
    std::string sourcePath;  // its name part is the rebuilt file's name
    std::int64_t pieceCount = 0;
    std::int64_t pieceSize = 0;
    std::int64_t lastPieceSize = 0;
    bool dosForm = false;
    bool flush = false;     // each file on its medium before it takes its name
    bool direct = false;    // straight to disks: the recovery volumes follow on disks of their own
    bool recovery = false;  // the split makes recovery data
    ManifestFile* manifest = nullptr;  // with checksums
    std::span<const Sha256> digests{};  // the manifest's lines still to come (a stream's, at its end)
    recovery::RecoveryBuilder* recoveryBuilder = nullptr;  // with recovery data

    // Handed on: the manifest's own SHA-256 (hex) once written, which the script records.
    std::string manifestDigest{};
};

}  // namespace divaro
