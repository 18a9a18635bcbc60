#pragma once
// LISTING: the log listing of the main menu's List, one QSO a line, to the screen or to the
// printer, in call-sign, prefix, date-time or file order.
#include <optional>
#include <string>

#include "logdb/globvar.h"

namespace reports {

// Items of the order menu.
inline constexpr int CODESEARCH = 1;
inline constexpr int NAMESEARCH = 2;
inline constexpr int DATETIMESEARCH = 3;
inline constexpr int UNSORTED = 4;

// The device menu, the order menu, the listing and, on the screen, the closing prompt. A
// printer that fails is reported on the error line and the listing given up.
void LIST();

// The line of a QSO on the screen (with its note, when it has one) and on the printer.
std::string screen_line(const logdb::QSOREC& QSO, const std::optional<logdb::NOTESREC>& note);
std::string printer_line(const logdb::QSOREC& QSO);

// The note the logger shows for a QSO, if it has one (every report's note column).
std::optional<logdb::NOTESREC> note_of(const logdb::QSOREC& QSO);

// The error-line text for a printer that failed.
std::string printer_failure_message(const std::string& reason);

}  // namespace reports
