#pragma once
// A split or a join that cannot go on, and one the user cancelled. Beside
// RunError (a failure of the machine, numbered, which Retry may mend), these are
// the failures core reports.

#include <stdexcept>

namespace divaro {

// Refused before anything was written, or stopped where Retry cannot mend it
// (SplitBroken, StreamTooShort); what() is the whole message for the user.
class Refused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user chose Cancel: the split or the join stops here, and the front-end
// says what follows (mostly the end of the program).
// Not a std::exception, so that no handler of failures takes it for one.
struct Cancelled {};

}  // namespace divaro
