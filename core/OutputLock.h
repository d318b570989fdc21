#pragma once
// One writer per set: a run holds the lock of its output base from before its
// first file until its end, and a second run on the same base is refused.

#include <string>

#include "Refused.h"

namespace divaro {

class Platform;

// The refusal when another run holds the base; what() is the message for the user.
class BaseTaken : public Refused {
public:
    using Refused::Refused;
};

// Takes the lock of outputBase for this run (again: nothing). Throws BaseTaken
// when another run holds it, RunError when the folder cannot be opened.
void LockOutputBase(Platform& platform, const std::string& outputBase);

// Holds the lock of a base while it lives.
class OutputLock {
public:
    OutputLock(Platform& platform, std::string outputBase);
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;
    ~OutputLock();

private:
    Platform& platform_;
    std::string outputBase_;
};

}  // namespace divaro
