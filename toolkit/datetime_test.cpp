/*
 * Sets the headless clock to fixed moments and checks the texts GETDATETIME stores: 5 March 1989
 * at 09:07:42 gives "890305" and "0907".
 */
#include "toolkit/datetime.h"

#include <gtest/gtest.h>

#include "platform/system.h"

namespace toolkit {
namespace {

TEST(DateTimeTest, ClockToStoredDateAndTime) {
  struct Case {
    platform::LocalTime at;
    const char* date;
    const char* time;
  } cases[] = {
      {{1989, 3, 5, 9, 7, 42}, "890305", "0907"},
      {{2026, 11, 30, 23, 59, 0}, "261130", "2359"},
      {{2000, 1, 1, 0, 0, 0}, "000101", "0000"},
      {{2009, 12, 9, 10, 5, 0}, "091209", "1005"},
  };
  platform::start_headless();
  for (const Case& c : cases) {
    // Emptied first, so a text left by the case before cannot pass for a new one.
    reset_datetime();
    platform::set_clock(c.at);
    GETDATETIME();
    EXPECT_EQ(DATE, c.date);
    EXPECT_EQ(TIME, c.time);
  }
}

}  // namespace
}  // namespace toolkit
