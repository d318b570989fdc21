/*
 * Keeps the latest status and overall progress and shows them as one line rewritten in place. The
 * setters store a value and call redraw, which skips the write when the text is unchanged; endLine
 * closes the line, and the next redraw opens a new one.
 */
#include "TerminalView.h"

namespace divaro::cli {

TerminalView::TerminalView(std::FILE* out) : out_(out) {}

void TerminalView::setStatus(const std::string& text)
{
    status_ = text;
    redraw();
}

void TerminalView::setBar(Bar bar, std::int64_t value, std::int64_t maximum)
{
    if (bar != Bar::Overall)
        return;
    overallValue_ = value;
    overallMax_ = maximum;
    redraw();
}

void TerminalView::setBusy(bool) {}

// The terminal splits to a folder only, so no disk is ever asked for.
void TerminalView::waitForNextDisk(std::int64_t, bool) {}

std::string TerminalView::lineText() const
{
    if (status_.empty())
        return {};
    std::string text = status_;
    // A maximum of zero shows the status alone and avoids dividing by zero.
    if (overallMax_ > 0) {
        std::int64_t percent = overallValue_ * 100 / overallMax_;
        std::string number = std::to_string(percent);
        // Pads so the percent sign stays in one column: four blanks before 7, three before 47, two
        // before 100.
        text += std::string(number.size() < 3 ? 5 - number.size() : 2, ' ') + number + "%";
    }
    return text;
}

void TerminalView::redraw()
{
    if (!out_)
        return;
    std::string text = lineText();
    if (lineOpen_ && text == drawn_)
        return;
    if (!lineOpen_ && text.empty())
        return;
    // Blank out whatever of the old line the new one does not cover.
    std::string pad(drawn_.size() > text.size() ? drawn_.size() - text.size() : 0, ' ');
    std::fprintf(out_, "\r%s%s", text.c_str(), pad.c_str());
    // The line is all blanks now, so the cursor goes back to its start.
    if (text.empty())
        std::fputc('\r', out_);
    std::fflush(out_);
    drawn_ = text;
    lineOpen_ = !text.empty();
}

void TerminalView::endLine()
{
    if (!out_ || !lineOpen_)
        return;
    std::fputc('\n', out_);
    std::fflush(out_);
    drawn_.clear();
    lineOpen_ = false;
}

}  // namespace divaro::cli
