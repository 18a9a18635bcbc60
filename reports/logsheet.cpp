/*
 * Prints the QSOs of a range of dates as log sheets. PRINTLOGRIGHTNOW asks for the range, the
 * output and the page length, then has a Sheet walk the date-time index and write each QSO to the
 * screen and, when chosen, to the printer or a file. PRINTON, FILEON and PAGELENGTH are globals
 * that Sheet reads as it writes, so they must be set before its first heading. A failure while
 * writing ends the walk and is reported once the outputs are closed.
 */
#include "reports/logsheet.h"

#include <charconv>
#include <vector>

#include "logdb/taccess.h"
#include "logger/loginit.h"
#include "logger/logrecs.h"
#include "logger/outpqso.h"
#include "logger/windodef.h"
#include "platform/console.h"
#include "platform/printer.h"
#include "platform/report_file.h"
#include "reports/listing.h"
#include "reports/prtqsl.h"
#include "toolkit/chgdate.h"
#include "toolkit/editln.h"
#include "toolkit/lister.h"
#include "toolkit/misctool.h"
#include "toolkit/typed_line.h"
#include "toolkit/yearwin.h"

namespace reports {
namespace {

using toolkit::joined;

using toolkit::pad_field;
using toolkit::right_field;

constexpr uint16_t kDefaultPageLength = 66;
constexpr int kShortestPage = 4;  // two heading lines leave no room below this
constexpr int kLongestPage = 65535;
constexpr int kBreakLines = 3;
constexpr std::size_t kDateLength = 7;
constexpr std::size_t kNameLength = 255;
constexpr std::string_view kLead = "     ";
constexpr std::string_view kScreenHeading = "Time     Call       Sent Rcvd Band Mode QSLSent QSLRcvd Notes";

void say(std::string_view text) {
  platform::write(text);
  platform::line_feed();
}

// A typed date until it is empty or acceptable (CHECKDATE beeps at each refusal); the stored
// form, or empty.
std::string read_date() {
  // An accepted date is echoed and turned round into the index's order: 25Dec88 becomes 881225.
  for (;;) {
    const std::string typed = toolkit::read_typed_line(kDateLength);
    platform::line_feed();
    if (typed.empty()) return "";
    bool error = false;
    toolkit::CHECKDATE(typed, error);
    if (!error) {
      say(typed);
      return toolkit::word_date_to_num(typed);
    }
  }
}

// On the bottom row, where it stays while the sheet runs (the sheet's windows end at row 20).
void notice(std::string_view text) {
  // Row 25 lies outside the sheet's windows, so the main window is selected for the write and
  // SHEETSWINDOW taken up again afterwards.
  toolkit::SETWINDOW(logger::MAINWINDOW);
  toolkit::SETCOLOR(15, 4);
  platform::move_cursor(1, 25);
  platform::write(joined({" ", text, " "}));
  toolkit::SETWINDOW(logger::SHEETSWINDOW);
  platform::move_cursor(1, 1);
}

void clear_notice() {
  toolkit::SETWINDOW(logger::MAINWINDOW);
  platform::move_cursor(1, 25);
  platform::clear_to_eol();
}

// The page length typed; 66 kept (and said so) when it is not a number of at least 4.
uint16_t read_page_length() {
  say("How many lines in a log page?");
  const std::string typed = toolkit::read_typed_line(5);
  platform::line_feed();
  if (typed.empty()) return kDefaultPageLength;
  int value = 0;
  // from_chars stops at the first character it can't use, so the end test refuses 66x, while abc
  // already fails through ec. The upper bound makes the value fit uint16_t. An empty answer has
  // returned 66 above, without a notice.
  const auto [end, ec] = std::from_chars(typed.data(), typed.data() + typed.size(), value);
  if (ec != std::errc() || end != typed.data() + typed.size() || value < kShortestPage ||
      value > kLongestPage) {
    notice("Not a page length of 4 lines or more: 66 is kept.");
    return kDefaultPageLength;
  }
  return static_cast<uint16_t>(value);
}

struct Sheet {
  platform::Printer printer;
  platform::ReportFile file;
  // Day lines and QSOs since the last heading; the heading itself and the empty lines between
  // pages are not counted.
  int LINECOUNT = 0;
  // Date of the QSO written last. Empty makes the next QSO write its day line first.
  std::string PREVDATE;

  bool ok() const { return !printer.failed() && file.failure().empty(); }
  // After a failure further lines are dropped, so callers need not test each write.
  void out(std::string_view line) {
    if (PRINTON && ok()) printer.line(line);
    if (FILEON && ok()) file.line(line);
  }
  std::string failure() const {
    if (printer.failed()) return printer_failure_message(printer.failure());
    if (!file.failure().empty()) return "Log sheet file: " + file.failure();
    return "";
  }

