#pragma once
// A small model of how cmd.exe and COMMAND.COM read a batch file: line limits,
// percent expansion, ^ escapes and quotes, command separators and redirection,
// and the arguments of copy /b. Enough to tell whether a batch file runs as the
// plain copy it is meant to be, and to run that copy on real files.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace cmdmodel {

enum class Shell { Cmd, CommandCom };

struct Copy {
    std::vector<std::string> sources;  // code page 850 bytes, as the shell passes them
    std::string target;                // empty: the first source
};

struct Parsed {
    std::vector<std::string> echoed;  // the lines Echo prints (Echo off and Echo. included)
    std::vector<Copy> copies;
    std::vector<std::string> others;  // every other command run
    std::vector<std::string> faults;  // cut lines, redirections, pipes, stray arguments
};

Parsed Parse(const std::string& batch, Shell shell, const std::map<std::string, std::string>& environment);

// Runs the copies in folder, names read in code page 850. Returns the faults met
// (a missing source, a target that is also a later source, a wildcard).
std::vector<std::string> Execute(const std::vector<Copy>& copies, const std::filesystem::path& folder);

// Code page 850 bytes to UTF-8.
std::string FromCodePage850(const std::string& bytes);

}  // namespace cmdmodel
