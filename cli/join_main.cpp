// divaro-join: checks the pieces of a split and joins them into the file they were split from.

#include <string>
#include <vector>

#include "cli/JoinCommand.h"

int main(int argc, char** argv)
{
    return divaro::cli::RunJoinCommand(std::vector<std::string>(argv + 1, argv + argc));
}
