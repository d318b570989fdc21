/*
 * Sorts the program's words into its own options, words for Qt and words of a file name, and later
 * puts the name together again. The order matters: ReadArguments runs before QApplication exists,
 * and SeveralFiles and FileArgument run after it, on the count and array from which Qt has taken
 * its own options. SeveralFiles asks FileArgument for the joined name first, so one name with
 * blanks wins over a list of files. The remaining functions build the texts that are printed or
 * shown.
 */
#include "Arguments.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/JoinFormats.h"
#include "core/OutputNaming.h"
#include "core/PiecePlan.h"
#include "platform/CommandLine.h"
#include "platform/Paths.h"
#include "platform/ProgramVersion.h"

// For "divaro --join a -- --help b" this gives join set, forQt holding "divaro", "a" and the
// closing null, and file holding "--help" and "b". forQt keeps argv's own pointers, so argv must
// outlive the result.
Arguments ReadArguments(int argc, char** argv)
{
    Arguments arguments;
    int i = 0;
    for (; i < argc; ++i) {
        const char* word = argv[i];
        if (i > 0 && std::strcmp(word, "--") == 0)
            break;
        // Word 0 is the program's name and is not tested as an option. The first --help or
        // --version decides; later options are then no longer looked at.
        if (i > 0 && arguments.asked == Asked::Run) {
            if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0)
                arguments.asked = Asked::Help;
            else if (std::strcmp(word, "--version") == 0)
                arguments.asked = Asked::Version;
            else if (std::strcmp(word, "--join") == 0) {
                arguments.join = true;
                // Skips the push below, so --join neither reaches Qt nor becomes part of the file
                // name.
                continue;
            }
        }
        arguments.forQt.push_back(argv[i]);
    }
    // Steps over the "--" itself. Without one, i already equals argc and the loop does not run.
    for (++i; i < argc; ++i)
        arguments.file.emplace_back(argv[i]);
    // The null is counted in forQt.size(), which is why main passes Qt one less.
    arguments.forQt.push_back(nullptr);  // argv ends with a null, as main's does
    return arguments;
}

std::string FileArgument(int qtArgc, char** qtArgv, const std::vector<std::string>& file)
{
    std::vector<char*> words(qtArgv, qtArgv + qtArgc);
    // JoinCommandLine takes non-const char pointers, so the words are copied first. The copies
    // must not grow or go away before the call below, since words points into them.
    std::vector<std::string> copies(file);
    for (std::string& word : copies)
        words.push_back(word.data());
    return divaro::JoinCommandLine(int(words.size()), words.data());
}

std::vector<std::string> SeveralFiles(divaro::Paths& paths, int qtArgc, char** qtArgv,
                                      const std::vector<std::string>& file)
{
    // Leaves out the program's name; with qtArgc 0 the min keeps the range empty instead of
    // starting past its end.
    std::vector<std::string> words(qtArgv + std::min(qtArgc, 1), qtArgv + qtArgc);
    words.insert(words.end(), file.begin(), file.end());
    const auto isFile = [&paths](const std::string& name) {
        if (name.empty())
            return false;
        const divaro::FileKind kind = paths.fileKind(name);
        return kind != divaro::FileKind::Missing && kind != divaro::FileKind::Folder;
    };
    // If "my" and "file.txt" were given and "my file.txt" exists, that one file is meant, even
    // when both words name files too.
    if (words.size() < 2 || isFile(FileArgument(qtArgc, qtArgv, file)))
        return {};
    for (const std::string& word : words)
        if (!isFile(word))
            return {};
    return words;
}

std::string SeveralFilesText(const std::vector<std::string>& files)
{
    // files must not be empty, because front() needs an element.
    return "Divaro splits one file at a time. " + std::to_string(files.size()) +
           " files were given; it goes on with the first:\r\r" + files.front();
}

std::string HelpText()
{
    // Takes the example names from the code that names the join files, so the help follows when
    // the naming changes.
    const auto Named = [](divaro::JoinRole role) { return divaro::JoinFileName("NAME.", role); };
    return "Usage: divaro [--] [FILE]\n"
           "       divaro --join [--] [FILE]\n"
           "       divaro --help | --version\n"
           "\n"
           "The wizard that splits a file into numbered pieces: a 3\u00bd-inch floppy's\n" +
           std::to_string(divaro::FloppySize) +
           " bytes, any size you type, or the free space of blank disks, with a\n"
           "batch file that joins them again with copy /b.\n"
           "\n"
           "Without FILE the wizard starts at its welcome page. With FILE it asks how to\n"
           "split that file: into floppy-sized pieces beside it, directly to disks in a\n"
           "drive, or through the wizard from the piece-size page. Everything after the\n"
           "options is taken as one file name, blanks included, unless each word names\n"
           "an existing file, as a file manager passes several: then it goes on with the\n"
           "first and says so.\n"
           "\n"
           "A piece (NAME.001) beside the join files of its split, the checksum file\n"
           "(" + Named(divaro::JoinRole::Manifest) + "), the join script (" + Named(divaro::JoinRole::Script) +
           ") or a batch file (" + Named(divaro::JoinRole::Batch) + ") whose\n"
           "copy lines name pieces beside it opens the join window instead: the pieces\n"
           "are checked, from several disks if need be, and joined into the file they\n"
           "were split from.\n"
           "\n"
           "Options:\n"
           "  --join       the join window for FILE, whatever it is, or for a file picked\n"
           "  -h, --help   this text\n"
           "  --version    the version\n"
           "  --           end of the options: what follows is FILE, even when it is\n"
           "               named like an option\n"
           "Qt's own options (-platform, -style, ...) may come before \"--\".\n"
           "\n"
           "The terminal commands divaro-split and divaro-join split and join without a\n"
           "window.\n";
}

std::string VersionText() { return divaro::VersionLine("divaro"); }
