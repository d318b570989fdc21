#pragma once
// The program's own arguments, read before any window: --help and --version
// answer and end; --join opens the join window; "--" ends the options, so what follows is the file even when
// it is named like an option. Everything else is left to Qt and then to the
// wizard, which takes what remains as one file name.

#include <string>
#include <vector>

namespace divaro {
class Paths;
}

enum class Asked { Run, Help, Version };

struct Arguments {
    Asked asked = Asked::Run;
    bool join = false;              // --join: the join window, for FILE or a file picked
    std::vector<char*> forQt;       // argv for QApplication: the name and what came before "--"
    std::vector<std::string> file;  // what came after "--", word by word
};

Arguments ReadArguments(int argc, char** argv);

// The file named on the command line: what Qt left of its part, then the words
// after "--", joined by single blanks.
std::string FileArgument(int qtArgc, char** qtArgv, const std::vector<std::string>& file);

// The files a file manager passes for several selected ones (Exec=divaro %F):
// the words after the program's name when there are two or more, each names an
// existing file and, joined by blanks, they name none. Empty otherwise.
std::vector<std::string> SeveralFiles(divaro::Paths& paths, int qtArgc, char** qtArgv,
                                      const std::vector<std::string>& file);

// The message for several files: the wizard goes on with the first.
std::string SeveralFilesText(const std::vector<std::string>& files);

std::string HelpText();
std::string VersionText();
