// divaro-split: splits one file into numbered pieces from the terminal.

#include <string>
#include <vector>

#include "cli/SplitCommand.h"

int main(int argc, char** argv)
{
    return divaro::cli::RunSplitCommand(std::vector<std::string>(argv + 1, argv + argc));
}
