#pragma once
// Log sheets: the QSOs of a range of dates in date and time order under a line for each day,
// paged with headings naming the station, to the printer or a .LOG file and always on the
// screen. (Part of the label unit: PRINTON and FILEON are shared with the labels.)
#include <cstdint>
#include <optional>
#include <string>

#include "logdb/globvar.h"

namespace reports {

inline std::string LOGPRINTNAME;     // as typed, without ".LOG"
inline std::string BEGINNINGDATE;    // YYMMDD; empty: from the window's first year
inline std::string ENDINGDATE;       // YYMMDD; empty: to the window's last year
inline uint16_t PAGELENGTH = 66;

void PRINTLOGRIGHTNOW();

// The lines of a sheet.
std::string day_line(std::string_view QSODATE);  // 25-Dec-88
std::string sheet_entry_line(const logdb::QSOREC& QSO, const std::optional<logdb::NOTESREC>& note,
                             bool screen);

}  // namespace reports
