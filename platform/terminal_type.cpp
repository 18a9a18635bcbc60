// Kept apart from terminal.cpp: term.h defines the capability names (lines, columns, bell...)
// as macros, which must not reach the rest of the backend.
#include "platform/terminal_type.h"

#include <unistd.h>

#include <cstdlib>

#include <curses.h>
#include <term.h>

namespace platform {

std::optional<std::string> terminal_type_problem() {
  const char* env = std::getenv("TERM");
  const std::string name = env != nullptr ? env : "";
  if (name.empty())
    return std::string("TERM is not set, so the terminal's type is unknown. Set it to the terminal's "
                       "type (for example xterm-256color, linux or screen).");
  int status = 0;
  if (setupterm(name.c_str(), STDOUT_FILENO, &status) != OK) {
    if (status == -1)
      return "No terminal description (terminfo) was found for the terminal type \"" + name + "\".";
    return "The terminal type \"" + name + "\" is unknown. Set TERM to the terminal's type (for "
           "example xterm-256color, linux or screen).";
  }
  // A printing terminal, or one that cannot move its cursor to a place, would show the screen
  // as a garbled stream of lines.
  const char* cup = tigetstr("cup");
  const bool addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1) && tigetflag("hc") <= 0;
  del_curterm(cur_term);
  if (!addressable)
    return "The terminal type \"" + name + "\" cannot place the cursor, and this program needs a "
           "full-screen terminal. Run it in a terminal such as xterm, the Linux console, tmux or "
           "screen, with TERM set to its type.";
  return std::nullopt;
}

}  // namespace platform
