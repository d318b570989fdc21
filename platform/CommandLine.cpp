/*
 * Builds one text from the arguments after argv[0], so a path split at single blanks comes out
 * whole.
 */
#include "CommandLine.h"

namespace divaro {

std::string JoinCommandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
        line = line.substr(1, line.size() - 2);
    return line;
}

}  // namespace divaro
