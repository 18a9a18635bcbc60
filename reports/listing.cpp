#include "reports/listing.h"

#include <array>

#include "logdb/logops.h"
#include "logdb/taccess.h"
#include "logger/keyscan.h"
#include "logger/logrecs.h"
#include "logger/menumstr.h"
#include "logger/outpqso.h"
#include "logger/windodef.h"
#include "toolkit/lister.h"
#include "toolkit/yearwin.h"

namespace reports {
namespace {

constexpr int kPaceMs = 200;  // at most five lines a second, on the screen and the printer

using toolkit::pad_field;

// The date-time index holds two-digit years, so 2005 sorts before 1988. Chronological order
// is two passes over it: the entries from the window's first year on (1950-1999, and any key
// that is not a date), then those before it (2000-2049). Every entry is listed once.
const std::string kCenturyTurn = *toolkit::two_digit_year(toolkit::kWindowFirstYear);

// The next QSO of the chosen order: through its index, or through the data file skipping
// deleted records.
class LogWalk {
 public:
  explicit LogWalk(int order) : order_(order), last_(logdb::FILELEN(logdb::DATF) - 1) {
    logdb::CLEARKEY(logdb::CALLINDEXFILE);
    logdb::CLEARKEY(logdb::WORKPREFIXINDEXFILE);
    logdb::CLEARKEY(logdb::DATETIMEINDEXFILE);
  }

  std::optional<logdb::QSOREC> next() {
    if (order_ == UNSORTED) {
      while (d_ < last_) {
        ++d_;
        logdb::QSOREC q = logger::read_qso(d_);
        if (q.QSOSTATUS == 0) return q;
      }
      return std::nullopt;
    }
    if (order_ == DATETIMESEARCH) return next_in_time();
    logdb::NEXTKEY(order_ == CODESEARCH ? logdb::CALLINDEXFILE : logdb::WORKPREFIXINDEXFILE, d_, key_);
    if (!logdb::OK) return std::nullopt;
    return logger::read_qso(d_);
  }

 private:
  std::optional<logdb::QSOREC> next_in_time() {
    logdb::INDEXFILE& index = logdb::DATETIMEINDEXFILE;
    if (pass_ == 0) {
      pass_ = 1;
      key_ = kCenturyTurn;
      logdb::SEARCHKEY(index, d_, key_);
      if (logdb::OK) return logger::read_qso(d_);
    } else if (pass_ == 1) {
      logdb::NEXTKEY(index, d_, key_);
      if (logdb::OK) return logger::read_qso(d_);
    }
    if (pass_ == 1) {
      pass_ = 2;
      logdb::CLEARKEY(index);
    }
    logdb::NEXTKEY(index, d_, key_);
    if (!logdb::OK || key_.view() >= std::string_view(kCenturyTurn)) return std::nullopt;
    return logger::read_qso(d_);
  }

  int pass_ = 0;  // date-time order: 0 not started, 1 from the window's first year, 2 the rest
  int order_;
  int32_t d_ = 0;
  int32_t last_;
  logdb::CODESTR key_;
};

// Widths of call, date, time, band, mode, both reports and both QSL fields.
using Widths = std::array<int, 9>;
constexpr Widths kScreenWidths{13, 6, 4, 3, 3, 3, 3, 2, 2};
constexpr Widths kPrinterWidths{13, 8, 4, 6, 6, 6, 6, 6, 6};

std::string qso_line(const logdb::QSOREC& q, const Widths& widths) {
  const std::string_view fields[] = {q.CALL.view(),    q.QSODATE.view(), q.QSOTIME.view(),
                                     q.BAND.view(),    q.MODE.view(),    q.RSTSENT.view(),
                                     q.RSTRCVD.view(), q.QSLSENT.view(), q.QSLRCVD.view()};
  std::string line;
  for (std::size_t i = 0; i < widths.size(); ++i) pad_field(line, fields[i], widths[i]);
  return line;
}


}  // namespace

std::string screen_line(const logdb::QSOREC& QSO, const std::optional<logdb::NOTESREC>& note) {
  std::string line = qso_line(QSO, kScreenWidths);
  if (note) pad_field(line, note->NOTES.view(), 25);
  return line;
}

std::string printer_line(const logdb::QSOREC& QSO) { return qso_line(QSO, kPrinterWidths); }

std::optional<logdb::NOTESREC> note_of(const logdb::QSOREC& QSO) {
  const logger::FoundNote found = logger::find_note(QSO.CALL.view(), QSO.QSOTIME.view());
  if (found.recnum == 0) return std::nullopt;
  return found.note;
}

std::string printer_failure_message(const std::string& reason) { return "Printer failed: " + reason; }

void LIST() {
  using logger::MAINWINDOW;
  int LDEVICE = toolkit::SCREENDEV;
  int SEARCHTYPE = CODESEARCH;
  for (;;) {
    if (!toolkit::select_item(MAINWINDOW, logger::DEVICEMENU, LDEVICE, logger::LOGGERSCANKEY)) {
      return;
    }
    if (toolkit::select_item(MAINWINDOW, logger::SORTMENU, SEARCHTYPE, logger::LOGGERSCANKEY)) break;
  }

  LogWalk walk(SEARCHTYPE);
  toolkit::ListingLayout layout;
  layout.main_window = &MAINWINDOW;
  layout.list_window = &logger::LISTWINDOW;
  layout.pace_ms = kPaceMs;
  const toolkit::ListingRun run =
      toolkit::run_listing(layout, LDEVICE, [&](int device, std::string& line) {
        const std::optional<logdb::QSOREC> q = walk.next();
        if (!q) return toolkit::ListStep::kEnd;
        line = device == toolkit::SCREENDEV ? screen_line(*q, note_of(*q)) : printer_line(*q);
        return toolkit::ListStep::kLine;
      });
  if (!run.printer_failure.empty()) {
    logger::ERROR(MAINWINDOW, printer_failure_message(run.printer_failure), true);
    return;
  }
  if (LDEVICE == toolkit::SCREENDEV) {
    toolkit::listing_exit(layout);
    toolkit::ERASEWINDOW(logger::LISTWINDOW);
  }
}

}  // namespace reports
