/*
 * Turns the words of the divaro-split command line into an Options value and holds the text for
 * --help. ParseOptions walks the arguments once from left to right, stores each checked value in
 * one Options object and stops at the first fault with error set. What needs the source's size, or
 * concerns --size and --pieces together, is not checked here but when the split is run. UsageText
 * takes the join files' names from JoinFileName instead of spelling them out.
 */
#include "Options.h"

#include "PieceSizeText.h"
#include "core/Messages.h"
#include "core/JoinFormats.h"
#include "core/OutputNaming.h"

namespace divaro::cli {

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error)
{
    Options options;
    bool haveSource = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is too short to count as an option and falls through to the source, where it
        // means standard input. After "--" everything falls through, so a file named --force can
        // be split.
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            std::string name = arg;
            std::optional<std::string> value;
            // Only long options are cut at "=": --size=10M becomes the name --size and the value
            // 10M, while -f=x stays whole and ends as an unknown option. The cut is at the first
            // "=", so a value may contain further ones.
            if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
            }
            // Called only by options that need a value, because it may consume the next argument
            // by moving the loop's own index. On failure it has already set error, so its callers
            // just return nullopt.
            auto takeValue = [&]() -> std::optional<std::string> {
                if (value)
                    return value;
                // The next argument is taken whatever it looks like: in "--out --dos" the output
                // name is --dos.
                if (i + 1 < args.size())
                    return args[++i];
                error = "option " + name + " needs a value";
                return std::nullopt;
            };
            if (name == "--") {
                optionsEnded = true;
            } else if (name == "--help" || name == "-h") {
                options.help = true;
            } else if (name == "--version" && !value) {
                // The !value test on switches sends a form such as --quiet=1 down to the unknown
                // option branch, which reports the argument as it was typed.
                options.version = true;
            } else if (name == "--dos" && !value) {
                options.dosForm = true;
            } else if ((name == "--force" || name == "-f") && !value) {
                options.force = true;
            } else if (name == "--quiet" && !value) {
                options.quiet = true;
            } else if (name == "--no-checksums" && !value) {
                options.checksums = false;
            } else if (name == "--recovery") {
                auto text = takeValue();
                if (!text)
                    return std::nullopt;
                std::string digits = *text;
                const bool percent = !digits.empty() && digits.back() == '%';
                if (percent)
                    digits.pop_back();
                // At most five digits are let through, so the stoi calls below can neither throw
                // nor overflow. A lone "%" leaves no digits and is refused here.
                const bool number = !digits.empty() && digits.size() <= 5 &&
                                    digits.find_first_not_of("0123456789") == std::string::npos;
                // The number is tested first, since stoi must not see anything but digits. The
                // limit of 100 holds for percentages alone: 101% is refused, 101 is taken as a
                // count of pieces.
                if (!number || (percent && std::stoi(digits) > 100)) {
                    error = "--recovery takes a number of pieces (2) or a percentage of them (10%), not \"" +
                            *text + "\"";
                    return std::nullopt;
                }
                // The number is kept as typed, with its meaning in the flag: 10% gives 10 and
                // true, 2 gives 2 and false. Both are set together, so a later --recovery fully
                // replaces an earlier one.
                options.recovery = std::stoi(digits);
                options.recoveryPercent = percent;
            } else if (name == "--pieces") {
                auto text = takeValue();
                if (!text)
                    return std::nullopt;
                // The order of these tests matters: stoll runs last, on a text already known to be
                // 1 to 18 digits, which fits 64 bits. A sign or a blank is refused as a character
                // that is no digit.
                if (text->empty() || text->size() > 18 ||
                    text->find_first_not_of("0123456789") != std::string::npos || std::stoll(*text) < 2) {
                    error = "--pieces takes a number of pieces, 2 or more, not \"" + *text + "\"";
                    return std::nullopt;
                }
                options.pieces = std::stoll(*text);
            } else if (name == "--name") {
                auto text = takeValue();
                if (!text)
                    return std::nullopt;
                // The name must stand for a file in one folder, so a slash is refused, and so are
                // the two names that mean folders themselves.
                if (text->empty() || text->find('/') != std::string::npos || *text == "." || *text == "..") {
                    error = "--name wants a file name without a folder, not \"" + *text + "\"";
                    return std::nullopt;
                }
                options.name = *text;
            } else if (name == "--size") {
                auto text = takeValue();
                if (!text)
                    return std::nullopt;
                auto size = ParsePieceSize(*text);
                if (!size) {
                    // AcceptedPieceSizes gives one form a line, so this reason runs over several
                    // lines, unlike the others here.
                    error = "--size does not take \"" + *text + "\"; it takes\n" + AcceptedPieceSizes();
                    return std::nullopt;
                }
                options.size = *size;
                // Size has a default, so its value cannot tell whether the user gave one; this
                // flag lets the split refuse --size together with --pieces even when the size
                // typed equals the default.
                options.sizeGiven = true;
            } else if (name == "--out") {
                auto text = takeValue();
                if (!text)
                    return std::nullopt;
                if (text->empty()) {
                    error = "--out wants a name";
                    return std::nullopt;
                }
                options.outputName = *text;
            } else {
                error = "unknown option " + arg;
                return std::nullopt;
            }
            continue;
        }
        // Tracked by a flag of its own rather than by an empty source, so an empty argument also
        // counts as the one FILE.
        if (haveSource) {
            error = "only one FILE can be split at a time";
            return std::nullopt;
        }
        options.source = arg;
        haveSource = true;
    }
    // Help and version need no source, but they do not cut the parsing short: a faulty option
    // before or after them is still an error.
    if (!haveSource && !options.help && !options.version) {
        error = "no FILE given";
        return std::nullopt;
    }
    return options;
}

