#pragma once
// One split of a generated source in a temp folder through the piece writer, its
// request made by core as the front-ends make theirs, every file operation and
// event pass recorded in one log, with a hook before each file operation where a
// test injects a fault or a change.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/OutputNaming.h"
#include "core/PiecePlan.h"
#include "core/PieceWriter.h"
#include "core/SplitJob.h"
#include "core/SplitPreparation.h"
#include "tests/support/FakeView.h"
#include "tests/support/Scratch.h"
#include "tests/support/ScriptedPlatform.h"

struct Split {
    TempFolder folder;
    divaro::ScriptedPlatform platform;
    std::vector<std::string> log;
    FakeView view{log};
    divaro::SplitRequest request;
    std::string source;
    std::function<void(const std::string&, int, std::int64_t)> inject;

    // The source is sourceName in the folder; outputName, below the folder, is
    // the output name typed (its folder is made).
    Split(std::int64_t sourceSize, std::int64_t pieceSize, bool kernelCopy = true,
          const std::string& sourceName = "msie301.zip", const std::string& outputName = "out/msie301.zip")
    {
        source = EveryByte(static_cast<std::size_t>(sourceSize));
        const std::string sourcePath = folder / sourceName;
        WriteFile(sourcePath, source);
        std::filesystem::create_directories(std::filesystem::path(folder / outputName).parent_path());
        // The request as the front-ends make it: measured, planned and named by core.
        divaro::SplitJob job;
        job.sourcePath = sourcePath;
        divaro::MeasureSource(platform, job);
        divaro::ComputePiecePlan(job, pieceSize);
        job.outputName = folder / outputName;
        job.outputBase = divaro::OutputBaseFor(platform, job.outputName, job.sourcePath);
        request = divaro::SplitRequest::From(job);
        platform.allowKernelCopy = kernelCopy;
        platform.onEvents = [this] { log.push_back("events"); };
        platform.beforeFileOp = [this](const std::string& op, int handle, std::int64_t position) {
            log.push_back(op + " " + std::to_string(handle) +
                          (position ? " " + std::to_string(position) : ""));
            if (inject)
                inject(op, handle, position);
        };
    }

    void run() { divaro::SplitFile(platform, view, request); }
    std::string path(const std::string& name) const { return folder / name; }
    std::string piece(std::int64_t n) const { return ReadFile(divaro::PieceFileName(request.outputBase, n)); }
    std::string slice(std::int64_t n) const
    {
        return source.substr(static_cast<std::size_t>((n - 1) * request.pieceSize),
                             static_cast<std::size_t>(request.pieceSize));
    }
    bool hasBatch() const { return std::filesystem::exists(divaro::BatchFileName(request.outputBase)); }
};
