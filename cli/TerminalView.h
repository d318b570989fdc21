#pragma once
// The split's view on a terminal: one progress line on stderr (status and overall
// percent), redrawn in place with a carriage return and only when it changes.

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/SplitView.h"

namespace divaro::cli {

class TerminalView : public SplitView {
public:
    // out: where the line is drawn, or nullptr for no line at all.
    explicit TerminalView(std::FILE* out);

    void setStatus(const std::string& text) override;
    void setBar(Bar bar, std::int64_t value, std::int64_t maximum) override;
    void setBusy(bool busy) override;
    void waitForNextDisk(std::int64_t freeBytes, bool atLeast) override;

    // Moves past a drawn line so that the next output starts on a line of its own.
    void endLine();
    // What the line shows now ("Working on file 2 of 3.  47%").
    std::string lineText() const;

private:
    void redraw();

    std::FILE* out_;
    std::string status_;
    std::int64_t overallValue_ = 0;
    std::int64_t overallMax_ = 0;
    std::string drawn_;  // the text on the terminal line now
    bool lineOpen_ = false;
};

}  // namespace divaro::cli
