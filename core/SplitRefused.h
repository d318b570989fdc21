#pragma once
// A split refused before anything was written.

#include <stdexcept>

namespace divaro {

// what() is the message for the user.
class SplitRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace divaro
