#pragma once
// How often the split's status line and bars reach the screen: the writer reports
// several changes a millisecond.

#include <chrono>

namespace divaro {
inline constexpr std::chrono::milliseconds ProgressFrame{20};
}
