/*
 * Checks how JoinCommandLine rebuilds one line from argv: the words after the program name are
 * joined with single spaces, then a pair of quotes enclosing the whole result is dropped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/CommandLine.h"

namespace divaro {
namespace {

TEST(JoinCommandLine, JoinsArgumentsAndDropsQuotesAroundTheWhole)
{
    // Quotes are judged on the joined text: "a.txt" "b.txt" loses its outermost two and keeps the
    // inner two. A lone quote can't be both ends of a pair, so it stays.
    struct {
        std::vector<std::string> args;  // after the program name
        std::string line;
    } cases[] = {
        {{}, ""},
        {{"/home/ana/big.iso"}, "/home/ana/big.iso"},
        {{"/home/ana/My", "Documents/big.iso"}, "/home/ana/My Documents/big.iso"},
        {{"\"/home/ana/My Documents/big.iso\""}, "/home/ana/My Documents/big.iso"},
        {{"\"/home/ana/My", "Documents/big.iso\""}, "/home/ana/My Documents/big.iso"},
        {{"\"a.txt\"", "\"b.txt\""}, "a.txt\" \"b.txt"},
        {{"\"half-quoted.txt"}, "\"half-quoted.txt"},
        {{"\""}, "\""},
        {{"\"\""}, ""},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv{const_cast<char*>("divaro")};
        // The reference matters: argv borrows each string's buffer, and a copy would be gone
        // before the call.
        for (const auto& a : c.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        EXPECT_EQ(JoinCommandLine(static_cast<int>(argv.size()), argv.data()), c.line)
            << "first argument: " << (c.args.empty() ? "(none)" : c.args[0]);
    }
}

}  // namespace
}  // namespace divaro
