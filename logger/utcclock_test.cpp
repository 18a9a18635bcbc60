/*
 * Checks the offset parsing and the clock arithmetic with tables of literal inputs and expected
 * results, so no test depends on the machine's clock or time zone. The first test covers the
 * lenient reading, the second the strict one and the formatter, and the third the sum with its
 * carry into the date.
 */
#include "logger/utcclock.h"

#include <gtest/gtest.h>

namespace logger {
namespace {

// "-00:30" shows that the sign must be kept apart from the hours, since -0 is 0. "-5:3" fails the
// strict form and reaches the fallback: -(5 * 60 + 3) = -303.
TEST(UtcOffset, ReadsSignHoursAndMinutesUnderOneSign) {
  struct Case {
    const char* typed;
    int minutes;
  } cases[] = {
      {"+05:30", 330}, {"-05:00", -300}, {"-05:30", -330}, {"+00:00", 0}, {"05:00", 300},
      {"-00:30", -30}, {"+5", 300},      {"", 0},          {"abc", 0},    {"+99:00", 0},
      {"+0530", 330},  {"-0500", -300},  {"+530", 330},    {"-5:3", -303},  // old free text
  };
  for (const Case& c : cases) EXPECT_EQ(utc_offset_minutes(c.typed), c.minutes) << c.typed;
}

TEST(UtcOffset, TheFormTakesHoursAndMinutesWithOrWithoutAColon) {
  struct Case {
    const char* typed;
    const char* normal;  // nullptr: refused
  } cases[] = {
      {"+05:30", "+05:30"}, {"+0530", "+05:30"}, {"-5", "-05:00"},   {"5:30", "+05:30"},
      {"-930", "-09:30"},   {"+14", "+14:00"},   {"0", "+00:00"},    {"", nullptr},
      {"+", nullptr},       {"+5x", nullptr},    {"+24:00", nullptr}, {"+05:60", nullptr},
      {"+05:3", nullptr},   {"+12345", nullptr}, {":30", nullptr},   {"+05:30:", nullptr},
  };
  for (const Case& c : cases) {
    toolkit::Str<6> normal;
    EXPECT_EQ(read_utc_offset(c.typed, normal), c.normal != nullptr) << c.typed;
    // After a refusal the content of normal is not checked.
    if (c.normal) {
      EXPECT_EQ(normal, c.normal) << c.typed;
    }
  }
  // -90 splits by magnitude into 1 hour and 30 minutes under one minus.
  EXPECT_EQ(format_utc_offset(-90), "-01:30");
  EXPECT_EQ(format_utc_offset(345), "+05:45");
}

// The rows cross midnight, month and year ends both ways; 1988 against 1989 tells a leap February
// from a plain one.
TEST(UtcProposal, CarriesMinutesHoursAndTheDate) {
  struct Case {
    platform::LocalTime local;
    const char* offset;
    const char* date;
    const char* time;
  } cases[] = {
      {{1989, 3, 5, 14, 30, 0}, "+05:30", "890305", "2000"},  // the plain sum
      {{1989, 3, 5, 14, 30, 0}, "-05:00", "890305", "0930"},
      {{1989, 3, 5, 14, 45, 0}, "+00:30", "890305", "1515"},  // minutes carry into the hour
      {{1989, 3, 5, 14, 10, 0}, "-00:30", "890305", "1340"},  // minutes borrow from the hour
      {{1989, 3, 5, 14, 10, 0}, "-05:30", "890305", "0840"},
      {{1989, 3, 5, 22, 0, 0}, "+05:00", "890306", "0300"},   // past midnight: next day
      {{1989, 3, 5, 2, 0, 0}, "-05:00", "890304", "2100"},    // before midnight: day before
      {{1989, 12, 31, 23, 30, 0}, "+01:00", "900101", "0030"},  // new year
      {{1990, 1, 1, 0, 15, 0}, "-00:30", "891231", "2345"},
      {{1988, 2, 28, 23, 0, 0}, "+02:00", "880229", "0100"},  // leap day
      {{1989, 2, 28, 23, 0, 0}, "+02:00", "890301", "0100"},
      {{2026, 3, 1, 1, 0, 0}, "-03:00", "260228", "2200"},
      {{1999, 12, 31, 20, 0, 0}, "+05:00", "000101", "0100"},  // into 2000: year 00
  };
  for (const Case& c : cases) {
    const UtcProposal p = propose_utc(c.local, c.offset);
    // Rows share offsets, so the message adds the local time to tell them apart.
    EXPECT_EQ(p.date, c.date) << c.offset << " " << c.local.hour << ":" << c.local.minute;
    EXPECT_EQ(p.time, c.time) << c.offset << " " << c.local.hour << ":" << c.local.minute;
  }
}

}  // namespace
}  // namespace logger
