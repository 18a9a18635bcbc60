/*
 * Converts between stored dates with two-digit years and full years inside a fixed hundred-year
 * window. Stored texts do not sort by time across the century, so comparisons go through a key
 * with the century in front, and a range that crosses it is split into two that each sort
 * correctly.
 */
#include "toolkit/yearwin.h"

namespace toolkit {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Last day of the 1900s and first of the 2000s as stored texts.
constexpr std::string_view kCenturyEnd = "991231";
constexpr std::string_view kCenturyStart = "000101";

}  // namespace

std::optional<int> window_year(std::string_view yy) {
  if (yy.size() != 2 || !is_digit(yy[0]) || !is_digit(yy[1])) return std::nullopt;
  const int two = (yy[0] - '0') * 10 + (yy[1] - '0');
  return two >= kWindowFirstYear % 100 ? 1900 + two : 2000 + two;
}

std::optional<std::string> two_digit_year(int year) {
  if (year < kWindowFirstYear || year > kWindowLastYear) return std::nullopt;
  const int two = year % 100;
  // Both digits are built separately to keep a leading zero: 2005 gives "05".
  return std::string{static_cast<char>('0' + two / 10), static_cast<char>('0' + two % 10)};
}

std::string chronological_key(std::string_view yymmdd) {
  const auto year = window_year(yymmdd.substr(0, std::min<std::size_t>(2, yymmdd.size())));
  // Without two leading digits there is no century to add, so the text is its own key.
  if (!year) return std::string(yymmdd);
  return std::string(*year < 2000 ? "19" : "20") + std::string(yymmdd);
}

std::optional<std::string> window_date(std::string_view yyyymmdd) {
  if (yyyymmdd.size() != 8) return std::nullopt;
  int year = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    if (!is_digit(yyyymmdd[i])) return std::nullopt;
    if (i < 4) year = year * 10 + (yyyymmdd[i] - '0');
  }
  const auto yy = two_digit_year(year);
  if (!yy) return std::nullopt;
  // Month and day are checked only for being digits.
  return *yy + std::string(yyyymmdd.substr(4));
}

bool range_reversed(std::string_view from, std::string_view to) {
  return chronological_key(from) > chronological_key(to);
}

std::vector<LiteralRange> chronological_ranges(std::string_view from, std::string_view to) {
  if (range_reversed(from, to)) return {};
  const auto y_from = window_year(from.substr(0, std::min<std::size_t>(2, from.size())));
  const auto y_to = window_year(to.substr(0, std::min<std::size_t>(2, to.size())));
  const bool crosses = y_from && y_to && *y_from < 2000 && *y_to >= 2000;
  if (!crosses) return {{std::string(from), std::string(to)}};
  // "980601" to "020315" becomes "980601" to "991231" and "000101" to "020315".
  return {{std::string(from), std::string(kCenturyEnd)}, {std::string(kCenturyStart), std::string(to)}};
}

// These literals must agree with the window's year constants.
std::vector<LiteralRange> whole_window() { return chronological_ranges("500101", "491231"); }

}  // namespace toolkit
