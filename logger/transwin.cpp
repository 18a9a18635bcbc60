#include "logger/transwin.h"

#include "logdb/globvar.h"
#include "logdb/openlog.h"
#include "logger/outpqso.h"
#include "logger/windodef.h"
#include "lookup/pfxfind.h"
#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/editln.h"
#include "toolkit/misctool.h"
#include "toolkit/video.h"

namespace logger {
namespace {

// Reads a line of up to `len` characters at the cursor, upper-cased; Enter or Esc ends it.
// False on Esc.
template <std::size_t N>
bool read_line(toolkit::Str<N>& value, uint8_t len) {
  static const toolkit::CHARSET kEnd = toolkit::charset_of({toolkit::CR, toolkit::ESC});
  uint8_t tc = 0;
  value.clear();
  toolkit::edit_line(value, len, static_cast<uint8_t>(platform::cursor_x()),
                     static_cast<uint8_t>(platform::cursor_y()), toolkit::PRINTABLE, kEnd, tc,
                     toolkit::SCANKEY, true);
  platform::line_feed();
  return tc != toolkit::ESC;
}

// Reads a received prefix and its standard one and stores the pair.
void teach_translation() {
  platform::write("Type 'End' in next field to get out of this");
  platform::line_feed();
  logdb::PREFIXTRANSREC trans{};
  platform::write("Received Prefix: ");
  // Esc in either field closes the window, and a translation without a standard prefix would
  // send the received one nowhere: both store nothing.
  bool wanted = read_line(trans.INPREFIX, 13);
  if (wanted) {
    platform::write("Standard Prefix: ");
    wanted = read_line(trans.OUTPREFIX, 5);
  }
  trans.OUTPREFIX = toolkit::trim_blanks(trans.OUTPREFIX.view());
  if (wanted && trans.OUTPREFIX.empty() && trans.INPREFIX != "END") {
    platform::write("No standard prefix: nothing stored");
    platform::delay_ms(2000);
    wanted = false;
  }
  if (wanted) {
    const lookup::TranslationStored stored =
        lookup::add_translation(trans.INPREFIX.view(), trans.OUTPREFIX.view());
    if (stored.stored) {
      platform::write(lookup::recalled_text(stored.record));
      platform::delay_ms(2000);
    } else if (stored.record.INPREFIX != "END") {
      ERROR(TRANSLATEAPREFIXWINDOW, logdb::kTransFailedMessage, true);  // nothing was kept
    }
  }
}

}  // namespace

void TRANSLATEAPREFIX(uint8_t X, uint8_t Y) {
  const toolkit::WINDOWREC previous = toolkit::WINDOWC;
  const uint8_t previous_attribute = platform::text_attribute();
  const bool colour = toolkit::STYPE == toolkit::COLOR;
  toolkit::NEWWINDOW(TRANSLATEAPREFIXWINDOW, "Prefix Translation", 3, 16, 78, 21, 15,
                     colour ? 2 : 0, 14, true);
  {
    // The table has one writer at a time: while the translation editor (or an import) has it,
    // the window says so before anything is typed.
    const logdb::ReferenceChange change;
    if (change.refusal().empty())
      teach_translation();
    else
      ERROR(TRANSLATEAPREFIXWINDOW, change.refusal(), true);
  }
  if (window_defined(PACKETWINDOW))
    toolkit::DISPLAYWINDOW(PACKETWINDOW);
  else
    toolkit::ERASEWINDOW(TRANSLATEAPREFIXWINDOW);
  toolkit::SETWINDOW(previous);
  platform::set_text_attribute(previous_attribute);
  platform::move_cursor(X, Y);
}

}  // namespace logger
