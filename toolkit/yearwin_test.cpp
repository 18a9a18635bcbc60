/*
 * Pins how stored two-digit years are read in the window 1950-2049: single years both ways, sort
 * keys, full dates and ranges. The values include both edges of the window and the turn of the
 * century, where byte order and time order disagree. The tests share no state, so they can run in
 * any order.
 */
#include "toolkit/yearwin.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace toolkit {
namespace {

TEST(YearWindowTest, TwoDigitYearsAndBack) {
  struct Case {
    const char* yy;
    int year;
  } cases[] = {{"50", 1950}, {"88", 1988}, {"99", 1999}, {"00", 2000}, {"26", 2026}, {"49", 2049}};
  for (const Case& c : cases) {
    EXPECT_EQ(window_year(c.yy), c.year) << c.yy;
    EXPECT_EQ(two_digit_year(c.year), c.yy) << c.year;
  }
  for (const char* bad : {"", "5", "950", "9a", " 9", "-1"}) EXPECT_EQ(window_year(bad), std::nullopt) << bad;
  // 1900 and 2100 end in 00 just as 2000 does, so the last two digits alone cannot decide.
  for (int outside : {1949, 2050, 0, 1900, 2100}) EXPECT_EQ(two_digit_year(outside), std::nullopt) << outside;
}

TEST(YearWindowTest, ChronologicalKeysSortStoredDatesInTimeOrder) {
  // Byte order would put 000101 first and 991231 last; widened, 500101 becomes 19500101 and leads.
  std::vector<std::string> stored = {"0506151430", "991231", "500101", "000101", "491231", "881225", "2607041200"};
  std::sort(stored.begin(), stored.end(),
            [](const std::string& a, const std::string& b) { return chronological_key(a) < chronological_key(b); });
  const std::vector<std::string> want = {"500101", "881225", "991231", "000101", "0506151430", "2607041200", "491231"};
  EXPECT_EQ(stored, want);
  EXPECT_EQ(chronological_key("951231"), "19951231");
  EXPECT_EQ(chronological_key("0506151430"), "200506151430");
  EXPECT_EQ(chronological_key("x51231"), "x51231");  // a damaged year is left as it is
  EXPECT_EQ(chronological_key(""), "");
}

TEST(YearWindowTest, FullDatesInsideTheWindowOnly) {
  EXPECT_EQ(window_date("19881225"), "881225");
  EXPECT_EQ(window_date("20260704"), "260704");
  EXPECT_EQ(window_date("19500101"), "500101");
  EXPECT_EQ(window_date("20491231"), "491231");
  // The first two are real dates one day past either edge; 2026-7-4 has eight characters but not
  // eight digits.
  for (const char* bad : {"19491231", "20500101", "2026074", "202607041", "2026-7-4", ""})
    EXPECT_EQ(window_date(bad), std::nullopt) << bad;
}

TEST(YearWindowTest, RangesAcrossTheCenturyAreTwoWalksInTimeOrder) {
  using R = std::vector<LiteralRange>;
  EXPECT_EQ(chronological_ranges("950101", "051231"), (R{{"950101", "991231"}, {"000101", "051231"}}));
  EXPECT_EQ(chronological_ranges("880101", "881231"), (R{{"880101", "881231"}}));
  EXPECT_EQ(chronological_ranges("010101", "051231"), (R{{"010101", "051231"}}));
  EXPECT_EQ(chronological_ranges("881225", "881225"), (R{{"881225", "881225"}}));
  // Begins after it ends: 2005 to 1995, and the literal whole-log answer read in the window.
  EXPECT_TRUE(chronological_ranges("051231", "950101").empty());
  EXPECT_TRUE(range_reversed("000101", "991231"));
  // One day apart across the century, though the first text is the larger in byte order.
  EXPECT_FALSE(range_reversed("991231", "000101"));
  EXPECT_EQ(whole_window(), (R{{"500101", "991231"}, {"000101", "491231"}}));
}

}  // namespace
}  // namespace toolkit
