/*
 * Runs the join command from its arguments to its exit status. RunJoinCommand parses the
 * arguments, builds the terminal platform and hands both to Run, which finds the set of pieces,
 * works out the target path, has the target checked and then joins. The pieces either lie together
 * in a folder, where they are repaired and checked before the join, or come from disks put into
 * one drive in turn. Run returns a status for a finished join; refusals, cancels and failures
 * travel as exceptions to RunJoinCommand, which words them and picks the status. The progress line
 * has to be ended before other text is printed, so Run ends it on success and on failure alike.
 */
#include "JoinCommand.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

#include "ExitStatus.h"
#include "core/DiskPieces.h"
#include "core/JoinNames.h"
#include "core/Messages.h"
#include "core/JoinFormats.h"
#include "core/OutputNaming.h"
#include "PendingFile.h"
#include "TerminalPlatform.h"
#include "TerminalView.h"
#include "core/JoinEngine.h"
#include "core/JoinNames.h"
#include "core/Messages.h"
#include "platform/ProgramVersion.h"

namespace divaro::cli {

// Reads the arguments left to right and stops at the first wrong one, returning nullopt with the
// reason in error. The reason has no program name or full stop, since RunJoinCommand adds the
// rest. A repeated option overwrites its earlier value, while a second input is an error.
std::optional<JoinOptions> ParseJoinOptions(const std::vector<std::string>& args, std::string& error)
{
    JoinOptions options;
    bool haveInput = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The value of an option that takes one: after its "=", else the next argument.
        const auto value = [&](const std::string& name) -> std::optional<std::string> {
            // For "--out=x" the name has 5 characters, so substr(6) gives "x". "--out=" gives an
            // empty string, which the callers reject.
            if (arg.starts_with(name + "="))
                return arg.substr(name.size() + 1);
            // Advancing i keeps the loop from reading the value again as an input. The next
            // argument is taken whatever it looks like, so "--out --force" names a file "--force".
            if (i + 1 < args.size())
                return args[++i];
            error = "option " + arg + " needs a value";
            return std::nullopt;
        };
        // A lone "-" fails the size test and counts as an input name. After "--", names that begin
        // with a dash do too.
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                optionsEnded = true;
            } else if (arg == "--help" || arg == "-h") {
                options.help = true;
            } else if (arg == "--version") {
                options.version = true;
            } else if (arg == "--force" || arg == "-f") {
                options.force = true;
            } else if (arg == "--quiet" || arg == "-q") {
                options.quiet = true;
            } else if (arg == "--from-drive" || arg.starts_with("--from-drive=")) {
                options.fromDrive = value("--from-drive");
                if (!options.fromDrive)
                    return std::nullopt;
                if (options.fromDrive->empty()) {
                    error = "--from-drive wants a drive (its device, or its mount point)";
                    return std::nullopt;
                }
            } else if (arg == "--out" || arg == "-o" || arg.starts_with("--out=")) {
                options.out = value("--out");
                if (!options.out)
                    return std::nullopt;
                if (options.out->empty()) {
                    error = "--out wants a file name";
                    return std::nullopt;
                }
            } else {
                error = "unknown option " + arg;
                return std::nullopt;
            }
            continue;
        }
        // The flag is tested rather than the text, so an empty argument still counts as the one
        // input.
        if (haveInput) {
            error = "one piece, checksum file or batch file at a time (also \"" + arg + "\")";
            return std::nullopt;
        }
        options.input = arg;
        haveInput = true;
    }
    // With --from-drive the input may be left out, because FindOnDrive then looks for a file of
    // the set itself.
    if (!haveInput && !options.help && !options.version && !options.fromDrive) {
        error = "name a piece (NAME.001), the checksum file (" + JoinFileName("NAME.", JoinRole::Manifest) +
                ") or the batch file (" + JoinFileName("NAME.", JoinRole::Batch) + ")";
        return std::nullopt;
    }
    return options;
}

