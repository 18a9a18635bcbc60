#pragma once
// The century window of the log's two-digit years. The stored dates stay YYMMDD (old files and
// the old programs read them so); wherever a year must be read as a full year, for an order, a
// range or an outside format, the years 50-99 are 1950-1999 and 00-49 are 2000-2049. This is
// the one place that says so.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

inline constexpr int kWindowFirstYear = 1950;
inline constexpr int kWindowLastYear = 2049;

// "95" -> 1995, "05" -> 2005. Anything but two digits gives nullopt.
std::optional<int> window_year(std::string_view yy);

// 1995 -> "95"; a year outside 1950-2049 gives nullopt (it cannot be stored).
std::optional<std::string> two_digit_year(int year);

// The stored date (or a key that begins with one, such as YYMMDDHHMM) with its year widened:
// "951231" -> "19951231", "0506151430" -> "200506151430". Such keys sort in time order as
// plain texts. A text whose first two characters are not digits is returned unchanged.
std::string chronological_key(std::string_view yymmdd);

// YYYYMMDD -> YYMMDD when the year lies in the window; nullopt otherwise or when the text is
// not eight digits. Month and day are not checked here.
std::optional<std::string> window_date(std::string_view yyyymmdd);

// True when the range from `from` to `to` (both YYMMDD) begins after it ends in window order.
bool range_reversed(std::string_view from, std::string_view to);

// A range of stored dates [first, last] in plain byte order, as an index search walks it; a
// date-time key belongs to it when its first six characters do.
struct LiteralRange {
  std::string first;
  std::string last;
  bool operator==(const LiteralRange&) const = default;
};

// The literal ranges, in chronological order, that together cover the dates from `from` to
// `to` (YYMMDD, window order): one range when both lie in the same century, two when the
// range crosses 2000 ("950101".."051231" gives "950101".."991231", then "000101".."051231").
// A reversed range gives none.
std::vector<LiteralRange> chronological_ranges(std::string_view from, std::string_view to);

// The whole window as ranges: 1950-1999, then 2000-2049.
std::vector<LiteralRange> whole_window();

}  // namespace toolkit
