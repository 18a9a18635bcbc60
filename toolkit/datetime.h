#pragma once
// DATETIME: the computer's clock as the log's date and time texts.
#include "toolkit/str.h"

namespace toolkit {

inline Str<6> DATE;  // YYMMDD, the year as year modulo 100 (2026 gives 26)
inline Str<4> TIME;  // HHMM

// Sets DATE and TIME from the local clock; seconds are not used.
void GETDATETIME();

// Empties DATE and TIME (tests).
void reset_datetime();

}  // namespace toolkit
