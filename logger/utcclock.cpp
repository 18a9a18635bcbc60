/*
 * Turns the local clock and an offset text into the proposed UTC date and time. propose_utc reads
 * the offset through utc_offset_minutes, adds it to the minutes of the day and carries whole days
 * through a day count, so month ends and leap days need no cases of their own. As the offset is
 * added, a clock ahead of UTC needs a negative one. utc_offset_minutes tries the strict
 * read_utc_offset first and falls back to a looser reading.
 */
#include "logger/utcclock.h"

#include <cstdio>
#include <string>

namespace logger {

using toolkit::Str;

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
long days_from_civil(int y, int m, int d) {
  // The year runs from March here, so a leap day is its last day and shifts no month within it.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(long z, int& y, int& m, int& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  // Leap days come out before the division by 365: on the last day of an era 146096 - 100 + 4 - 1
  // = 145999 gives 399, not 400.
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Reads the leading digits of `s`; false when there are none.
bool read_number(std::string_view s, int& value) {
  value = 0;
  // Stops after four digits, so a long number cannot overflow the int.
  std::size_t i = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i < 4) value = value * 10 + (s[i++] - '0');
  return i > 0;
}

}  // namespace

int utc_offset_minutes(std::string_view offset) {
  while (!offset.empty() && offset.front() == ' ') offset.remove_prefix(1);
  Str<6> normal;
  if (read_utc_offset(offset.substr(0, offset.find(' ')), normal)) {
    const int minutes = ((normal[1] - '0') * 10 + (normal[2] - '0')) * 60 +
                        (normal[4] - '0') * 10 + (normal[5] - '0');
    return normal[0] == '-' ? -minutes : minutes;
  }
  // Any other text as the old files may hold it: sign and hours, minutes after a colon.
  int sign = 1;
  if (!offset.empty() && (offset.front() == '+' || offset.front() == '-')) {
    sign = offset.front() == '-' ? -1 : 1;
    offset.remove_prefix(1);
  }
  int hours = 0, minutes = 0;
  if (!read_number(offset, hours)) return 0;
  const auto colon = offset.find(':');
  if (colon != std::string_view::npos) read_number(offset.substr(colon + 1), minutes);
  if (hours > 23 || minutes > 59) return 0;
  return sign * (hours * 60 + minutes);
}

bool read_utc_offset(std::string_view offset, Str<6>& normal) {
  char sign = '+';
  if (!offset.empty() && (offset.front() == '+' || offset.front() == '-')) {
    sign = offset.front();
    offset.remove_prefix(1);
  }
  std::string digits;
  std::size_t colon = std::string_view::npos;
  for (std::size_t i = 0; i < offset.size(); ++i) {
    const char c = offset[i];
    if (c == ':' && colon == std::string_view::npos && i > 0) {
      // Keeps the count of digits before the colon, which is where the minutes start in digits; a
      // leading or second colon ends in the refusal below.
      colon = digits.size();
    } else if (c >= '0' && c <= '9') {
      digits += c;
    } else {
      return false;
    }
  }
  int hours = 0, minutes = 0;
  if (colon != std::string_view::npos) {
    if (colon > 2 || digits.size() != colon + 2) return false;  // H:MM or HH:MM
    hours = std::stoi(digits.substr(0, colon));
    minutes = std::stoi(digits.substr(colon));
  } else if (digits.size() >= 1 && digits.size() <= 2) {
    hours = std::stoi(digits);
  } else if (digits.size() >= 3 && digits.size() <= 4) {
    hours = std::stoi(digits.substr(0, digits.size() - 2));
    minutes = std::stoi(digits.substr(digits.size() - 2));
  } else {
    return false;
  }
  if (hours > 23 || minutes > 59) return false;
  // Reached only by an accepted text, so a refusal leaves normal as it was; "-0" becomes "+00:00".
  normal = format_utc_offset(sign == '-' ? -(hours * 60 + minutes) : hours * 60 + minutes);
  return true;
}

Str<6> format_utc_offset(int minutes) {
  const int magnitude = minutes < 0 ? -minutes : minutes;
  char text[16];
  // The modulo holds the hours to two digits, so the text fits six characters.
  std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', magnitude / 60 % 100,
                magnitude % 60);
  return Str<6>(std::string_view(text));
}

UtcProposal propose_utc(const platform::LocalTime& local, std::string_view offset) {
  long total = local.hour * 60 + local.minute + utc_offset_minutes(offset);
  long day = days_from_civil(local.year, local.month, local.day);
  // Division rounds toward zero, so a negative total is lifted first: 00:15 with "-00:30" gives
  // -15, then 1425 on the day before, which is 23:45.
  while (total < 0) {
    total += 24 * 60;
    --day;
  }
  day += total / (24 * 60);
  total %= 24 * 60;
  int y, m, d;
  civil_from_days(day, y, m, d);
  char date[16], time[16];
  std::snprintf(date, sizeof date, "%02d%02d%02d", ((y % 100) + 100) % 100, m, d);
  std::snprintf(time, sizeof time, "%02ld%02ld", total / 60, total % 60);
  return {date, time};
}

}  // namespace logger
