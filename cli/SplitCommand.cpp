/*
 * Runs divaro-split from its arguments to its exit status. RunSplitCommand parses, answers --help
 * and --version itself and hands everything else to Run. Run settles the piece size, has
 * PrepareSplit check the plan and the names, copies with SplitFile and prints how to join the
 * pieces; standard input leaves early through RunStreamSplit. Failures travel as exceptions: Run
 * maps refusals to ExitRefused and run-time errors to ExitFailed, and RunSplitCommand catches what
 * escapes it.
 */
#include "SplitCommand.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "ExitStatus.h"
#include "Interrupt.h"
#include "JoinHint.h"
#include "Options.h"
#include "TerminalPlatform.h"
#include "StreamCommand.h"
#include "TerminalView.h"
#include "core/OutputNaming.h"
#include "core/PiecePlan.h"
#include "core/PieceWriter.h"
#include "core/recovery/Par2Format.h"
#include "core/SafetyChecks.h"
#include "core/SplitJob.h"
#include "core/OutputLock.h"
#include "core/SplitPreparation.h"
#include "core/StreamSplit.h"
#include "platform/ProgramVersion.h"
#include "platform/RunError.h"

namespace divaro::cli {

namespace {

int Refuse(const std::string& reason)
{
    std::cerr << "divaro-split: " << reason << "\n";
    return ExitRefused;
}

// A failure before the first piece: reported as the wizard reports it for a
// file named on its command line.
int ReportRunError(Platform& platform, const RunError& error)
{
    platform.dialogs().messageBox(errorText(error, true) + "\rThis file cannot be split.", Buttons::Ok,
                        Icon::Exclamation);
    return ExitFailed;
}

// A failure that is no run-time error of a file, in the same form.
int ReportUnexpected(const RunError& error)
{
    // Writes to stderr directly, since its caller RunSplitCommand has no platform whose dialogs it
    // could use.
    std::cerr << "divaro-split: " << errorText(error) << "\nThis file cannot be split.\n";
    return ExitFailed;
}

// The view on the terminal, which also tells the interrupt line how far the split came.
class SplitLine : public TerminalView {
public:
    using TerminalView::TerminalView;
    void setProgress(const SplitProgress& progress) override { FollowProgress(progress); }
};

// Existing pieces or join files are replaced on --force or a Yes on a terminal.
bool MayReplace(Platform& platform, const ExistingOutput& existing, bool force)
{
    if (existing.count == 0 || force)
        return true;
    // Both streams must be a terminal before a question is asked. In a script or a pipe the answer
    // is no at once, so the command does not wait for a reply that cannot come.
    if (isatty(STDIN_FILENO) && isatty(STDERR_FILENO))
        return platform.dialogs().messageBox(ReplaceQuestion(existing), Buttons::YesNo, Icon::Exclamation) ==
               Answer::Yes;
    return false;
}

// --pieces N: the size that gives N pieces of one size, the last shorter.
std::optional<std::int64_t> SizeForPieces(Platform& platform, const Options& options, std::string& refusal)
{
    SplitJob job;
    job.sourcePath = options.source;
    // The job is a throwaway that only serves to learn the size; PrepareSplit later starts again
    // from the path. What this throws is handled in Run, while a number that does not fit comes
    // back as nullopt with refusal set.
    MeasureSource(platform, job);
    const std::int64_t bytes = job.sourceSize, n = *options.pieces;
    if (n > bytes) {
        refusal = options.source + " is " + std::to_string(bytes) + " bytes, too few for " + std::to_string(n) +
                  " pieces. Nothing was written.";
        return std::nullopt;
    }
    // Rounded up, this is the smallest size that needs no more than n pieces: 10 bytes in 4 pieces
    // gives 13 / 4 = 3, so 3, 3, 3 and 1. ParseOptions guarantees n is at least 2, and the test
    // above that size is at least 1, so neither division is by zero.
    const std::int64_t size = (bytes + n - 1) / n;
    // Rounding up can overshoot: 10 bytes in 6 pieces gives size 2, which makes only 5. A size of
    // 1 would make 10, and larger sizes never make more than 5, so no size fits and the number is
    // refused.
    if (const std::int64_t made = (bytes + size - 1) / size; made != n) {
        refusal = options.source + " is " + std::to_string(bytes) + " bytes: no piece size gives " +
                  std::to_string(n) + " pieces (" + std::to_string(size) + "-byte pieces make " +
                  std::to_string(made) + "). Choose another number or --size. Nothing was written.";
        return std::nullopt;
    }
    return size;
}

int Run(const Options& options)
{
    // Comes first because the checks below apply to a named file; --name, refused next, is meant
    // for the stream.
    if (options.source == StreamName)
        return RunStreamSplit(options);
    if (options.name)
        return Refuse("--name names the file standard input is split from (FILE -); " + options.source +
                      " keeps its own name");
    if (options.pieces && options.sizeGiven)
        return Refuse("--size or --pieces, not both");
    TerminalPlatform platform(options.source);
    std::int64_t pieceSize = options.size;
    if (options.pieces) {
        std::string refusal;
        std::optional<std::int64_t> size;
        try {
            size = SizeForPieces(platform, options, refusal);
        } catch (const SourceRefused& refused) {
            return Refuse(TerminalLines(refused.what()) + " Nothing was written.");
        } catch (const RunError& error) {
            return ReportRunError(platform, error);
        }
        if (!size)
            return Refuse(refusal);
        pieceSize = *size;
        // Flushed so that the size shows before any question or progress on stderr.
        if (!options.quiet)
            std::cout << "Piece size: " << pieceSize << " bytes (" << *options.pieces << " pieces)\n"
                      << std::flush;
    }

    SplitChoices choices;
    choices.sourcePath = options.source;
    choices.pieceSize = pieceSize;
    choices.outputName = options.outputName;
    choices.dosForm = options.dosForm;
    choices.checksums = options.checksums;
    choices.recovery = options.recovery;
    choices.recoveryPercent = options.recoveryPercent;
    // Declared outside the try because the copy and the summary both use it; job below is a
    // reference into it.
    PreparedSplit prepared;
    try {
        // The callback decides about existing files while the split is being prepared, before
        // SplitFile writes a piece.
        prepared = PrepareSplit(platform, choices, [&](const ExistingOutput& existing) {
            return MayReplace(platform, existing, options.force);
        });
    } catch (const SourceRefused& refused) {
        return Refuse(TerminalLines(refused.what()) + " Nothing was written.");
    } catch (const PlanRefused& refused) {
        return Refuse(refused.sourcePath + " is " + std::to_string(refused.sourceSize) +
                      " bytes; pieces of " + std::to_string(refused.pieceSize) +
                      " bytes would not make two pieces. Nothing was written.");
    } catch (const FormRefused& refused) {
        return Refuse("--dos refused: " + refused.fault +
                      ". Leave out --dos or choose another --out. Nothing was written.");
    } catch (const ReplaceRefused& refused) {
        // Names the first file and counts the rest: with three existing files the text says the
        // first and 2 other files.
        const ExistingOutput& existing = refused.existing;
        return Refuse(existing.first +
                      (existing.count > 1 ? " and " + std::to_string(existing.count - 1) +
                                                " other files of this split already exist"
                                          : " already exists") +
                      "; give --force to replace. Nothing was written.");
    } catch (const BaseTaken& taken) {
        return Refuse(TerminalLines(taken.what()) + " Nothing was written.");
    } catch (const Refused& refused) {
        return Refuse(TerminalLines(refused.what()));
    } catch (const RunError& error) {
        return ReportRunError(platform, error);
    }
    const SplitJob& job = prepared.job;

    bool drawProgress = !options.quiet && isatty(STDERR_FILENO);
    // Progress goes to stderr, so it is still drawn when stdout is redirected; a null stream
    // stands for no drawing.
    SplitLine view(drawProgress ? stderr : nullptr);
    // Ends the progress line before a message appears, so the two do not share a line. The view is
    // captured by reference, so no message may be shown through this platform after the view is
    // gone.
    platform.terminal.beforeMessage = [&view] { view.endLine(); };

    CatchInterrupts();
    try {
        // No window to keep answering: whole pieces per kernel call, and the checks above stand.
        SplitRequest& request = prepared.request;
        request.copyCalls = CopyCalls::WholePiece;
        SplitFile(platform, view, request);
    } catch (const Cancelled&) {
        view.endLine();
        // This handler has no return of its own: it relies on endProgram not coming back, or the
        // summary below would follow a cancelled split.
        platform.process().endProgram();
    } catch (const Refused& refused) {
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
        // Read from the prepared request rather than from the options, where the number may be a
        // percentage.
        if (const std::int64_t slices = prepared.request.recovery; slices > 0)
            std::cout << "Recovery data for " << slices << (slices == 1 ? " lost piece" : " lost pieces")
                      << " written: " << recovery::IndexFileName(job.outputBase) << " and " << slices
                      << (slices == 1 ? " volume" : " volumes") << "\n";
        JoinWays ways;
        // The script is offered only if it is on disk now, so the hint does not name a file that
        // is not there.
        ways.joinScript = platform.paths().exists(JoinScriptFileName(job.outputBase));
        ways.joinCommand = FindJoinCommand(platform.paths(), platform.settings().executablePath(), std::getenv("PATH"));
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
    if (options->help || options->version) {
        std::cout << (options->help ? UsageText() : VersionLine("divaro-split"));
        // Output that cannot be delivered, for example to a full disk, shows up only at the flush
        // and makes the command fail.
        return std::cout.flush() ? ExitDone : ExitFailed;
    }
    // The last net, so that no exception leaves the command without a message and an exit status.
    // bad_alloc must stand before std::exception, its base, or it would be reported as an internal
    // error.
    try {
        return Run(*options);
    } catch (const std::bad_alloc&) {
        return ReportUnexpected(RunError(err::OutOfMemory));
    } catch (const std::exception& failure) {
        return ReportUnexpected(RunError(err::Internal, std::string("Internal error: ") + failure.what()));
    } catch (...) {
        return ReportUnexpected(RunError(err::Internal));
    }
}

}  // namespace divaro::cli
