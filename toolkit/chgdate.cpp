/*
 * Converts dates between the stored and the typed form by cutting fixed character positions, and
 * checks typed dates and times. The converters report no errors: an unreadable month becomes
 * question marks, and short text gives a short result. The checks set their flag afresh on every
 * call, so an earlier error does not linger.
 */
#include "toolkit/chgdate.h"

#include "toolkit/misctool.h"

namespace toolkit {

namespace {

constexpr std::string_view kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Characters pos..pos+count-1 of s, 1-based; what lies beyond the end is simply not there.
std::string_view part(std::string_view s, std::size_t pos, std::size_t count) {
  // substr throws when its start lies past the end, hence this test; an overlong count it cuts by
  // itself. pos must be at least 1, since 0 would wrap round in pos - 1.
  if (pos > s.size()) return {};
  return s.substr(pos - 1, count);
}

// 1..12 for "JAN".."DEC" in any case, 0 for anything else.
int month_number(std::string_view name) {
  // The whole name must match, so a cut-off "Ju" gives 0.
  const std::string upper = UPCASESTR(name);
  for (int m = 0; m < 12; ++m)
    if (UPCASESTR(kMonthNames[m]) == upper) return m + 1;
  return 0;
}

bool less(std::string_view a, std::string_view b) { return compare_bytes(a, b) < 0; }
bool greater(std::string_view a, std::string_view b) { return compare_bytes(a, b) > 0; }

}  // namespace

std::string num_to_word_date(std::string_view NUM) {
  const std::string_view mm = part(NUM, 3, 2);
  int month = 0;
  // An empty month part starts as not digits. For 881225 the loop makes 1, then 12, and picks
  // entry 11, Dec.
  bool digits = !mm.empty();
  for (char c : mm) {
    if (c < '0' || c > '9') digits = false;
    month = month * 10 + (c - '0');
  }
  const std::string_view name = (digits && month >= 1 && month <= 12) ? kMonthNames[month - 1]
                                                                      : std::string_view("???");
  std::string out(part(NUM, 5, 2));
  out += name;
  out += part(NUM, 1, 2);
  return out;
}

std::string word_date_to_num(std::string_view WORDDATE) {
  const int month = month_number(part(WORDDATE, 3, 3));
  std::string out(part(WORDDATE, 6, 2));
  if (month == 0) {
    out += "??";
  } else {
    // Two digits are always written, so May gives 05 and October 10.
    out += static_cast<char>('0' + month / 10);
    out += static_cast<char>('0' + month % 10);
  }
  out += part(WORDDATE, 1, 2);
  return out;
}

std::string short_year_date(std::string_view typed) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // 25Dec1988 keeps characters 0 to 4 and 7 to 8; the century is dropped.
  if (typed.size() == 9 && digit(typed[5]) && digit(typed[6]) && digit(typed[7]) && digit(typed[8]))
    return std::string(typed.substr(0, 5)) + std::string(typed.substr(7, 2));
  return std::string(typed);
}

void CHECKDATE(std::string_view STRINGDATE, bool& DATEERROR) {
  const std::string_view day = part(STRINGDATE, 1, 2);
  // Just two year characters are read: 25Dec1988 would be judged by "19", so shorten such a date
  // with short_year_date first.
  const std::string_view year = part(STRINGDATE, 6, 2);
  DATEERROR = greater(day, "31") || less(day, "01") || less(year, "00") || greater(year, "99") ||
              month_number(part(STRINGDATE, 3, 3)) == 0;
  if (DATEERROR) BEEP();
}

void CHECKTIME(std::string_view STRINGTIME, bool& DATEERROR) {
  // The hour needs its leading zero: 930 splits into "93" and "0" and is refused.
  const std::string_view hour = part(STRINGTIME, 1, 2);
  const std::string_view minute = part(STRINGTIME, 3, 2);
  DATEERROR = less(hour, "00") || greater(hour, "23") || less(minute, "00") || greater(minute, "59");
  if (DATEERROR) BEEP();
}

}  // namespace toolkit
