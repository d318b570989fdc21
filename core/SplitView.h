#pragma once
// What the piece writer needs of a window: the status line, the two bars, the busy
// pointer, how far the split has come, and the next-disk step. Choices that cannot
// change while a split runs travel in the request, not here.

#include <cstdint>
#include <string>

namespace divaro {

enum class Bar { Current, Overall };

// Where a split stands: writing piece n of N, writing the join files (the batch
// file first), or done with every file.
enum class SplitPhase { Pieces, JoinFiles, Done };
struct SplitProgress {
    SplitPhase phase = SplitPhase::Pieces;
    std::int64_t piece = 0;   // the piece being written; the last one from JoinFiles on
    std::int64_t pieces = 0;  // how many the split makes
    bool closed = false;      // the piece is written whole and closed
};

class SplitView {
public:
    virtual ~SplitView() = default;
    virtual void setStatus(const std::string& text) = 0;
    // Called on every change of a bar's maximum or value; the view decides what to draw.
    virtual void setBar(Bar bar, std::int64_t value, std::int64_t maximum) = 0;
    virtual void setBusy(bool busy) = 0;
    // Called as the split enters each piece and each phase, before its status text,
    // and as each piece is closed.
    virtual void setProgress(const SplitProgress&) {}
    // Asks for and checks the next disk; returns once one is accepted: a blank disk
    // with exactly freeBytes free, or with at least that much.
    virtual void waitForNextDisk(std::int64_t freeBytes, bool atLeast) = 0;
    // Draws at once what the view has held back for its next frame.
    virtual void showNow() {}
};

}  // namespace divaro
