#include "reports/totals.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "logdb/globvar.h"
#include "logdb/reference_reads.h"
#include "logdb/taccess.h"
#include "logger/outpqso.h"
#include "logger/station.h"
#include "logger/windodef.h"
#include "platform/console.h"
#include "platform/printer.h"
#include "reports/listing.h"
#include "toolkit/editln.h"
#include "toolkit/lister.h"
#include "toolkit/misctool.h"
#include "toolkit/video.h"

namespace reports {
namespace {

using toolkit::joined;
using toolkit::right_field;

constexpr std::string_view kBandHeader =
    "       1.8 1.8 3.5 3.5   7   7  10  14  14  18  18  21  21  24  24  28  28";
constexpr std::string_view kModeHeader =
    "  Pfx   CW SSB  CW SSB  CW SSB  CW  CW SSB  CW SSB  CW SSB  CW SSB  CW SSB";
constexpr std::string_view kUserCode = "USER";
constexpr int kLinesPerPage = 64;
constexpr char kFormFeed = '\f';
// Below the totals of a walk that ended short (see for_each_country).
constexpr std::string_view kCutShort = " Incomplete: another program is changing the prefix database";

struct Cell {
  std::string_view band, mode;
  int band_index;  // into DxccTotals::bands
};
// Grid order.
constexpr Cell kCells[kGridCells] = {
    {"1.8", "CW", 0}, {"1.8", "SSB", 0}, {"3.5", "CW", 1}, {"3.5", "SSB", 1}, {"7", "CW", 2},
    {"7", "SSB", 2},  {"10", "CW", 3},   {"14", "CW", 4},  {"14", "SSB", 4},  {"18", "CW", 5},
    {"18", "SSB", 5}, {"21", "CW", 6},   {"21", "SSB", 6}, {"24", "CW", 7},   {"24", "SSB", 7},
    {"28", "CW", 8},  {"28", "SSB", 8},
};

// One country: which cells are confirmed, and which totals it has entered.
struct Country {
  std::array<bool, kGridCells> confirmed{};
  bool cw = false, ssb = false;
};

Country count_country(std::string_view prefix, DxccTotals& t) {
  Country c;
  std::array<bool, kGridBands> band_counted{};
  bool mixed = false;
  for (int i = 0; i < kGridCells; ++i) {
    logdb::CODESTR key = logdb::worked_prefix_key(prefix, kCells[i].band, kCells[i].mode, true);
    int32_t r = 0;
    logdb::FINDKEY(logdb::WORKPREFIXINDEXFILE, r, key);
    if (!logdb::OK) continue;
    c.confirmed[i] = true;
    ++t.cells[i];
    if (!band_counted[kCells[i].band_index]) {
      band_counted[kCells[i].band_index] = true;
      ++t.bands[kCells[i].band_index];
    }
    bool& mode_seen = kCells[i].mode == "CW" ? c.cw : c.ssb;
    if (!mode_seen) {
      mode_seen = true;
      ++(kCells[i].mode == "CW" ? t.cw : t.ssb);
    }
    if (!mixed) {
      mixed = true;
      ++t.mixed;
    }
  }
  return c;
}

// The first prefix code above `passed` (the first code of all while `passed` is empty) into
// `key`; false at the end of the index. The index's position serves while its file is the one
// it was taken in (`opened`); files opened again since have none, so the walk goes on from the
// last code it passed.
bool next_code(const logdb::FXCODESTR& passed, logdb::FXCODESTR& key, std::optional<uint64_t>& opened) {
  int32_t r = 0;
  if (opened != logdb::reference_reopenings()) {
    opened = logdb::reference_reopenings();
    logdb::CLEARKEY(logdb::PREFIXINDEXFILE);
    if (!passed.empty()) {
      key = passed;
      logdb::SEARCHKEY(logdb::PREFIXINDEXFILE, r, key);
      if (!logdb::OK) return false;
      if (passed < key) return true;
    }
  }
  do {  // a prefix held twice counts once
    logdb::NEXTKEY(logdb::PREFIXINDEXFILE, r, key);
    if (!logdb::OK) return false;
  } while (!passed.empty() && !(passed < key));
  return true;
}

// A read of the next code on the files as they are, with a look at them after it: a read after
// which the files had not changed holds. One that another program's change may have met half
// way (the look after it opened the files again), seeing an old page above a new one, is read
// once more, until a read is followed by no change or two reads in a row agree (a moment after a
// write every look opens the files again, since their times cannot tell a next write). False
// when a read was given up.
constexpr int kMostReadsOfAStep = 8;

bool read_step(const logdb::FXCODESTR& passed, logdb::FXCODESTR& key, bool& more, std::optional<uint64_t>& opened) {
  std::optional<std::pair<bool, std::string>> last;
  for (int reads = 1;; ++reads) {
    if (!logdb::read_reference_files([&] { more = next_code(passed, key, opened); })) return false;
    const uint64_t read_on = logdb::reference_reopenings();
    logdb::refresh_reference_files();
    std::pair<bool, std::string> got{more, key.str()};
    if (logdb::reference_reopenings() == read_on || got == last || reads == kMostReadsOfAStep) return true;
    last = std::move(got);
  }
}

// Every country of the prefix index once, in key order, without the station record. Each step
// reads the files as a lookup does, so another program changing them meanwhile (an import of
// the country file, a second logger's station editor) is met as the files are on disk, and
// damage it leaves half way is read again; false when a step had to be given up while that
// program writes (the walk then ends short).
template <typename F>
bool for_each_country(F&& f) {
  logdb::FXCODESTR passed, key;
  std::optional<uint64_t> opened;  // no position of the walk's own yet
  const logdb::LookAtEveryRead each_step;  // a position kept from step to step
  for (;;) {
    bool more = false;
    if (!read_step(passed, key, more, opened)) return false;
    if (!more) return true;
    passed = key;
    if (key != kUserCode) f(key.view());
  }
}

std::string grid_line(std::string_view prefix, const Country& c) {
  std::string line;
  right_field(line, prefix, 5);
  for (bool on : c.confirmed) right_field(line, on ? "C" : "-", 4);
  return line;
}

std::string needs_line(std::string_view prefix, const Country& c) {
  std::string line = "      ";
  right_field(line, prefix, 5);
  line += "  ";
  if (!c.ssb) line += "SSB    ";
  if (!c.cw) line += "CW";
  return line;
}

std::vector<std::string> total_lines(const DxccTotals& t, int first_band_width) {
  std::string mode = "Mode ";
  for (int i = 0; i < kGridCells; ++i) right_field(mode, std::to_string(t.cells[i]), i == 0 ? 5 : 4);
  static constexpr int kBandWidths[kGridBands] = {0, 8, 8, 4, 8, 8, 8, 8, 8};
  std::string band = "Band";
  for (int i = 0; i < kGridBands; ++i)
    right_field(band, std::to_string(t.bands[i]), i == 0 ? first_band_width : kBandWidths[i]);
  std::string cw = " Total CW Countries    ", ssb = " Total SSB Countries   ",
              mixed = " Total Mixed Countries ";
  right_field(cw, std::to_string(t.cw), 4);
  right_field(ssb, std::to_string(t.ssb), 4);
  right_field(mixed, std::to_string(t.mixed), 4);
  return {mode, band, cw, ssb, mixed};
}

void say(std::string_view text) {
  platform::write(text);
  platform::line_feed();
}

bool yes(std::string_view question) {
  say(question);
  return toolkit::upcase(toolkit::read_key_code()) == 'Y';
}

struct Run {
  bool PRINTDETAIL = false, MAKENEEDSLIST = false, PRINTOUTPUT = false;
  int TOTALLINES = 0;
  platform::Printer printer;