// The file names are filled in through JoinFileName, the function the disk search also uses, so
// the help shows the same endings the search looks for.
std::string JoinUsageText()
{
    return Arg("Usage: divaro-join PIECE-OR-MANIFEST [--out FILE] [--force] [--quiet]\n"
           "       divaro-join --from-drive DRIVE [FILE] [--out FILE] [--force] [--quiet]\n"
           "       divaro-join --help | --version\n"
           "Checks the pieces of a split and joins them into the file they were split from.\n"
           "\n"
           "PIECE-OR-MANIFEST  any file of the set: a piece (NAME.001), the checksum file\n"
           "                   (%1), the batch file (%2) or the script (%3).\n"
           "                   The set is read from the checksum file, else from the batch\n"
           "                   file, else the pieces are taken by their numbers.\n"
           "  -o, --out FILE   write the joined file here (default: the name the split\n"
           "                   recorded, in the pieces' folder)\n"
           "  --from-drive DRIVE  the pieces are on several disks that go into DRIVE (its\n"
           "                   device, /dev/sdb, or the mount point of its disk) one at a\n"
           "                   time: each is asked for on the terminal when it is needed,\n"
           "                   the disk with the join files first. FILE is a file of the\n"
           "                   set on the disk in the drive (default: its checksum file,\n"
           "                   else its join script, else its first piece); the joined\n"
           "                   file goes into the current folder unless --out says where\n"
           "  -f, --force      replace an existing file of that name\n"
           "  -q, --quiet      no progress line and no report\n"
           "  -h, --help       this text\n"
           "      --version    the version of divaro-join\n"
           "\n"
           "Every piece's size is checked, and its SHA-256 against the checksum file when\n"
           "there is one. The joined file is written under a temporary name and renamed\n"
           "into place only when every piece matched. Every name read from the set's files\n"
           "must be a plain name in the pieces' folder, and no piece may be a symbolic link.\n"
           "\n"
           "Exit status: 0 joined and verified against the checksum file; 3 joined, but\n"
           "checked by size only (there is no checksum file; the last line says so);\n"
           "1 failed (a piece missing, short or damaged, a numbered file that is no piece\n"
           "of the set, a join file cut off or unreadable, or a read or write failure; no\n"
           "joined file is left); 2 refused, nothing written (a wrong command line, no set\n"
           "found, a name outside the pieces' folder, a symbolic-link piece, or the target\n"
           "exists without --force).\n",
               {JoinFileName("NAME.", JoinRole::Manifest), JoinFileName("NAME.", JoinRole::Batch),
                JoinFileName("NAME.", JoinRole::Script)});
}

namespace {

// The join's view on a terminal: the split's progress line, Retry asked where
// someone is at the terminal, the temporary file removed by a signal.
class JoinTerminalView : public JoinView {
public:
    // Keeps a reference, so the TerminalView must outlive this view; Run declares it first for
    // that reason.
    explicit JoinTerminalView(TerminalView& line) : line_(line) {}
    void setStatus(const std::string& text) override { line_.setStatus(text); }
    void setBar(Bar bar, std::int64_t value, std::int64_t maximum) override { line_.setBar(bar, value, maximum); }
    // Both streams must be terminals: with either one redirected, the question could go unseen or
    // unanswered.
    bool asksRetry() override { return isatty(STDIN_FILENO) && isatty(STDERR_FILENO); }
    void temporaryFile(const std::string& path) override { RemoveOnSignal(path); }

private:
    TerminalView& line_;
};

// The set on the disk in the drive, from the file named there or the first join file found.
PieceSet FindOnDrive(Platform& platform, DiskPieces& disks, const std::string& input)
{
    // A disk that is already mounted is used where it is; mounting is tried when there is no mount
    // point yet.
    std::string root = platform.disks().drive(disks.driveText()).mountPoint;
    if (root.empty())
        root = platform.disks().mountDisk(disks.driveText());
    // Repeats until a disk is mounted or the user gives up. After an Ok the mount point is read
    // again before mounting, since something else may have mounted the new disk meanwhile.
    while (root.empty()) {
        if (platform.dialogs().messageBox(
                Arg(Tr("JoinCommand", "Please insert a disk of the set in drive %1"), {disks.driveName(platform)}),
                Buttons::OkCancel, Icon::Exclamation) != Answer::Ok)
            throw Cancelled();
        root = platform.disks().drive(disks.driveText()).mountPoint;
        if (root.empty())
            root = platform.disks().mountDisk(disks.driveText());
    }
    // The loop above guarantees that root is not empty, so back() is valid here.
    if (root.back() != '/')
        root += '/';
    // A relative name is taken from the disk and not from the current folder: with root
    // "/media/d/", "NAME.001" becomes "/media/d/NAME.001".
    if (!input.empty())
        return disks.find(platform, input.front() == '/' ? input : root + input);
    std::vector<std::string> names = platform.folders().folderNames(root);
    // Sorting makes the choice independent of the order the folder is listed in. The kind of file
    // still comes first: the checksum file of set "b" wins over the join script of set "a". The
    // size test below skips a file whose whole name is just the ending.
    std::sort(names.begin(), names.end());
    // The checksum file, else the join script, else the first piece.
    for (const std::string& tail :
         {JoinFileName(".", JoinRole::Manifest), JoinFileName(".", JoinRole::Script), PieceFileName(".", 1)})
        for (const std::string& name : names)
            if (name.size() > tail.size() && name.ends_with(tail))
                return disks.find(platform, root + name);
    throw Refused("the disk in " + ShownName(disks.driveName(platform)) +
                      " holds no file of a split; name one after the drive");
}

// Returns ExitDone or ExitBySizeOnly for a finished join and throws for other outcomes.
int Run(TerminalPlatform& platform, const JoinOptions& options)
{
    const bool drawProgress = !options.quiet && isatty(STDERR_FILENO);
    TerminalView line(drawProgress ? stderr : nullptr);
    JoinTerminalView view(line);
    // The hook refers to the local line but is stored in the platform, which outlives this
    // function. RunJoinCommand therefore clears it before it shows a message of its own.
    platform.terminal.beforeMessage = [&line] { line.endLine(); };
    JoinEngine engine(platform, view);
    try {
        // Whether this holds a value selects between the two ways of joining. It must live until
        // joinInTurn returns, because the locate callback refers to it.
        std::optional<DiskPieces> disks;
        if (options.fromDrive)
            disks.emplace(*options.fromDrive);
        PieceSet set = disks ? FindOnDrive(platform, *disks, options.input) : engine.find(options.input);
        if (!options.out && set.target.empty())
            throw Refused("nothing here names the joined file; give it with --out FILE");
        JoinRequest request;
        // A path from --out is used as given. Otherwise a set from a drive gets its bare target
        // name, which lands in the current folder, and a set in a folder gets that folder put in
        // front.
        request.targetPath = options.out.value_or(disks ? set.target : set.folder + set.target);
        request.replace = options.force;
        JoinResult result;
        // Stays empty for a join from a drive, so the report below then has nothing to say about
        // recovery.
        recovery::SetRepair repaired;
        if (disks) {
            // Comes before the join, so that a target that is refused is found out before the user
            // has to change disks.
            engine.checkTarget(set, request);
            request.locate = [&](std::size_t i) { return disks->locate(platform, set, i); };
            result = engine.joinInTurn(set, request);
        } else {
            // Must come before the repair, which can add rebuilt pieces to the folder: a refusal
            // is reported with "Nothing was written".
            engine.checkTarget(set, request);
            repaired = engine.repair(set);
            // A piece rebuilt past the last one found (lost with the join files) counts now.
            if (!repaired.rebuilt.empty())
                set = engine.find(options.input);
            // The check runs on the set as it is after the repair, and its result goes into the
            // join. The target path remains the one worked out from the first find.
            result = engine.join(set, engine.check(set), request);
        }
        line.endLine();
        if (!options.quiet) {
            // This warning goes to stderr and the report to stdout, so a redirected report holds
            // just the results.
            if (repaired.damagedPackets > 0)
                std::cerr << "divaro-join: parts of the recovery files are damaged and were ignored\n";
            for (const std::string& name : repaired.rebuilt)
                std::cout << "Rebuilt " << ShownName(name) << " from the recovery data\n";
            std::cout << set.pieces.size() << " pieces "
                      << (result.verified ? "checked against " + ShownName(set.manifest) : "checked by size")
                      << ", " << result.bytes << " bytes\n"
                      << "Finished writing " << ShownName(request.targetPath) << "\n";
            if (!result.verified)
                std::cout << "Checked by size only (no checksum file).\n";
        }
        // With --quiet the status is the one sign left that the joined file was checked by size
        // and not by digest.
        return result.verified ? ExitDone : ExitBySizeOnly;
    } catch (...) {
        line.endLine();
        // A bare throw keeps the exception's own type, by which RunJoinCommand chooses the wording
        // and the status.
        throw;
    }
}

}  // namespace

