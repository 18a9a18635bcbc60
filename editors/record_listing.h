#pragma once
// The editors' listing on the shared listing template: the device menu (screen or printer), the
// order menu (key order or the order of the data file), the run with its pause and Esc, and the
// closing prompt on the screen.
#include <string>
#include <string_view>

#include "toolkit/menus.h"

namespace editors {

inline constexpr int CODESEARCH = 1;
inline constexpr int NAMESEARCH = 2;  // an empty slot: no listing has this order
inline constexpr int UNSORTED = 3;

extern const toolkit::MENUPROMPTS DEVICEMENU;
extern const toolkit::MENUPROMPTS SORTMENU;

void LIST();

// A listing line's column: the text, then blanks up to `width` columns, at least one.
void pad_column(std::string& line, std::string_view text, std::size_t width);

}  // namespace editors
