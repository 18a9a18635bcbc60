// Whether the terminal named by TERM can show a full screen, asked of terminfo before curses
// sends the terminal anything.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Nothing when the terminal can address the cursor; else the reason, for the operator.
std::optional<std::string> terminal_type_problem();

}  // namespace platform
