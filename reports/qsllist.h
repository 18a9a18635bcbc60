#pragma once
// QSLLIST: the QSOs whose card has not come in, from the QSL-print index, to the screen or the
// printer, and the removal of single entries from that list.
#include <optional>
#include <string>

#include "logdb/globvar.h"

namespace reports {

// The whole run: device menu, the list, the removal question, the closing prompt.
void QSLLISTER();
// The removal dialogue: a call, then D)elete, N)ext, P)revious or Q)uit.
void DELETEQSL();

std::string qsl_screen_line(const logdb::QSOREC& QSO, const std::optional<logdb::NOTESREC>& note);
std::string qsl_printer_line(const logdb::QSOREC& QSO);

}  // namespace reports
