/*
 * Walks the index of queued labels and awaited cards in key order and lists the QSOs whose card
 * has not come in, on the screen or the printer. The listing runner asks a callback for one line
 * at a time; the callback takes the next index entry, reads its QSO and formats it for the device.
 * Entries are removed in a separate dialogue, reached by Del while the list runs or by the
 * question after it. Walk and dialogue share the index and its position, which is reset once,
 * before the walk.
 */
#include "reports/qsllist.h"

#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logdb/taccess.h"
#include "logger/keyscan.h"
#include "logger/logrecs.h"
#include "logger/menumstr.h"
#include "logger/outpqso.h"
#include "logger/windodef.h"
#include "platform/console.h"
#include "platform/system.h"
#include "reports/listing.h"
#include "toolkit/chgdate.h"
#include "toolkit/lister.h"
#include "toolkit/misctool.h"
#include "toolkit/typed_line.h"

namespace reports {
namespace {

using toolkit::pad_field;

constexpr std::string_view kHeading = "     Call        QSO     Time  Band Mode Sent      Notes";
constexpr std::size_t kCallLength = 13;
constexpr int kInvalidPauseMs = 1000;
constexpr int kNotListedPauseMs = 5000;

void say(std::string_view text) {
  platform::write(text);
  platform::line_feed();
}

// YYMMDD as DD/MM/YY.
std::string slashed_date(std::string_view d) {
  // A shorter date comes back as it is, since substr throws when it starts past the end. 880102
  // gives 02/01/88.
  if (d.size() < 6) return std::string(d);
  return toolkit::joined({d.substr(4, 2), "/", d.substr(2, 2), "/", d.substr(0, 2)});
}

toolkit::ListingLayout layout() {
  toolkit::ListingLayout l;
  l.main_window = &logger::MAINWINDOW;
  l.list_window = &logger::QSLLISTWINDOW;
  l.lines_window = &logger::QSLSUBWINDOW;
  l.heading = kHeading;
  // Del opens the dialogue in the middle of the walk, so the dialogue has to put the list window
  // back when it ends.
  l.on_del = DELETEQSL;
  l.exit_mono_colors = {15, 0};
  l.exit_scan = toolkit::SCANKEY;
  return l;
}

void show_entry(const logdb::QSOREC& q) {
  platform::move_cursor(1, 1);
  platform::write("  Call           QSO     Time  Band Mode");
  platform::move_cursor(1, 2);
  std::string line;
  pad_field(line, q.CALL.view(), 15);
  pad_field(line, slashed_date(q.QSODATE.view()), 10);
  pad_field(line, q.QSOTIME.view(), 6);
  pad_field(line, q.BAND.view(), 5);
  pad_field(line, q.MODE.view(), 5);
  platform::write(line);
  platform::clear_to_eol();
  platform::move_cursor(1, 4);
  platform::write("D)elete  N)ext  P)revious  Q)uit");
}

}  // namespace

// The widths add up to 76: the note starts at column 52 and has 25. Without a note the line ends
// after the sent field.
std::string qsl_screen_line(const logdb::QSOREC& QSO, const std::optional<logdb::NOTESREC>& note) {
  std::string line;
  pad_field(line, QSO.CALL.view(), 15);
  pad_field(line, toolkit::num_to_word_date(QSO.QSODATE.view()), 10);
  pad_field(line, QSO.QSOTIME.view(), 6);
  pad_field(line, QSO.BAND.view(), 5);
  pad_field(line, QSO.MODE.view(), 5);
  pad_field(line, QSO.QSLSENT.view(), 10);
  if (note) pad_field(line, note->NOTES.view(), 25);
  return line;
}

std::string qsl_printer_line(const logdb::QSOREC& QSO) {
  std::string line;
  pad_field(line, QSO.CALL.view(), 13);
  pad_field(line, QSO.QSODATE.view(), 8);
  pad_field(line, QSO.QSOTIME.view(), 4);
  pad_field(line, QSO.BAND.view(), 6);
  pad_field(line, QSO.MODE.view(), 6);
  pad_field(line, QSO.QSLSENT.view(), 6);
  return line;
}

void DELETEQSL() {
  toolkit::DISPLAYWINDOW(logger::QSLDELETEWINDOW);
  say("Call of QSL to be deleted then press <CR>.");
  logdb::TAKEYSTR key;
  key = toolkit::UPCASESTR(toolkit::read_typed_line(kCallLength));
  platform::clear_area();
  int32_t r = 0;
  // The search settles for the next call in order: H finds JA1ZZ if no call lies between. It fails
  // only when nothing in the index is at or above the typed text.
  logdb::SEARCHKEY(logdb::CALLINDEXFILE, r, key);
  if (!logdb::OK) {
    say("Invalid callsign");
    platform::delay_ms(kInvalidPauseMs);
  } else {
    for (bool going = true; going;) {
      const logdb::QSOREC q = logger::read_qso(r);
      show_entry(q);
      const int ch = toolkit::upcase(toolkit::read_key_code());
      if (ch == 'D') {
        // Only the index entry goes and the QSO record stays as it was. The result is false when
        // the QSO has no entry, and then there is nothing to flush.
        if (logdb::remove_qsl_entry(r, q)) {
          logdb::FLUSHLOG();
        } else {
          platform::clear_area();
          say("This QSL not on Outstanding QSL List.");
          say("   To add use Find function");
          platform::delay_ms(kNotListedPauseMs);
        }
        going = false;
      } else if (ch == 'N' || ch == 'P') {
        int32_t next = 0;
        logdb::CODESTR k;
        if (ch == 'N') {
          logdb::NEXTKEY(logdb::QSLPRINTINDEXFILE, next, k);
        } else {
          logdb::PREVKEY(logdb::QSLPRINTINDEXFILE, next, k);
        }
        // With no further entry in that direction, r keeps its value and the same QSO is shown
        // again.
        if (logdb::OK) r = next;
      } else {
        going = false;
      }
    }
  }
  toolkit::DISPLAYWINDOW(logger::QSLSUBWINDOW);
}

void QSLLISTER() {
  int LDEVICE = toolkit::SCREENDEV;
  if (!toolkit::select_item(logger::MAINWINDOW, logger::QSLDEVICEMENU, LDEVICE, logger::LOGGERSCANKEY)) {
    return;
  }
  logdb::CLEARKEY(logdb::QSLPRINTINDEXFILE);
  const toolkit::ListingLayout l = layout();
  int32_t d = 0;
  logdb::CODESTR key;
  const toolkit::ListingRun run = toolkit::run_listing(l, LDEVICE, [&](int device, std::string& line) {
    logdb::NEXTKEY(logdb::QSLPRINTINDEXFILE, d, key);
    if (!logdb::OK) return toolkit::ListStep::kEnd;
    const logdb::QSOREC q = logger::read_qso(d);
    // An entry can outlive the wait for its card, and labels queued for cards already in share
    // this index, so the record decides.
    if (q.QSLRCVD != "N") return toolkit::ListStep::kSkip;
    line = device == toolkit::SCREENDEV ? qsl_screen_line(q, note_of(q)) : qsl_printer_line(q);
    return toolkit::ListStep::kLine;
  });
  if (!run.printer_failure.empty()) {
    logger::ERROR(logger::MAINWINDOW, printer_failure_message(run.printer_failure), true);
    return;
  }
  int ch = 0;
  // Asked again after each removal, and also when Esc cut the list short.
  do {
    say("Would you like to delete any entries?");
    say("If so press Y, otherwise press any key.");
    ch = toolkit::upcase(toolkit::read_key_code());
    if (ch == 'Y') DELETEQSL();
  } while (ch == 'Y');
  if (LDEVICE == toolkit::SCREENDEV) {
    toolkit::listing_exit(l);
    toolkit::DISPLAYWINDOW(logger::MAINWINDOW);
  }
}

}  // namespace reports
