// Grid locators: the centres of known squares and subsquares, worked out by hand from the grid
// (20 x 10 degree fields from 180 W and 90 S, 2 x 1 degree squares, 5 x 2.5 minute subsquares),
// and the texts that are no locator with the word each gets.
#include "lookup/locator.h"

#include <gtest/gtest.h>

namespace lookup {
namespace {

TEST(GridLocator, TheCentreOfTheLastPairInTheStoredConvention) {
  struct Case {
    const char* text;
    double north, west;  // the centre; longitude west positive, as the database keeps it
    const char* written;
  };
  const Case cases[] = {
      {"JO40", 50.5, -9.0, "JO40"},                          // 9 E 50.5 N
      {"jo40", 50.5, -9.0, "JO40"},                          // any case
      {"FN31pr", 41.0 + 17 * 2.5 / 60 + 1.25 / 60, 72.0 + 45.0 / 60 - 2.5 / 60, "FN31pr"},
      {" fn31PR ", 41.0 + 17 * 2.5 / 60 + 1.25 / 60, 72.0 + 45.0 / 60 - 2.5 / 60, "FN31pr"},
      {"IO91wm", 51.5 + 1.25 / 60, 0.125, "IO91wm"},          // London, just west of Greenwich
      {"PM95", 35.5, -139.0, "PM95"},                        // Tokyo
      {"QF56", -33.5, -151.0, "QF56"},                       // Sydney: south and east
      {"AA00", -89.5, 179.0, "AA00"},                        // the first square of the grid
      {"RR99xx", 90 - 1.25 / 60, -(180 - 2.5 / 60), "RR99xx"},  // and the last subsquare
      {"JJ00aa", 1.25 / 60, -2.5 / 60, "JJ00aa"},              // beside 0 N 0 E
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const GridLocator g = read_grid_locator(c.text);
    ASSERT_TRUE(g.ok) << g.refusal;
    EXPECT_NEAR(g.latitude, c.north, 1e-9);
    EXPECT_NEAR(g.longitude, c.west, 1e-9);
    EXPECT_EQ(g.text, c.written);
    EXPECT_TRUE(looks_like_locator(c.text));
  }
  // REFERENCES: FN31pr is about 72.71 W 41.73 N.
  const GridLocator fn31pr = read_grid_locator("FN31pr");
  EXPECT_NEAR(fn31pr.longitude, 72.71, 0.005);
  EXPECT_NEAR(fn31pr.latitude, 41.73, 0.005);
}

TEST(GridLocator, AnythingElseIsRefusedWithAWord) {
  const char* kLength = "4 or 6 characters (JO40, FN31pr)";
  const char* kField = "the first two are letters A to R";
  const char* kSquare = "the third and fourth are digits";
  const char* kSubsquare = "the fifth and sixth are letters A to X";
  struct Case {
    const char* text;
    const char* refusal;
  };
  const Case cases[] = {
      {"", kLength},         {"JO", kLength},        {"JO4", kLength},      {"JO400", kLength},
      {"JO40a", kLength},    {"JO40abc", kLength},   {"JO40ab12", kLength}, {"JS40", kField},
      {"SO40", kField},      {"J040", kField},       {"4O40", kField},      {"JOA0", kSquare},
      {"JO4-", kSquare},     {"JO40ay", kSubsquare}, {"JO40a1", kSubsquare}, {"JO 4", kSquare},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const GridLocator g = read_grid_locator(c.text);
    EXPECT_FALSE(g.ok);
    EXPECT_EQ(g.refusal, c.refusal);
  }
  for (const char* degrees : {"50.1", "-8.7", "8.7E", ".5", "+12", "   ", ""}) {
    EXPECT_FALSE(looks_like_locator(degrees)) << degrees;
  }
}

}  // namespace
}  // namespace lookup