  // Starts a page. Clearing PREVDATE is what brings the day line back under the new heading. In a
  // screen-only run this just resets the two fields, since the screen's heading comes from
  // QSLPROMPT.
  void PAGEHEADING() {
    toolkit::Str<20> user;
    logger::WHOISUSER(user);
    LINECOUNT = 0;
    PREVDATE.clear();
    if (PRINTON) {
      std::string first = "     Date        From the log of ";
      right_field(first, user.view(), 13);
      first += " QSL  QSL";
      out(first);
      out("     Time  Call       Sent Rcvd Band Mode Sent Rcvd Notes");
    } else if (FILEON) {
      out(joined({"     Date        From the log of ", user.view()}));
      out("     Time         Call   Sent Rcvd   Band Mode QSLSent QSLRcvd Notes");
    }
  }

  void entry(const logdb::QSOREC& q) {
    const bool paged = PRINTON || FILEON;
    // A page holds PAGELENGTH - 3 counted lines: a QSO that would not fit with its day line
    // starts the next page (which repeats the day line).
    const int needed = q.QSODATE.view() != PREVDATE ? 2 : 1;
    // With 66 lines a page holds 63 counted ones: at LINECOUNT 62 another QSO of the same day
    // still fits, but one that opens a new day needs two and moves to the next page. LINECOUNT > 0
    // lets a fresh page take its first QSO whatever the page length, instead of breaking again
    // under an empty heading.
    if (paged && LINECOUNT > 0 && LINECOUNT + needed > PAGELENGTH - kBreakLines) {
      for (int i = 0; i < kBreakLines; ++i) out("");
      PAGEHEADING();
    }
    // Compared again rather than taken from needed, because PAGEHEADING may just have cleared
    // PREVDATE.
    if (q.QSODATE.view() != PREVDATE) {
      const std::string day = day_line(q.QSODATE.view());
      toolkit::write_window_line(logger::SUBSHEETSWINDOW, day);
      if (paged) {
        out(joined({kLead, day}));
        ++LINECOUNT;
      }
    }
    PREVDATE = q.QSODATE.str();
    const std::optional<logdb::NOTESREC> note = note_of(q);
    if (paged) out(sheet_entry_line(q, note, false));
    toolkit::write_window_line(logger::SUBSHEETSWINDOW, sheet_entry_line(q, note, true));
    ++LINECOUNT;
  }

