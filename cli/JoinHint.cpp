/*
 * Builds the closing lines that tell the user how to rejoin the pieces, and looks for a runnable
 * divaro-join to name in them. What FindJoinCommand returns is meant for JoinWays; JoinHint then
 * passes the names for this machine's shell through PathWord and ShellWord, while the Windows line
 * stays plain text.
 */
#include "JoinHint.h"

#include "core/OutputNaming.h"
#include "platform/Paths.h"

namespace divaro::cli {

namespace {

// A path as a command's argument: one that begins with "-" is not taken for an option.
std::string PathWord(const std::string& path)
{
    return ShellWord(path.starts_with('-') ? "./" + path : path);
}

}  // namespace

std::string ShellWord(std::string_view text)
{
    if (!text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                "0123456789_./+-,:@%") == std::string_view::npos)
        return std::string(text);
    // Nothing can be escaped inside single quotes, so a quote in the text closes the word, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'. Empty text comes here too and
    // gives '', which keeps it a word of its own.
    std::string word = "'";
    for (char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

std::string JoinHint(const std::string& outputBase, const JoinWays& ways)
{
    std::string text;
    std::string lead = "Join them here with:   ";
    auto way = [&](const std::string& command) {
        text += lead + command + "\n";
        // Only the first way printed carries the full lead; a second one lines up under it as an
        // alternative.
        lead = "                   or: ";
    };
    if (ways.joinScript)
        way("sh " + PathWord(JoinScriptFileName(outputBase)));
    if (ways.joinCommand)
        way(ShellWord(*ways.joinCommand) + " " + PathWord(PieceFileName(outputBase, 1)));
    text += "On Windows or MS-DOS:  " + NamePart(BatchFileName(outputBase)) + ", run in the pieces' folder\n";
    return text;
}

std::optional<std::string> FindJoinCommand(Paths& paths, const std::string& programPath, const char* searchPath)
{
    const std::string name = "divaro-join";
    std::string_view path = searchPath ? searchPath : "";
    while (!path.empty()) {
        const auto colon = path.find(':');
        const std::string folder(path.substr(0, colon));
        if (!folder.empty() && paths.runnable(folder + (folder.ends_with('/') ? "" : "/") + name))
            return name;
        path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
    }
    if (programPath.empty())
        return std::nullopt;
    const std::string beside = programPath.substr(0, programPath.find_last_of('/') + 1) + name;
    if (paths.runnable(beside))
        return beside;
    return std::nullopt;
}

}  // namespace divaro::cli
