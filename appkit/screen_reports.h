#pragma once
// What an interactive program installs at start: a fatal record-file error and the messages of
// opening a log shown on the screen, the way the logger and the side programs show them.
#include <cstdint>
#include <string_view>

#include "logdb/taccess.h"

namespace appkit {

// The fatal path on the screen: a beep, the report file TACCESS.ERR, the window "Turbo Access
// Error" with the code and a hint, one key, then the whole screen the output area again with
// row 24 cleared in low intensity. The record-file layer then runs its hook and ends the
// program with exit code 0.
void show_fatal_error(const logdb::FatalError& error);

// A message of OPENDATABASE: on its own line at the cursor of the current window, then a pause
// of 2000 ms.
void say_on_screen(std::string_view text);
// A step of long work at the cursor, on one line that is written over until the work is done.
void show_progress_on_screen(std::string_view what, int64_t done, int64_t total);

// Installs all three: the fatal handler (exit code 0) and the log messages.
void install_screen_reports();

}  // namespace appkit
