#pragma once
// What the join engine needs of a window or a terminal: the status line, the two
// bars, structured progress, whether a failure may be retried, and the
// temporary file whoever ends the program meanwhile must remove.

#include <cstdint>
#include <string>

#include "SplitView.h"

namespace divaro {

enum class JoinPhase { Checking, Joining };

struct JoinProgress {
    JoinPhase phase = JoinPhase::Checking;
    std::int64_t piece = 0;  // 1-based, the piece now at work
    std::int64_t pieces = 0;
    std::int64_t bytesDone = 0;
    std::int64_t bytesTotal = 0;
};

class JoinView {
public:
    virtual ~JoinView() = default;
    virtual void setStatus(const std::string& text) = 0;
    virtual void setBar(Bar bar, std::int64_t value, std::int64_t maximum) = 0;
    virtual void progress(const JoinProgress& progress) { (void)progress; }
    // Whether a read or write failure is put to the user with Retry and Cancel
    // (a window, a terminal with someone at it) or ends the join at once.
    virtual bool asksRetry() { return false; }
    // The joined file's temporary path while it exists; empty once it is gone.
    virtual void temporaryFile(const std::string& path) { (void)path; }
};

}  // namespace divaro
