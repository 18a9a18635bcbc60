#pragma once
// Reading the console's cells back, for tests of anything that draws.
#include <cstdint>
#include <string>

#include "platform/console.h"

namespace toolkit {

inline const uint8_t* cell_at(int x, int y) {
  return platform::display_memory() + (y - 1) * platform::kCols * 2 + (x - 1) * 2;
}
inline uint8_t char_at(int x, int y) { return cell_at(x, y)[0]; }
inline uint8_t attr_at(int x, int y) { return cell_at(x, y)[1]; }

// Characters of row y from column x1 to x2, both included.
inline std::string row_text(int y, int x1 = 1, int x2 = platform::kCols) {
  std::string s;
  for (int x = x1; x <= x2; ++x) s += static_cast<char>(char_at(x, y));
  return s;
}

// Attribute byte for background and foreground as the console stores them.
constexpr uint8_t attr(int fore, int back) {
  return static_cast<uint8_t>(((back & 7) << 4) | (fore & 0x0F));
}

}  // namespace toolkit
