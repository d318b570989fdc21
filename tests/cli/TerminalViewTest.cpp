// The progress line: drawn in place, only on change, nothing left of a longer line.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/TerminalView.h"

namespace {

using divaro::Bar;
using divaro::cli::TerminalView;

// Collects what is written to a FILE in memory. The stream brings data and size up to date only on
// a flush or close, so text() flushes first.
struct Capture {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&data, &size);
    std::string text()
    {
        std::fflush(file);
        return std::string(data, size);
    }
    ~Capture()
    {
        // Closing may still write to the buffer, so it comes before the free. The buffer itself
        // belongs to the caller.
        std::fclose(file);
        std::free(data);
    }
};

// The .BAT status is 4 characters shorter than the one before, hence 4 blanks after 50%. The empty
// status wipes the 27 characters last drawn.
TEST(TerminalView, RedrawsOnlyWhenTheLineChangesAndClearsLeftovers)
{
    Capture out;
    TerminalView view(out.file);
    view.setBar(Bar::Overall, 0, 200);
    view.setStatus("Working on file 10 of 10.");
    view.setBar(Bar::Current, 5, 90);   // the current bar is not shown
    view.setBar(Bar::Overall, 1, 200);  // still 0%
    view.setBar(Bar::Overall, 100, 200);
    view.setStatus("Working on .BAT file.");
    view.setBar(Bar::Overall, 200, 200);
    view.setStatus("");
    view.endLine();  // nothing is open any more

    EXPECT_EQ(out.text(),
              "\rWorking on file 10 of 10.    0%"
              "\rWorking on file 10 of 10.   50%"
              "\rWorking on .BAT file.   50%    "
              "\rWorking on .BAT file.  100%"
              "\r                           \r");
}

TEST(TerminalView, EndLineMovesPastAnOpenLineAndNoLineWithoutOutput)
{
    Capture out;
    TerminalView view(out.file);
    view.setStatus("Working on file 1 of 3.");
    view.endLine();
    // The same status is drawn again because endLine() closed the old line.
    view.setStatus("Working on file 1 of 3.");
    EXPECT_EQ(out.text(), "\rWorking on file 1 of 3.\n\rWorking on file 1 of 3.");

    // A null file must be accepted and simply draw nothing.
    TerminalView silent(nullptr);
    silent.setStatus("Working on file 1 of 3.");
    silent.endLine();
}

}  // namespace
