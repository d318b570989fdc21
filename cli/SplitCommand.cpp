#include "SplitCommand.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "ExitStatus.h"
#include "JoinHint.h"
#include "Options.h"
#include "TerminalPlatform.h"
#include "TerminalView.h"
#include "core/OutputNaming.h"
#include "core/PiecePlan.h"
#include "core/PieceWriter.h"
#include "core/SafetyChecks.h"
#include "core/SplitJob.h"
#include "platform/RunError.h"

namespace divaro::cli {

namespace {

// The running program's own file, for finding the commands installed beside it.
std::string ProgramPath()
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

int Refuse(const std::string& reason)
{
    std::cerr << "divaro-split: " << reason << "\n";
    return ExitRefused;
}

// A failure before the first piece: reported as the wizard reports it for a
// file named on its command line.
int ReportRunError(Platform& platform, const RunError& error)
{
    platform.messageBox(errorText(error) + "\rThis file cannot be split.", Buttons::Ok, Icon::Exclamation);
    return ExitFailed;
}

int Run(const Options& options)
{
    TerminalPlatform platform(options.source);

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
    TerminalView view(drawProgress ? stderr : nullptr, options.dosForm);
    platform.beforeMessage = [&view] { view.endLine(); };

    try {
        // No window to keep answering: whole pieces per kernel call, and the checks above stand.
        SplitRequest request = SplitRequest::From(job);
        request.copyCalls = CopyCalls::WholePiece;
        request.safetyChecked = true;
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
                  << PieceFileName(job.outputBase, job.pieceCount) << "\n";
        JoinWays ways;
        ways.joinScript = platform.exists(JoinScriptFileName(job.outputBase));
        ways.joinCommand = FindJoinCommand(ProgramPath(), std::getenv("PATH"));
        std::cout << JoinHint(job.outputBase, ways);
    }
    return ExitDone;
}

}  // namespace

int RunSplitCommand(const std::vector<std::string>& args)
{
    std::string error;
    auto options = ParseOptions(args, error);
    if (!options) {
        std::cerr << "divaro-split: " << error << "\nTry 'divaro-split --help'.\n";
        return ExitRefused;
    }
    if (options->help) {
        std::cout << UsageText();
        return ExitDone;
    }
    try {
        return Run(*options);
    } catch (const std::exception& failure) {
        std::cerr << "divaro-split: " << failure.what() << "\n";
        return ExitFailed;
    }
}

}  // namespace divaro::cli
