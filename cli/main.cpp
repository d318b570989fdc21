// divaro-split: splits one file into numbered pieces from the terminal.

#include <string>
#include <vector>

#include "cli/SplitCommand.h"
#include "platform/UnfinishedFiles.h"

int main(int argc, char** argv)
{
    divaro::unfinished::RemoveOnSignals();  // until the split's own handlers take over
    return divaro::cli::RunSplitCommand(std::vector<std::string>(argv + 1, argv + argc));
}