std::string UsageText()
{
    // Arg gets the names in the order of their numbers: %1 script, %2 manifest, %3 the bare batch
    // ending, %4 the batch file for big, %5 the recovery file, %6 the bare recovery ending. A new
    // placeholder needs its name at the matching place in the list. The size list and all text
    // after it are appended outside Arg, so a placeholder there would be printed as it stands.
    return Arg("Usage: divaro-split [--size SIZE | --pieces N] [--out NAME] [--dos] [--force]\n"
           "                    [--quiet] [--no-checksums] [--recovery N|N%] [--] FILE\n"
           "       divaro-split - --out NAME [--size SIZE] [--name NAME] [--dos] [--force]\n"
           "                    [--quiet] [--no-checksums]\n"
           "       divaro-split --help | --version\n"
           "\n"
           "Splits FILE into numbered pieces and writes a batch file that joins them\n"
           "again with copy /b, a shell script that checks and joins them on Linux and\n"
           "macOS (sh %1) and their SHA-256 sums (%2, for sha256sum -c).\n"
           "With the output name NAME the pieces are NAME up to the first dot of its last\n"
           "part, then 001, 002, ..., and the batch file ends in %3\n"
           "(big.iso gives big.001, big.002, ... and %4). A NAME that is a folder or\n"
           "ends in / puts the pieces in that folder under FILE's name.\n"
           "\n"
           "Options:\n"
           "  --size SIZE   size of every piece but the last (default floppy)\n"
           "  --pieces N    N pieces of one size instead, the last shorter; the size is\n"
           "                printed. Refused when N pieces of one size cannot hold FILE\n"
           "  --out NAME    output name (default FILE itself, so the pieces go beside it)\n"
           "  --dos         write the batch file for MS-DOS (bare 8.3 names) instead of\n"
           "                Windows 95/NT (quoted names); refused when the names do not fit\n"
           "  --force       replace pieces and join files of the same names without asking\n"
           "  --quiet       no progress line and no summary\n"
           "  --no-checksums  write no %2; the script then checks sizes alone\n"
           "  --recovery N  also write recovery data (%5, BASE.vol*.%6) that\n"
           "                rebuilds any N lost or damaged pieces; N% for a percentage of\n"
           "                the pieces (default 0: none). divaro-join and par2 repair use it\n"
           "  --name NAME   with FILE -: the name the join files give the rebuilt stream\n"
           "                (default: the output name's base plus dat, backup.dat)\n"
           "  --help        this text\n"
           "  --version     the version of divaro-split\n"
           "  --            end of the options: what follows is FILE\n"
           "\n"
           "FILE - splits standard input (tar c dir | divaro-split - --out backup): each\n"
           "piece is written as its bytes arrive, and the join files once the stream has\n"
           "ended. --out is needed; a stream that fails or ends within its first piece\n"
           "leaves no join files (exit status 1).\n"
           "\n"
           "SIZE is one of\n",
               {JoinFileName("BASE.", JoinRole::Script), JoinFileName("BASE.", JoinRole::Manifest),
                JoinFileName("", JoinRole::Batch), JoinFileName("big.", JoinRole::Batch),
                JoinFileName("BASE.", JoinRole::Recovery), JoinFileName("", JoinRole::Recovery)}) +
           AcceptedPieceSizes() +
           "\n"
           "Only a regular file is split. A split that would write over FILE itself, or\n"
           "whose names the batch file or the output folder cannot hold, is refused before\n"
           "anything is written. When pieces or join files of the same names exist, the\n"
           "split asks on a terminal whether to replace them and is refused otherwise,\n"
           "unless --force is given. When a failure stops the split on a terminal, it asks\n"
           "to retry. The batch file is written only after every piece is complete.\n"
           "\n"
           "Exit status:\n"
           "  0    every piece and the batch file were written\n"
           "  1    the split failed: FILE or a piece could not be read or written, or FILE\n"
           "       changed while it was split, and Retry was not chosen; pieces written\n"
           "       before the failure are kept, and there is no batch file\n"
           "  2    refused: the command line, FILE or the output names were refused,\n"
           "       replacing existing files was declined, or another split is writing\n"
           "       the same pieces right now; nothing was written\n"
           "  130  interrupted by Ctrl-C, 143 by SIGTERM; complete pieces are kept, and\n"
           "       there is no batch file\n";
}

}  // namespace divaro::cli
