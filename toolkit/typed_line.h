#pragma once
// A line typed at the keyboard the plain way, as the report dialogues ask for a file name, a
// call or a date: each character is echoed at the cursor, Backspace takes the last one back,
// Enter ends the line. Other keys (extended ones, control keys) are ignored.
#include <cstddef>
#include <string>

#include "toolkit/editln.h"

namespace toolkit {

// At most `max` characters; keys through `scan`.
std::string read_typed_line(std::size_t max, KeyScan scan = read_key_code);

}  // namespace toolkit
