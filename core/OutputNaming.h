#pragma once
// Names of everything a split creates, derived from one prefix, OutputBase.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace divaro {

class Platform;
enum class JoinRole;

// Which characters end a folder: "/" on this host, "\" and ":" on Windows.
enum class PathRule { Posix, Windows };
#ifdef _WIN32
constexpr PathRule HostPathRule = PathRule::Windows;
#else
constexpr PathRule HostPathRule = PathRule::Posix;
#endif

// The characters after the last separator (empty when the path ends with one).
// A path with no separator is its own name part.
std::string NamePart(std::string_view path, PathRule rule = HostPathRule);
// The output name up to and including the first "." of its name part, or the
// output name + "." when its name part holds none.
std::string MakeOutputBase(const std::string& outputName, PathRule rule = HostPathRule);
// As above, with the source known: an output name ending in a separator puts the
// pieces in that folder under the source's name part (out/ + holiday.zip gives
// out/holiday.), and a name part that begins with dots loses them, so no piece
// is ever a hidden file.
std::string MakeOutputBase(const std::string& outputName, const std::string& sourcePath,
                           PathRule rule = HostPathRule);
// The prefix for an output name as the file system sees it: an output name that
// is an existing folder counts as that folder followed by a separator.
std::string OutputBaseFor(Platform& platform, const std::string& outputName, const std::string& sourcePath);
// Whether the MS-DOS form of the batch file may be offered: the name part of the
// prefix is at most 8 characters with its dot, both names can be written bare,
// and one piece and the target fit a 127-character copy line.
bool CheckDosName(const std::string& outputBase, const std::string& sourcePath, PathRule rule = HostPathRule);
// Why CheckDosName denies the MS-DOS form, naming the name at fault; empty when allowed.
std::string DosNameFault(const std::string& outputBase, const std::string& sourcePath,
                         PathRule rule = HostPathRule);
// OutputBase + n with at least three digits.
std::string PieceFileName(const std::string& outputBase, std::int64_t n);
// OutputBase + the suffix of the join file of that role (see JoinFormats.h).
std::string JoinFileName(const std::string& outputBase, JoinRole role);
std::string BatchFileName(const std::string& outputBase);       // OutputBase + "BAT"
std::string ManifestFileName(const std::string& outputBase);    // OutputBase + "sha256"
std::string JoinScriptFileName(const std::string& outputBase);  // OutputBase + "sh"
// Every file beside the pieces that joins or checks them, in the order of the
// join-file table: the batch file, the checksum manifest and the shell script. A split removes them before
// its first piece and writes them only after its last.
std::vector<std::string> JoinFileNames(const std::string& outputBase);
std::string PatternName(const std::string& outputBase);  // OutputBase + "XXX"
// The folder part of the prefix ("" for the current folder).
std::string FolderOf(const std::string& outputBase, PathRule rule = HostPathRule);
// Proves that a file can be created under the prefix: creates OutputBase + "000"
// exclusively on handle 1, closes all files and deletes it. When that name is
// taken, another unused name of the same length is probed, so the probe is never
// longer than a piece name; nothing the probe did not create is removed.
// Failures are thrown as RunError.
void ProbeOutputFolder(Platform& platform, const std::string& outputBase);

}  // namespace divaro
