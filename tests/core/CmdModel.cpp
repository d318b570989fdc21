/*
 * Models how cmd.exe and COMMAND.COM read a batch file, closely enough to test the files made for
 * joining pieces. Parse takes the text line by line, drops lines that are too long, expands
 * percent signs, splits the rest into commands and sorts these into echoed text, copies and
 * others. What a real interpreter would cut, pipe or redirect is noted as a fault and does not
 * stop the parse. Execute then carries out the parsed copies on real files in a folder, turning
 * names from code page 850 into UTF-8. Both steps report problems as text, so a test can expect an
 * empty list.
 */
#include "CmdModel.h"

#include <iconv.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace cmdmodel {

namespace {

// A line ends at the line feed, and one carriage return before it is dropped. Text after the last
// break counts as a line, which matters because PAUSE has none after it; a break at the very end
// adds no empty line.
std::vector<std::string> Lines(const std::string& batch)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : batch) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// %% -> %, %name% -> its value (empty when undefined), %0..%9 -> empty, a lone % dropped.
std::string ExpandPercent(const std::string& line, const std::map<std::string, std::string>& environment)
{
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '%') {
            out.push_back(line[i]);
            continue;
        }
        // The doubled sign is tested first, or the second one would be taken as the start of a
        // variable name. 100%% sure becomes 100% sure, and the sign put out is not looked at
        // again.
        if (i + 1 < line.size() && line[i + 1] == '%') {
            out.push_back('%');
            ++i;
        } else if (i + 1 < line.size() &&
                   ((line[i + 1] >= '0' && line[i + 1] <= '9') || line[i + 1] == '*')) {
            ++i;
        } else if (const auto close = line.find('%', i + 1); close != std::string::npos) {
            std::string name = line.substr(i + 1, close - i - 1);
            // Names are looked up in capitals, so the keys of the environment have to be in
            // capitals too.
            std::transform(name.begin(), name.end(), name.begin(), ::toupper);
            if (const auto found = environment.find(name); found != environment.end())
                out += found->second;
            // Leaves i on the closing sign, and the loop's own step then passes it.
            i = close;
        }
    }
    return out;
}

// Splits a line into commands at & outside quotes, removing ^ escapes (cmd).
std::vector<std::string> CmdCommands(const std::string& line, std::vector<std::string>& faults)
{
    // Starts with one empty command, so back() is valid from the first character on. Two
    // separators in a row leave an empty command, which RunCommand skips.
    std::vector<std::string> commands(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            commands.back().push_back(c);
            // Within quotes neither & nor ^ has a meaning. The closing quote is kept like the
            // opening one, because CopyTokens needs both to hold a name with blanks together.
            quoted = c != '"';
        } else if (c == '"') {
            commands.back().push_back(c);
            quoted = true;
        } else if (c == '^') {
            // The caret goes and the next character is taken as plain text, so ^& yields & without
            // starting a command. A caret at the end of the line has nothing to protect and
            // disappears.
            if (++i < line.size())
                commands.back().push_back(line[i]);
        } else if (c == '&') {
            // && counts as one separator. Whether the command before it succeeded is not modelled.
            if (i + 1 < line.size() && line[i + 1] == '&')
                ++i;
            commands.emplace_back();
        } else if (c == '|') {
            faults.push_back("pipe in: " + line);
            commands.emplace_back();
        } else if (c == '<' || c == '>') {
            // Only the sign is left out; the text after it stays in the same command.
            faults.push_back("redirection in: " + line);
        } else {
            commands.back().push_back(c);
        }
    }
    return commands;
}

// COMMAND.COM knows no & and no quoting; | < > act wherever they stand.
std::vector<std::string> DosCommands(const std::string& line, std::vector<std::string>& faults)
{
    // One fault for the line is enough, and the line is still passed on whole so that its command
    // gets parsed.
    for (char c : line) {
        if (c == '|' || c == '<' || c == '>') {
            faults.push_back("redirection or pipe in: " + line);
            break;
        }
    }
    return {line};
}

struct Token {
    std::string text;
    // Set when a plus stood between this token and the one before, which makes it a further source
    // and not the target.
    bool afterPlus = false;
    // Tells a quoted "/b", which is a file name, from the bare switch.
    bool quotedAny = false;
};

