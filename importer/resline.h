#pragma once
// One line of a contest log as a QSO: the fixed columns of a CT result file (.RES) and the QSO:
// lines of a Cabrillo 3.0 log. Pure text work; the prefix and the QSL fields are filled in by
// the import, which knows the prefix database and the operator's choice.
//
// Result file columns (1 is the first character of the line):
//
//   columns             content                                goes to
//   1 .. first blank    date month/day/year, e.g. 11/26/88     QSODATE (YYMMDD, zero-padded)
//   10 - 13             time HHMM                              QSOTIME
//   20 - 22             band in metres, leading blanks         BAND ("28" .. "1.8")
//   24 .. next blank    call sign                              CALL (at most 12)
//   39 - 41             report received                        RSTRCVD; decides MODE, RSTSENT
#include <string>
#include <string_view>

#include "logdb/globvar.h"

namespace importer {

enum class LineKind {
  kQso,     // `qso` holds the line's fields
  kSkip,    // the line is not a usable QSO: `reason` says why
  kIgnore,  // a line of no interest (a Cabrillo header, an empty Cabrillo line)
  kEnd,     // the log ends here (a result-file line without a blank, END-OF-LOG:)
};

struct ParsedLine {
  LineKind kind = LineKind::kIgnore;
  logdb::QSOREC qso;  // CALL, QSODATE, QSOTIME, BAND, MODE, RSTSENT, RSTRCVD
  std::string reason;
};

// A result-file line. A line without any blank (an empty one too) ends the import; a line whose
// date is not month/day/year, whose time is not four digits HHMM, whose band is not one of the
// six or that holds no call is skipped.
ParsedLine parse_result_line(std::string_view msg);

// Whether a file whose first line is `first_line` is a Cabrillo log.
bool is_cabrillo(std::string_view first_line);

// A line of a Cabrillo log: QSO: lines give a QSO (or a skip), END-OF-LOG: ends, the rest is
// ignored.
ParsedLine parse_cabrillo_line(std::string_view line);

// The mode a Cabrillo mode stands for: "CW", "SSB" (phone) or "ASK" (data); "" for none.
std::string_view cabrillo_mode(std::string_view mode);
// The band of a Cabrillo frequency in kHz: "1.8" .. "28"; "" outside the nine bands.
std::string_view band_of_khz(std::string_view frequency);

// The report sent with a mode: "599" on CW and the data modes, "59" on phone.
std::string_view report_sent(std::string_view mode);

}  // namespace importer
