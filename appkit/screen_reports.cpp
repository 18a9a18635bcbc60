/*
 * Puts the record-file layer's fatal errors, and the messages and progress of opening a log, on
 * the text screen. install_screen_reports registers the other public functions as callbacks, so
 * the layer below decides when each one runs. A fatal error goes to the report file first and then
 * into a window, because the window's hint line depends on how the writing went.
 */
#include "appkit/screen_reports.h"

#include <cstdio>
#include <string>

#include "logdb/openlog.h"
#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/misctool.h"
#include "toolkit/windowu.h"

namespace appkit {
namespace {

constexpr int kMessagePauseMs = 2000;
constexpr const char* kReportFile = "TACCESS.ERR";

// Writes the report; false when the file could not be made.
bool write_report_file(const logdb::FatalError& error) {
  std::FILE* out = std::fopen(kReportFile, "w");
  if (out == nullptr) return false;
  for (const std::string& line : logdb::report_lines(error, platform::local_now()))
    std::fprintf(out, "%s\n", line.c_str());
  // Buffered lines may reach the disk only at the close, so a full disk can show up here and must
  // count as a failure.
  return std::fclose(out) == 0;
}

}  // namespace

void show_fatal_error(const logdb::FatalError& error) {
  toolkit::BEEP();
  const std::string hint = write_report_file(error) ? "See TACCESS.ERR for more information"
                                                    : "Could not create error file TACCESS.ERR";
  toolkit::WINDOWREC w;
  toolkit::NEWWINDOW(w, "Turbo Access Error", 5, 18, 75, 23, 15, 0, 15, true);
  platform::move_cursor(2, 2);
  // message() brings its own separator: code 103 shows as "103: File not open".
  platform::write(std::to_string(error.code) + error.message());
  platform::move_cursor(toolkit::CENTER(static_cast<int>(hint.size()), w.VIS.X1, w.VIS.X2), 4);
  platform::write(hint);
  platform::refresh();
  try {
    platform::read_key();
  } catch (const platform::NoMoreKeys&) {
    // A scripted session without a key left ends here as if one had been pressed.
  }
  platform::set_output_area(1, 1, 80, 25);
  platform::move_cursor(1, 24);
  platform::set_low_intensity();
  platform::clear_to_eol();
}

void say_on_screen(std::string_view text) {
  platform::write(text);
  platform::line_feed();
  platform::delay_ms(kMessagePauseMs);
}

void show_progress_on_screen(std::string_view what, int64_t done, int64_t total) {
  char line[96];
  // The view need not end in a null, so the precision bounds the read. At most 60 characters of it
  // leave 35 of the 95 usable ones for the numbers; snprintf cuts off a longer line.
  std::snprintf(line, sizeof line, "%.*s: %lld of %lld", static_cast<int>(std::min<std::size_t>(what.size(), 60)),
                what.data(), static_cast<long long>(done), static_cast<long long>(total));
  platform::write(line);
  platform::clear_to_eol();
  // 3 of 10 leaves the line open for the next step; 10 of 10, and also 0 of 0, ends it.
  if (done >= total) {
    platform::line_feed();
  } else {
    platform::write_char('\r');
  }
  platform::refresh();
}

void install_screen_reports() {
  logdb::set_fatal_handler(show_fatal_error, 0);
  logdb::set_log_messages({say_on_screen, show_progress_on_screen});
}

}  // namespace appkit