std::vector<Token> CopyTokens(const std::string& arguments, Shell shell)
{
    // COMMAND.COM also breaks arguments at comma, semicolon and equals sign, so a bare name
    // holding one of them falls apart.
    const std::string separators = shell == Shell::Cmd ? " \t" : " \t,;=";
    std::vector<Token> tokens;
    Token current;
    bool inToken = false;
    bool plusPending = false;
    bool quoted = false;
    // The pending plus is used up only when a token really ends. In a + b the blank after the plus
    // finds no token open, so the mark survives until b is complete.
    const auto finish = [&] {
        if (inToken) {
            current.afterPlus = plusPending;
            plusPending = false;
            tokens.push_back(current);
        }
        current = Token();
        inToken = false;
    };
    for (char c : arguments) {
        if (shell == Shell::Cmd && c == '"') {
            quoted = !quoted;
            // An opening quote starts a token even if no character follows, so "" counts as an
            // empty argument and does not vanish.
            inToken = true;
            current.quotedAny = true;
        } else if (!quoted && separators.find(c) != std::string::npos) {
            finish();
        } else if (!quoted && c == '+') {
            finish();
            plusPending = true;
        } else {
            current.text.push_back(c);
            inToken = true;
        }
    }
    finish();
    return tokens;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

void RunCommand(const std::string& raw, Shell shell, Parsed& parsed)
{
    std::string command = raw;
    // Takes off leading blanks and the @ that hides a command. If nothing else is there, the whole
    // text is erased and the command is skipped below.
    command.erase(0, command.find_first_not_of(" \t@"));
    while (!command.empty() && (command.back() == ' ' || command.back() == '\t'))
        command.pop_back();
    if (command.empty())
        return;
    // A dot or slash ends the verb as well, so Echo. and copy/b are recognised without a blank.
    const auto verbEnd = command.find_first_of(" \t./");
    const std::string verb = Lower(command.substr(0, verbEnd));
    const std::string rest = verbEnd == std::string::npos ? "" : command.substr(verbEnd);
    if (verb == "echo") {
        // Just one character after the verb is dropped. Echo. therefore gives an empty line, and
        // further blanks before the text are kept.
        if (!rest.empty() && rest[0] == '.')
            parsed.echoed.push_back(rest.substr(1));
        else
            parsed.echoed.push_back(rest.empty() ? "" : rest.substr(1));
        return;
    }
    if (verb != "copy") {
        parsed.others.push_back(command);
        return;
    }
    Copy copy;
    bool binary = false;
    for (const Token& token : CopyTokens(rest, shell)) {
        // A bare two-character token with a slash is a switch wherever it stands. Only /b is
        // looked at, in either case; others are passed over silently.
        if (!token.quotedAny && token.text.size() == 2 && token.text[0] == '/') {
            binary = binary || std::tolower(static_cast<unsigned char>(token.text[1])) == 'b';
            continue;
        }
        // The first name is a source, and so is each one after a plus. The first name without a
        // plus is the target: a + b c gives the sources a and b and the target c.
        if (copy.sources.empty() || token.afterPlus) {
            if (!copy.target.empty())
                parsed.faults.push_back("a source after the target in: " + raw);
            copy.sources.push_back(token.text);
        } else if (copy.target.empty()) {
            copy.target = token.text;
        } else {
            parsed.faults.push_back("stray argument \"" + token.text + "\" in: " + raw);
        }
    }
    if (!binary)
        parsed.faults.push_back("copy without /b: " + raw);
    if (copy.sources.empty())
        parsed.faults.push_back("copy without sources: " + raw);
    parsed.copies.push_back(copy);
}

}  // namespace

Parsed Parse(const std::string& batch, Shell shell, const std::map<std::string, std::string>& environment)
{
    Parsed parsed;
    const std::size_t limit = shell == Shell::Cmd ? 8191 : 127;
    for (const std::string& line : Lines(batch)) {
        // The length is measured before variables are expanded. A line at the limit is skipped
        // whole, so its commands appear in none of the lists and the fault is the only trace.
        if (line.size() >= limit) {
            parsed.faults.push_back("line of " + std::to_string(line.size()) + " characters is cut");
            continue;
        }
        // Expansion comes before the split into commands, so an & in the value of a variable would
        // act as a separator.
        const std::string expanded = ExpandPercent(line, environment);
        const auto commands =
            shell == Shell::Cmd ? CmdCommands(expanded, parsed.faults) : DosCommands(expanded, parsed.faults);
        for (const std::string& command : commands)
            RunCommand(command, shell, parsed);
    }
    return parsed;
}

std::string FromCodePage850(const std::string& bytes)
{
    iconv_t cd = iconv_open("UTF-8", "CP850");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("no CP850 converter");
    std::string in = bytes;
    // A character in UTF-8 takes at most four bytes, so the output can't run out of room. The
    // unused rest is cut off after the conversion.
    std::string out(bytes.size() * 4 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const auto done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // Closed before the result is tested, so the converter is released on the failing path too.
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1))
        throw std::runtime_error("not code page 850");
    out.resize(out.size() - outLeft);
    return out;
}

// Carries out the copies in order, so a later one can take up the file an earlier one made.
// Wildcards and lost content are only noted, while a missing source also stops that copy from
// writing.
std::vector<std::string> Execute(const std::vector<Copy>& copies, const std::filesystem::path& folder)
{
    std::vector<std::string> faults;
    const auto read = [&](const std::string& name, std::string& into) {
        std::ifstream in(folder / FromCodePage850(name), std::ios::binary);
        if (!in) {
            faults.push_back("missing source \"" + name + "\"");
            return false;
        }
        into.append(std::istreambuf_iterator<char>(in), {});
        return true;
    };
    for (const Copy& copy : copies) {
        for (const std::string& source : copy.sources) {
            if (source.find_first_of("*?") != std::string::npos)
                faults.push_back("wildcard in \"" + source + "\"");
        }
        // Without a target, copy joins the later sources onto the first one.
        const std::string target = copy.target.empty() ? copy.sources.front() : copy.target;
        // Starts at 1 because the target may be the first source: big.iso + big.501 into big.iso
        // appends. Further back, its content would be overwritten before it is read. Names are
        // compared without regard to case, as on Windows.
        for (std::size_t i = 1; i < copy.sources.size(); ++i) {
            if (Lower(copy.sources[i]) == Lower(target))
                faults.push_back("target \"" + target + "\" is also a later source: its content is lost");
        }
        std::string joined;
        bool ok = true;
        // read() comes before ok in the condition, so after one missing source the others are
        // still tried and each missing one is reported.
        for (const std::string& source : copy.sources)
            ok = read(source, joined) && ok;
        if (!ok)
            continue;
        // Opening the target empties it, so this must wait until the sources have been read.
        // Otherwise a continued copy would lose what the earlier lines had joined.
        std::ofstream out(folder / FromCodePage850(target), std::ios::binary | std::ios::trunc);
        out.write(joined.data(), static_cast<std::streamsize>(joined.size()));
    }
    return faults;
}

}  // namespace cmdmodel
