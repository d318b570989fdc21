#pragma once
// What the piece writer needs of a window: the status line, the two bars, the busy
// pointer, the choices of the pages, and the next-disk step.

#include <cstdint>
#include <string>

namespace divaro {

enum class Bar { Current, Overall };

class SplitView {
public:
    virtual ~SplitView() = default;
    virtual void setStatus(const std::string& text) = 0;
    // Called on every change of a bar's maximum or value; the view decides what to draw.
    virtual void setBar(Bar bar, std::int64_t value, std::int64_t maximum) = 0;
    virtual void setBusy(bool busy) = 0;
    virtual bool directToDisk() = 0;  // optDirect chosen
    virtual bool dosForm() = 0;       // optDOS chosen
    // Asks for and checks the next disk; returns once one is accepted.
    virtual void waitForNextDisk() = 0;
    // Draws at once what the view has held back for its next frame.
    virtual void showNow() {}
};

}  // namespace divaro