// Turns the outcome into words on the terminal and an exit status. The handler for std::exception
// stands last, so that it takes what the more specific ones before it did not.
int RunJoinCommand(const std::vector<std::string>& args)
{
    std::string error;
    const auto options = ParseJoinOptions(args, error);
    if (!options) {
        std::cerr << "divaro-join: " << error << "\nTry 'divaro-join --help'.\n";
        return ExitRefused;
    }
    if (options->help || options->version) {
        std::cout << (options->help ? JoinUsageText() : VersionLine("divaro-join"));
        // The flush brings out a failed write, such as to a full disk, while the status can still
        // report it.
        return std::cout.flush() ? ExitDone : ExitFailed;
    }
    TerminalPlatform platform(options->input);
    try {
        return Run(platform, *options);
    } catch (const Refused& refused) {
        // The full stop is added here, so the texts thrown as Refused end without one.
        std::cerr << "divaro-join: " << refused.what() << ". Nothing was written.\n";
        return ExitRefused;
    } catch (const Cancelled&) {
        std::cerr << "divaro-join: cancelled. No joined file was written.\n";
        return ExitFailed;
    } catch (const RunError& error) {
        // Worded as the split words a failure: the number, the description, the
        // path, which a set's files may make long or fill with control characters.
        RunError shown = error;
        // The change is made on a copy because the caught error is const.
        shown.at(ShownName(error.path()));
        // Run has been left by now and the line its hook refers to is gone, so the hook must be
        // cleared before the message is shown.
        platform.terminal.beforeMessage = nullptr;
        platform.dialogs().messageBox(errorText(shown, true) + "\rNo joined file was written.", Buttons::Ok,
                                      Icon::Exclamation);
        return ExitFailed;
    } catch (const std::exception& failure) {
        std::cerr << "divaro-join: " << failure.what() << ". No joined file was written.\n";
        return ExitFailed;
    }
}

}  // namespace divaro::cli