  // Every QSO of the literal ranges, in their order, through the date-time index.
  void PRINTENTRIES(const std::vector<toolkit::LiteralRange>& ranges) {
    PREVDATE.clear();
    for (const toolkit::LiteralRange& range : ranges) {
      logdb::CODESTR key;
      // The bare date sorts before that day's entries, so the search lands on the first QSO of the
      // day or, if it has none, on the next later one.
      key = range.first;
      int32_t r = 0;
      logdb::SEARCHKEY(logdb::DATETIMEINDEXFILE, r, key);
      // Just the date part of the key is compared, so a QSO at 2359 on the last day is still
      // included. OK holds the result of the SEARCHKEY or NEXTKEY made immediately before this
      // test.
      while (logdb::OK && ok() && key.view().substr(0, 6) <= std::string_view(range.last)) {
        entry(logger::read_qso(r));
        logdb::NEXTKEY(logdb::DATETIMEINDEXFILE, r, key);
      }
    }
  }
};

void report(const std::string& message) { logger::ERROR(logger::SHEETSWINDOW, message, true); }

// Leaves SUBSHEETSWINDOW selected, so the closing prompt appears below the entries and the column
// heading stays in place above them.
void QSLPROMPT() {
  toolkit::SETWINDOW(logger::SHEETSWINDOW);
  say(kScreenHeading);
  toolkit::SETWINDOW(logger::SUBSHEETSWINDOW);
}

}  // namespace

std::string day_line(std::string_view QSODATE) {
  const std::string word = toolkit::num_to_word_date(QSODATE);  // 25Dec88
  // Anything shorter than DDMMMYY is returned as it is, since the cuts at 2 and 5 need all seven
  // characters.
  if (word.size() < 7) return word;
  return joined({std::string_view(word).substr(0, 2), "-", std::string_view(word).substr(2, 3), "-",
                 std::string_view(word).substr(5, 2)});
}

// One QSO in either of two column layouts. The paper form starts with five blanks and has narrower
// columns than the screen form; a change to the widths must be matched in the headings of
// PAGEHEADING or QSLPROMPT.
std::string sheet_entry_line(const logdb::QSOREC& QSO, const std::optional<logdb::NOTESREC>& note, bool screen) {
  std::string line;
  if (!screen) line += kLead;
  right_field(line, QSO.QSOTIME.view(), 4);
  line += ' ';
  pad_field(line, QSO.CALL.view(), 13);
  const std::string_view notes = note ? note->NOTES.view() : std::string_view();
  if (screen) {
    pad_field(line, QSO.RSTSENT.view(), 5);
    pad_field(line, QSO.RSTRCVD.view(), 5);
    right_field(line, QSO.BAND.view(), 5);
    right_field(line, QSO.MODE.view(), 5);
    right_field(line, QSO.QSLSENT.view(), 5);
    right_field(line, QSO.QSLRCVD.view(), 5);
  } else {
    pad_field(line, QSO.RSTSENT.view(), 3);
    pad_field(line, QSO.RSTRCVD.view(), 3);
    right_field(line, QSO.BAND.view(), 4);
    right_field(line, QSO.MODE.view(), 4);
    line += ' ';
    pad_field(line, QSO.QSLSENT.view(), 1);
    pad_field(line, QSO.QSLRCVD.view(), 1);
  }
  pad_field(line, notes, 25);
  return line;
}

void PRINTLOGRIGHTNOW() {
  toolkit::DISPLAYWINDOW(logger::SHEETSWINDOW);
  // The range, read in the century window: empty answers are its ends, and a range that
  // begins after it ends is asked again.
  std::vector<toolkit::LiteralRange> ranges;
  for (;;) {
    say("");
    say("Enter beginning Date-DDMMMYY ie 25Dec88");
    BEGINNINGDATE = read_date();
    say("Enter ending date using the same format.");
    ENDINGDATE = read_date();
    // The globals keep the empty answer; the window's ends are filled in for this run's search
    // alone.
    const std::string from = BEGINNINGDATE.empty() ? toolkit::whole_window().front().first : BEGINNINGDATE;
    const std::string to = ENDINGDATE.empty() ? toolkit::whole_window().back().last : ENDINGDATE;
    // Reversal is judged in the century window, not on the digits: 950101 to 051231 is accepted
    // although 05 sorts before 95. chronological_ranges then gives pieces in which plain key order
    // is also time order.
    if (!toolkit::range_reversed(from, to)) {
      ranges = toolkit::chronological_ranges(from, to);
      break;
    }
    say("The beginning date is after the ending date.");
  }
  say("Do you want to send log to printer,");
  say("file, or screen only? (P/F/S)");
  const char device = static_cast<char>(toolkit::upcase(toolkit::read_key_code()));
  platform::write_char(static_cast<uint8_t>(device));
  platform::line_feed();
  // Any key other than P or F means screen only, and at most one of the two flags is set.
  PRINTON = device == 'P';
  FILEON = device == 'F';
  PAGELENGTH = kDefaultPageLength;
  Sheet sheet;
  if (FILEON) {
    say("Enter File Name ");
    say("(No path name - File will be in cur dir");
    say("Existing file of same");
    say("name will be erased):");
    LOGPRINTNAME = toolkit::read_typed_line(kNameLength);
    platform::line_feed();
    if (LOGPRINTNAME.empty()) {
      report("No name given for the log sheet file");
      return;
    }
    if (!sheet.file.create(LOGPRINTNAME + ".LOG")) {
      report(sheet.failure());
      return;
    }
  }
  // Asked before the area is cleared; a notice about a refused length is on row 25 and stays
  // visible while the sheet runs.
  if (PRINTON || FILEON) PAGELENGTH = read_page_length();
  platform::clear_area();
  if (PRINTON) {
    if (!sheet.printer.open()) {
      report(sheet.failure());
      return;
    }
    // Any answer but Y asks again at the same place in the window.
    do {
      platform::move_cursor(5, 11);
      say("Are the printer and paper ready? (Y/N)");
    } while (toolkit::upcase(toolkit::read_key_code()) != 'Y');
  }
  platform::clear_area();
  QSLPROMPT();
  sheet.PAGEHEADING();
  sheet.PRINTENTRIES(ranges);
  // Closed before ok() is tested, because a printer command's exit status is known only after the
  // close.
  if (PRINTON) sheet.printer.close();
  if (FILEON) sheet.file.close();
  if (!sheet.ok()) {
    report(sheet.failure());
    return;
  }
  say("Press any key to continue");
  toolkit::read_key_code();
  clear_notice();
}

}  // namespace reports
