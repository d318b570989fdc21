/*
 * Splits standard input into pieces while it arrives, so its length is unknown until the end.
 * Options that need that length are refused first; then the names are settled, the output base is
 * locked and existing files are checked, and only after that does SplitStream start. Once the
 * split runs, the failures caught here return ExitFailed, while most earlier ones return
 * ExitRefused. The platform and the progress line are tied together by a hook, because both print
 * to stderr.
 */
#include "StreamCommand.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "ExitStatus.h"
#include "Interrupt.h"
#include "JoinHint.h"
#include "TerminalPlatform.h"
#include "TerminalView.h"
#include "core/OutputLock.h"
#include "core/OutputNaming.h"
#include "core/Refused.h"
#include "core/RemovableOutput.h"
#include "core/SafetyChecks.h"
#include "core/StreamSplit.h"
#include "platform/RunError.h"

namespace divaro::cli {

namespace {

// For a request turned down before the split starts.
int Refuse(const std::string& reason)
{
    std::cerr << "divaro-split: " << reason << "\n";
    return ExitRefused;
}

// Prints like Refuse but returns ExitFailed, for file errors in the checks and for what goes wrong
// once the split has begun.
int Fail(const std::string& reason)
{
    std::cerr << "divaro-split: " << reason << "\n";
    return ExitFailed;
}

class StreamLine : public TerminalView {
public:
    using TerminalView::TerminalView;
    void setProgress(const SplitProgress& progress) override { FollowProgress(progress); }
};

// Standard input carries the stream, so no question can be answered on it: --force or nothing.
bool MayReplace(const ExistingOutput& existing, bool force) { return existing.count == 0 || force; }

}  // namespace

int RunStreamSplit(const Options& options)
{
    // Must stay ahead of the code below, which dereferences outputName without testing it again.
    if (!options.outputName)
        return Refuse("--out is needed when splitting standard input: it names the pieces");
    if (options.pieces)
        return Refuse("--pieces needs the length of FILE, and standard input's is known only at its end; "
                      "give --size instead");
    if (options.recovery > 0)
        return Refuse("--recovery needs the number of pieces before the first, and standard input's is "
                      "known only at its end");

    TerminalPlatform platform(StreamName);
    std::string base;
    try {
        base = OutputBaseFor(platform, *options.outputName, options.name.value_or(""));
    } catch (const RunError& error) {
        // No lock is taken and no file touched yet, so a bad output name counts as a refusal, not
        // a failure.
        return Refuse(errorText(error, true));
    }
    // The base keeps its final dot, so a name part of "." means that only a folder was given.
    if (NamePart(base) == "." || NamePart(base).empty())
        return Refuse("--out " + *options.outputName +
                      " names a folder; give the pieces a name there (--out FOLDER/NAME) or --name");
    // The dot is already in the base: with "backup." the joined file is called "backup.dat" unless
    // --name says otherwise.
    const std::string sourceName = options.name.value_or(NamePart(base) + "dat");
    const std::string sourcePath = StreamSourcePath(base, sourceName);
    if (options.dosForm) {
        if (const std::string fault = DosNameFault(base, sourcePath); !fault.empty())
            return Refuse("--dos refused: " + fault +
                          ". Leave out --dos or choose another --out. Nothing was written.");
    }

    try {
        // The lock comes before the look at existing files, so that the answer still holds for
        // runs that respect the lock when the pieces are written.
        LockOutputBase(platform, base);
        // The names of the first piece and of the join files; later pieces are checked as they are made.
        const ExistingOutput existing =
            CheckSplitIsSafe(platform, sourcePath, base, 1, options.dosForm, options.checksums);
        if (!MayReplace(existing, options.force))
            return Refuse(existing.first +
                          (existing.count > 1 ? " and other files of this split already exist"
                                              : " already exists") +
                          "; give --force to replace. Nothing was written.");
        ProbeOutputFolder(platform, base);
    } catch (const Refused& refused) {
        return Refuse(TerminalLines(refused.what()));
    } catch (const RunError& error) {
        return Fail(errorText(error, true) + "\nNothing was written.");
    }

    // With stderr sent to a file or pipe the view gets a null stream and draws nothing, which
    // keeps carriage returns out of logs.
    const bool drawProgress = !options.quiet && isatty(STDERR_FILENO);
    StreamLine view(drawProgress ? stderr : nullptr);
    // The hook refers to the local view, so the platform must not show a message after view is
    // gone.
    platform.terminal.beforeMessage = [&view] { view.endLine(); };

    StreamRequest request;
    request.outputBase = base;
    request.sourceName = sourceName;
    request.pieceSize = options.size;
    request.dosForm = options.dosForm;
    request.checksums = options.checksums;
    // Called after the last refusal and before the first piece.
    CatchInterrupts();
    StreamSplitDone done;
    try {
        request.flush = OnRemovableDrive(platform, base);
        done = SplitStream(platform, view, request);
    } catch (const StreamTooShort& shortStream) {
        // Each handler ends the progress line first, or the error would continue on it; with no
        // line drawn this does nothing.
        view.endLine();
        return Fail(shortStream.what());
    } catch (const RunError& error) {
        view.endLine();
        return Fail(errorText(error, true) +
                    "\nThe complete pieces written so far are kept, and there are no join files.");
    } catch (const Refused& refused) {  // a piece changed by another program, too
        view.endLine();
        return Fail(TerminalLines(refused.what()) + "\nThere are no join files.");
    }
    view.endLine();

    // The summary goes to stdout, apart from progress and errors on stderr; --quiet drops it but
    // leaves the exit status.
    if (!options.quiet) {
        std::cout << done.pieceCount << " pieces written: " << PieceFileName(base, 1) << " to "
                  << PieceFileName(base, done.pieceCount) << ", " << done.bytes
                  << " bytes from standard input, joined again as " << sourceName << "\n";
        JoinWays ways;
        // The hint rests on what is found now: whether the join script exists on disk and whether
        // a join command can be located.
        ways.joinScript = platform.paths().exists(JoinScriptFileName(base));
        ways.joinCommand = FindJoinCommand(platform.paths(), platform.settings().executablePath(), std::getenv("PATH"));
        std::cout << JoinHint(base, ways);
    }
    return ExitDone;
}

}  // namespace divaro::cli