  void print(std::string_view line) {
    if (PRINTOUTPUT && !printer.failed()) printer.line(line);
  }
  void PAGETITLE() {
    print("");
    print("");
    print(joined({std::string(1, kFormFeed), std::string(21, ' '), logger::USERID.view(),
                  " DXCC Totals from Tarvin "}));
    if (PRINTDETAIL) {
      print(kBandHeader);
      print(kModeHeader);
    }
    if (MAKENEEDSLIST) {
      print(" These are the Country/Modes not yet confirmed.");
      print("");
    }
    TOTALLINES = 5;
  }
  void counted_line(std::string_view line) {
    say(line);
    if (!PRINTOUTPUT) return;
    print(line);
    if (++TOTALLINES > kLinesPerPage) PAGETITLE();
  }

  void BANDS() {
    DxccTotals t;
    platform::clear_area();
    const bool quiet = !PRINTDETAIL && !MAKENEEDSLIST;
    if (quiet) {
      platform::move_cursor(34, 5);
      platform::write("Summarizing ");
    }
    t.complete = for_each_country([&](std::string_view prefix) {
      if (printer.failed()) return;
      if (quiet) {
        std::string shown;
        right_field(shown, prefix, 8);
        platform::move_cursor(38, 7);
        platform::write(shown);
      }
      const Country c = count_country(prefix, t);
      if (PRINTDETAIL) {
        counted_line(grid_line(prefix, c));
      } else if (MAKENEEDSLIST && !(c.cw && c.ssb)) {
        counted_line(needs_line(prefix, c));
      }
    });
    platform::clear_area();
    toolkit::SETWINDOW(logger::TOTALWINDOW);
    say(kBandHeader);
    say(kModeHeader);
    toolkit::SETWINDOW(SMALLERTOTALWINDOW);
    for (const std::string& line : total_lines(t, 9)) say(line);
    if (!t.complete) say(kCutShort);
    if (PRINTOUTPUT) {
      MAKENEEDSLIST = false;
      PRINTDETAIL = true;
      PAGETITLE();
      for (const std::string& line : total_lines(t, 10)) print(line);
      if (!t.complete) print(kCutShort);
      print(std::string(1, kFormFeed));
    }
  }
};

}  // namespace

DxccTotals count_dxcc() {
  DxccTotals t;
  t.complete = for_each_country([&](std::string_view prefix) { count_country(prefix, t); });
  return t;
}

void TOTAL() {
  const bool colour = toolkit::STYPE == toolkit::COLOR;
  const uint8_t fore = colour ? 14 : 15, back = colour ? 1 : 0, frame = colour ? 14 : 15;
  toolkit::NEWWINDOW(logger::TOTALWINDOW, "DXCC Totals from Tarvin", 1, 5, 80, 24, fore, back, frame, true);
  Run run;
  run.PRINTDETAIL = yes("Line by Line summary? - Y/N");
  if (!run.PRINTDETAIL) run.MAKENEEDSLIST = yes("Create Mixed, SSB, and CW Needs Summary? - Y/N");
  run.PRINTOUTPUT = yes("Print output? - Y/N?");
  platform::move_cursor(1, 1);
  if (run.MAKENEEDSLIST) {
    say(std::string(70, ' '));
    say("   These are Country/Modes not yet confirmed.       ");
  } else {
    say(kBandHeader);
    say(kModeHeader);
  }
  if (run.PRINTOUTPUT) {
    if (!run.printer.open()) {
      logger::ERROR(logger::TOTALWINDOW, printer_failure_message(run.printer.failure()), true);
      return;
    }
    run.PAGETITLE();
  }
  toolkit::NEWWINDOW(SMALLERTOTALWINDOW, "", 1, 7, 80, 24, fore, back, frame, false);
  toolkit::SETWINDOW(SMALLERTOTALWINDOW);
  run.BANDS();
  if (run.PRINTOUTPUT && !run.printer.close()) {
    logger::ERROR(logger::TOTALWINDOW, printer_failure_message(run.printer.failure()), true);
    return;
  }
  say("");
  say("Press Any Key To Continue");
  toolkit::read_key_code();
}

}  // namespace reports
