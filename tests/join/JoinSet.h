#pragma once
// A split made by the real piece writer in a scratch folder, and ways to run
// what it leaves behind: the join script under a given shell, or any command.

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/JoinScript.h"
#include "core/OutputNaming.h"
#include "core/PiecePlan.h"
#include "core/PieceWriter.h"
#include "core/SplitView.h"
#include "tests/support/ScriptedPlatform.h"
#include "tests/support/Scratch.h"

struct QuietView : divaro::SplitView {
    void setStatus(const std::string&) override {}
    void setBar(divaro::Bar, std::int64_t, std::int64_t) override {}
    void setBusy(bool) override {}
    bool directToDisk() override { return false; }
    bool dosForm() override { return false; }
    void waitForNextDisk() override {}
};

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
        QuietView view;
        SplitFile(platform, view, request);
        std::filesystem::remove(path);  // the folder now holds only what a user carries
    }

    std::string piece(std::int64_t n) const { return divaro::PieceFileName(request.outputBase, n); }
    std::string pieceName(std::int64_t n) const { return divaro::NamePart(piece(n)); }
    std::string script() const { return divaro::JoinScriptFileName(request.outputBase); }
    std::string target() const { return folder / name; }
};

struct Ran {
    int status = -1;
    std::string output;  // stdout and stderr together
};

// Runs a command line through /bin/sh, from the root folder.
inline Ran RunCommand(const std::string& command)
{
    Ran ran;
    std::FILE* pipe = ::popen(("cd / && " + command + " 2>&1").c_str(), "r");
    if (!pipe)
        return ran;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        ran.output.append(buffer, got);
    const int status = ::pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}
