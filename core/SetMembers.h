#pragma once
// Which files open the join window rather than the split: the members of a set.

#include <string>
#include <vector>

namespace divaro {

class Platform;

// A plain file that is the checksum file (NAME.sha256) or the join script
// (NAME.sh) of a split, a batch file (NAME.BAT) whose copy lines name a piece
// beside it, or a piece NAME.NNN beside a join file of its own set.
bool IsSetMember(Platform& platform, const std::string& path);

// The prefix a member's name stands for ("big." for big.001 and big.BAT),
// with its folder; empty when the path is no member.
std::string SetOf(Platform& platform, const std::string& path);

// Whether every path is a member of one and the same set.
bool OneSet(Platform& platform, const std::vector<std::string>& paths);

}  // namespace divaro
