#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace display {

// Profiles larger than this are not taken from the desktop (real screen profiles are a few
// kilobytes; a large one is a mistake or worse).
constexpr size_t kMaxScreenProfileBytes = size_t(4) << 20;

// The ICC profile the desktop publishes for the screen: the _ICC_PROFILE property of the X
// root window, as colour-managed X11 programs read it, on the display named (the DISPLAY
// variable's when empty). Empty when there is no such display or property, or when the
// property is not 8-bit data or is larger than kMaxScreenProfileBytes. The bytes are the
// desktop's: whether they make a usable profile is the caller's to check.
std::vector<uint8_t> screenColorProfile(const std::string& x11Display = {});

} // namespace display
