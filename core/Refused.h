#pragma once
// A split or a join refused before anything was written, and a split the user
// cancelled.

#include <stdexcept>

namespace divaro {

// what() is the message for the user.
class Refused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user chose Cancel: the split stops here and the front-end ends the program.
// Not a std::exception, so that no handler of failures takes it for one.
struct SplitCancelled {};

}  // namespace divaro
