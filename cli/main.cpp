// divaro-split: splits one file into numbered pieces from the terminal.

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "Options.h"
#include "TerminalPlatform.h"
#include "TerminalView.h"
#include "core/OutputNaming.h"
#include "core/PiecePlan.h"
#include "core/PieceWriter.h"
#include "core/SafetyChecks.h"
#include "core/SplitJob.h"
#include "platform/RunError.h"

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitRefused = 2;

int Refuse(const std::string& reason)
{
    std::cerr << "divaro-split: " << reason << "\n";
    return ExitRefused;
}

// A failure before the first piece: reported as the wizard reports it for a
// file named on its command line.
int ReportRunError(divaro::Platform& platform, const divaro::RunError& error)
{
    platform.messageBox(divaro::errorText(error) + "\rThis file cannot be split.", divaro::Buttons::Ok,
                        divaro::Icon::Exclamation);
    return ExitFailed;
}

int Run(const divaro::cli::Options& options)
{
    using namespace divaro;
    cli::TerminalPlatform platform(options.source);

    SplitJob job;
    job.sourcePath = options.source;
    try {
        job.sourceSize = platform.fileLength(job.sourcePath);
    } catch (const RunError& error) {
        return ReportRunError(platform, error);
    }

    ComputePiecePlan(job, options.size);
    if (!SplitPossible(job, options.size)) {
        return Refuse(job.sourcePath + " is " + std::to_string(job.sourceSize) + " bytes; pieces of " +
                      std::to_string(options.size) +
                      " bytes would not make two pieces. Nothing was written.");
    }

    job.outputName = options.outputName.value_or(job.sourcePath);
    job.outputBase = MakeOutputBase(job.outputName);
    if (options.dosForm && !CheckDosName(job.outputBase, job.sourcePath)) {
        return Refuse("the MS-DOS batch file cannot name " + NamePart(job.outputBase) + "XXX and " +
                      NamePart(job.sourcePath) +
                      " (at most 8 characters with the dot, no blanks or & ^ | < > ( ) , ; = +);"
                      " leave out --dos or choose another --out. Nothing was written.");
    }

    try {
        CheckSplitIsSafe(platform, job.sourcePath, job.outputBase, job.pieceCount, options.dosForm);
        ProbeOutputFolder(platform, job.outputBase);
    } catch (const SplitRefused& refused) {
        return Refuse(refused.what());
    } catch (const RunError& error) {
        return ReportRunError(platform, error);
    }

    bool drawProgress = !options.quiet && isatty(STDERR_FILENO);
    cli::TerminalView view(drawProgress ? stderr : nullptr, options.dosForm);
    platform.beforeMessage = [&view] { view.endLine(); };

    SplitRequest request;
    request.sourcePath = job.sourcePath;
    request.outputBase = job.outputBase;
    request.pieceSize = job.pieceSize;
    request.pieceCount = job.pieceCount;
    request.lastPieceSize = job.lastPieceSize;
    request.splitMode = job.splitMode;
    try {
        SplitFile(platform, view, request);
    } catch (const SplitRefused& refused) {
        view.endLine();
        return Refuse(refused.what());
    } catch (const RunError& error) {
        view.endLine();
        return ReportRunError(platform, error);
    }
    view.endLine();

    if (!options.quiet) {
        std::cout << job.pieceCount << " pieces written: " << PieceFileName(job.outputBase, 1) << " to "
                  << PieceFileName(job.outputBase, job.pieceCount) << "\n"
                  << "Join them with " << BatchFileName(job.outputBase) << "\n";
    }
    return ExitDone;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = divaro::cli::ParseOptions(args, error);
    if (!options) {
        std::cerr << "divaro-split: " << error << "\nTry 'divaro-split --help'.\n";
        return ExitRefused;
    }
    if (options->help) {
        std::cout << divaro::cli::UsageText();
        return ExitDone;
    }
    try {
        return Run(*options);
    } catch (const std::exception& failure) {
        std::cerr << "divaro-split: " << failure.what() << "\n";
        return ExitFailed;
    }
}
