#pragma once
// The UTC date and time the entry form proposes: the local clock plus the configured offset.
#include <string_view>

#include "platform/system.h"
#include "toolkit/str.h"

namespace logger {

// The offset as typed ("+05:30", "-05:00", "5"): sign and hours, then minutes after the colon,
// both under the one sign. What cannot be read counts as 0.
int utc_offset_minutes(std::string_view offset);

struct UtcProposal {
  toolkit::Str<6> date;  // YYMMDD, year modulo 100
  toolkit::Str<4> time;  // HHMM
};
// `local` plus the offset, the minutes carried into the hours and the hours into the date
// (months, years and leap days included).
UtcProposal propose_utc(const platform::LocalTime& local, std::string_view offset);

}  // namespace logger
