#pragma once
// A split made by the real piece writer in a scratch folder, and ways to run
// what it leaves behind: the join script under a given shell, or any command.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/JoinScript.h"
#include "core/OutputNaming.h"
#include "core/PiecePlan.h"
#include "core/PieceWriter.h"
#include "core/SplitView.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeView.h"
#include "tests/support/Scratch.h"
#include "tests/support/ScriptedPlatform.h"

struct JoinSet {
    TempFolder folder;
    std::string name;  // the source's name, and the rebuilt file's
    std::string source;
    divaro::SplitRequest request;

    JoinSet(std::string sourceName, std::int64_t sourceSize, std::int64_t pieceSize, bool checksums = true)
        : name(std::move(sourceName)), source(EveryByte(static_cast<std::size_t>(sourceSize)))
    {
        using namespace divaro;
        const std::string path = folder / name;
        WriteFile(path, source);
        SplitJob job;
        job.sourceSize = sourceSize;
        ComputePiecePlan(job, pieceSize);
        request.sourcePath = path;
        request.outputBase = MakeOutputBase(path);
        request.pieceSize = job.pieceSize;
        request.pieceCount = job.pieceCount;
        request.lastPieceSize = job.lastPieceSize;
        request.checksums = checksums;
        ScriptedPlatform platform;
        FakeView view;
        SplitFile(platform, view, request);
        std::filesystem::remove(path);  // the folder now holds only what a user carries
    }

    std::string piece(std::int64_t n) const { return divaro::PieceFileName(request.outputBase, n); }
    std::string pieceName(std::int64_t n) const { return divaro::NamePart(piece(n)); }
    std::string script() const { return divaro::JoinScriptFileName(request.outputBase); }
    std::string target() const { return folder / name; }
};

// Runs a command line through /bin/sh, from the root folder.
inline Ran RunCommand(const std::string& command) { return RunShell(command, "/"); }

// Sets that every way of joining must rebuild: every byte value, names the
// shells and the batch file treat specially, and counts past three digits.
struct SetRow {
    std::string label;
    std::string name;
    std::int64_t sourceSize;
    std::int64_t pieceSize;
};

inline const SetRow SetRows[] = {
    {"ThreePieces", "every byte.bin", 3 * 1000 - 1, 1000},
    {"AwkwardName", "it's $HOME `id` & %PATH% ! (a;b) \xC3\xA9t\xC3\xA9 ~x.tar.gz", 2500, 1000},
    {"LeadingDash", "-n.bin", 2001, 1000},
    {"Pieces1001", "many.bin", 1001 * 3 - 2, 3},
    {"Pieces20000", "lots.bin", 20000 * 2, 2},
};

// What a folder holds after a good join: the pieces, the join files, the target.
inline std::vector<std::string> Expected(const JoinSet& set)
{
    std::vector<std::string> names;
    for (std::int64_t n = 1; n <= set.request.pieceCount; ++n)
        names.push_back(set.pieceName(n));
    for (const std::string& joinFile : divaro::JoinFileNames(set.request.outputBase))
        names.push_back(divaro::NamePart(joinFile));
    names.push_back(set.name);
    std::sort(names.begin(), names.end());
    return names;
}

// What can happen to one piece on its way, and the words that say so: the join
// script's, and divaro-join's (the failure's number and description).
struct Damage {
    std::string label;
    std::function<void(const std::string& piece)> apply;
    std::string says;
    std::string error;
};

inline const Damage Damages[] = {
    {"FlippedByte",
     [](const std::string& piece) {
         std::fstream f(piece, std::ios::in | std::ios::out | std::ios::binary);
         f.seekg(500);
         const char c = static_cast<char>(f.get());
         f.seekp(500);
         f.put(static_cast<char>(c ^ 0x10));
     },
     "is damaged", "Error 57: Device I/O error: its checksum does not match "},
    {"Missing", [](const std::string& piece) { std::filesystem::remove(piece); }, "is missing",
     "Error 53: File not found"},
    {"Short", [](const std::string& piece) { std::filesystem::resize_file(piece, 999); }, "is short",
     "Error 62: Input past end of file: 999 bytes, not 1000"},
    {"Longer", [](const std::string& piece) { std::ofstream(piece, std::ios::app) << 'x'; }, "is too long",
     "Error 59: Bad record length: 1001 bytes, not 1000"},
};

// The set's join script with the value line NAME= set to `value` (as the shell
// reads it), its length line made to match again: a script changed by hand.
inline void SetScriptValue(const JoinSet& set, const std::string& name, const std::string& value)
{
    std::string text = ReadFile(set.script());
    const auto at = text.find("\n" + name + "=") + 1;
    const auto end = text.find('\n', at);
    text.replace(at, end - at, name + "=" + value);
    const auto lengthAt = text.find("\nlength=") + 8;
    text.erase(lengthAt, text.find('\n', lengthAt) - lengthAt);
    std::size_t length = text.size() + 1;
    while (text.size() + std::to_string(length).size() != length)
        length = text.size() + std::to_string(length).size();
    text.insert(lengthAt, std::to_string(length));
    WriteFile(set.script(), text);
}

// A folder of links to the given programs alone, for a PATH that holds nothing else.
struct ToolFolder {
    TempFolder folder;
    explicit ToolFolder(const std::vector<std::string>& programs)
    {
        for (const std::string& program : programs) {
            for (const char* place : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
                if (std::filesystem::exists(place + program)) {
                    std::filesystem::create_symlink(place + program, folder / program);
                    break;
                }
            }
        }
    }
    std::string path() const { return folder.path.string(); }
};

// What the join script needs besides a SHA-256 tool.
inline const std::vector<std::string> ScriptTools = {"cat", "wc", "mv", "ln", "rm", "chmod", "mktemp", "sed", "cut"};
