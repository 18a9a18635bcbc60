#pragma once
// The UTC date and time the entry form proposes: the local clock plus the configured offset.
#include <string_view>

#include "platform/system.h"
#include "toolkit/str.h"

namespace logger {

// The offset as typed ("+05:30", "-05:00", "+0530", "5"): sign and hours, then the minutes after
// the colon, or the last two of three or four digits without one, both under the one sign. What
// cannot be read counts as 0.
int utc_offset_minutes(std::string_view offset);
// True when the text is an offset the form accepts: an optional sign, then H, HH, HMM or HHMM,
// or H:MM or HH:MM, hours up to 23 and minutes up to 59; `normal` gets it as "+HH:MM".
bool read_utc_offset(std::string_view offset, toolkit::Str<6>& normal);
// Minutes as the configuration writes them: "+HH:MM" or "-HH:MM".
toolkit::Str<6> format_utc_offset(int minutes);

struct UtcProposal {
  toolkit::Str<6> date;  // YYMMDD, year modulo 100
  toolkit::Str<4> time;  // HHMM
};
// `local` plus the offset, the minutes carried into the hours and the hours into the date
// (months, years and leap days included).
UtcProposal propose_utc(const platform::LocalTime& local, std::string_view offset);

}  // namespace logger
