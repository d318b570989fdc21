#pragma once
// divaro-join: checks and joins the pieces of a split from the terminal.

#include <optional>
#include <string>
#include <vector>

namespace divaro::cli {

struct JoinOptions {
    std::string input;  // a piece, the manifest, the batch file or the join script
    std::optional<std::string> out;
    std::optional<std::string> fromDrive;  // the pieces are on disks put into this drive one by one
    bool force = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// Reads the arguments after the program's name; nullopt with a one-line reason in error.
std::optional<JoinOptions> ParseJoinOptions(const std::vector<std::string>& args, std::string& error);
std::string JoinUsageText();

// Runs the command; returns its exit status (0 joined and verified, 1 failed, 2 refused).
int RunJoinCommand(const std::vector<std::string>& args);

}  // namespace divaro::cli
