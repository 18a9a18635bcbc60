/*
 * Checks the courses against a separate formula and tabled figures, the sun times against almanac
 * values, and the small helpers against exact results. The tolerances differ by purpose: tight
 * where the other formula works on the same sphere, wider where the expected figures are rounded.
 * Edge rows cover the shortcuts and guards of the module, namely one meridian, equal latitudes,
 * the poles, antipodes and arguments outside the arc cosine's range. Each test stands alone and
 * shares only the place constants and the reference function.
 */
#include "lookup/azsun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lookup {
namespace {

// An independent great-circle course and distance (haversine and atan2) on the sphere that the
// module's miles-per-degree constant implies, for positions with west-positive longitudes.
void reference(double lat1, double lon1, double lat2, double lon2, double& heading,
               double& miles) {
  // Taken from M_PI and not from the module's own constants, so an error in those would show as a
  // difference.
  const double r = M_PI / 180.0;
  const double p1 = lat1 * r, p2 = lat2 * r;
  const double dl = (-lon2 + lon1) * r;  // east-positive difference
  const double a = std::sin((p2 - p1) / 2) * std::sin((p2 - p1) / 2) +
                   std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  miles = 2 * std::asin(std::sqrt(a)) / r * kMilesPerDegree;
  heading = std::atan2(std::sin(dl) * std::cos(p2),
                       std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl)) /
            r;
  // atan2 answers between -180 and 180, while the module counts 0 to 360: -72 becomes 288.
  if (heading < 0) heading += 360;
}

struct Place {
  const char* name;
  double lat, lon;  // north and west positive
};

// West is positive, so places east of Greenwich, such as Sydney and Tokyo, carry a negative
// longitude.
constexpr Place kLondon{"London", 51.51, 0.13};
constexpr Place kNewYork{"New York", 40.71, 74.01};
constexpr Place kSydney{"Sydney", -33.87, -151.21};
constexpr Place kTokyo{"Tokyo", 35.68, -139.69};
constexpr Place kCapeTown{"Cape Town", -33.92, -18.42};
constexpr Place kRio{"Rio", -22.91, 43.17};
constexpr Place kAnchorage{"Anchorage", 61.22, 149.90};

// No pair shares a meridian or a parallel, so each one runs the full formula with both ARCCOS
// calls. London and New York are taken both ways to cover the western mirroring as well as the
// plain eastern course.
TEST(HeadingAndDistance, CityPairsAgreeWithAnIndependentGreatCircle) {
  const Place pairs[][2] = {{kLondon, kNewYork}, {kNewYork, kLondon}, {kLondon, kSydney},
                            {kSydney, kTokyo},   {kCapeTown, kRio},   {kAnchorage, kCapeTown},
                            {kTokyo, kNewYork},  {kRio, kAnchorage}};
  for (const auto& p : pairs) {
    double h = 0, d = 0, rh = 0, rd = 0;
    HEADINGANDDISTANCE(p[0].lat, p[0].lon, p[1].lat, p[1].lon, h, d);
    reference(p[0].lat, p[0].lon, p[1].lat, p[1].lon, rh, rd);
    SCOPED_TRACE(std::string(p[0].name) + " to " + p[1].name);
    EXPECT_NEAR(d, rd, 1.0);
    EXPECT_NEAR(h, rh, 0.05);
  }
}

TEST(HeadingAndDistance, KnownFigures) {
  struct Case {
    Place from, to;
    double heading, miles;  // from published great-circle tables, to a degree and ~0.5 %
  };
  const Case cases[] = {
      {kLondon, kNewYork, 288, 3461},
      {kNewYork, kLondon, 51, 3461},
      {kLondon, kTokyo, 32, 5940},
      {kLondon, kSydney, 61, 10560},
  };
  for (const auto& c : cases) {
    double h = 0, d = 0;
    HEADINGANDDISTANCE(c.from.lat, c.from.lon, c.to.lat, c.to.lon, h, d);
    SCOPED_TRACE(std::string(c.from.name) + " to " + c.to.name);
    EXPECT_NEAR(h, c.heading, 1.0);
    // Half a percent of 3461 miles allows about 17 miles either way.
    EXPECT_NEAR(d, c.miles, c.miles * 0.005);
  }
}

// Each row aims at a shortcut or a mirror. Longitudes 20 and 20.1 both round to 42 on the 1/120
// radian grid, so they count as one meridian; the course starts as 0, and the slight westward
// offset mirrors it to 360. A miles value of -1 means that only the heading is checked.
TEST(HeadingAndDistance, SpecialPositions) {
  struct Case {
    const char* what;
    double blat, blon, tlat, tlon;
    double heading, miles, tolerance;
  };
  const double quarter = 90 * 69.041;  // 90 degrees of arc
  const Case cases[] = {
      {"same point", 50, -10, 50, -10, 0, 0, 1e-9},
      {"due north, same meridian", 10, 20, 40, 20, 0, 30 * 69.041, 0.01},
      {"due south, same meridian", 40, 20, 10, 20, 180, 30 * 69.041, 0.01},
      {"north, a hair west (one meridian)", 10, 20, 40, 20.1, 360, 30 * 69.041, 0.01},
      {"equator, target 90 east", 0, 0, 0, -90, 90, quarter, 0.5},
      {"equator, target 90 west", 0, 0, 0, 90, 270, quarter, 0.5},
      {"equal latitudes east", 45, 0, 45, -60, 90, -1, 0},
      {"equal latitudes west", 45, 0, 45, 60, 270, -1, 0},
  };
  for (const auto& c : cases) {
    // No row expects a heading of -1, so an output left unwritten would fail.
    double h = -1, d = -1;
    HEADINGANDDISTANCE(c.blat, c.blon, c.tlat, c.tlon, h, d);
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(h, c.heading, 1e-3);
    if (c.miles >= 0) {
      EXPECT_NEAR(d, c.miles, c.tolerance);
    }
  }
}

TEST(HeadingAndDistance, LatitudeNinetyIsTreatedAsTheLimit) {
  double h90 = 0, d90 = 0, hl = 0, dl = 0;
  HEADINGANDDISTANCE(0, 0, 90, 45, h90, d90);
  // The limit is turned into degrees because the function takes degrees; it is about 88.9975, and
  // a latitude of 90 must give the same answers.
  HEADINGANDDISTANCE(0, 0, kLatitudeLimit * kDegreesPerRadian, 45, hl, dl);
  EXPECT_DOUBLE_EQ(d90, dl);
  EXPECT_DOUBLE_EQ(h90, hl);
  EXPECT_TRUE(std::isfinite(d90));
  // From the pole itself every course is finite.
  HEADINGANDDISTANCE(90, 0, 10, 100, h90, d90);
  EXPECT_TRUE(std::isfinite(h90));
  double rh = 0, rd = 0;
  // The reference starts from the limit latitude too, since that is where the module places a
  // station at the pole.
  reference(kLatitudeLimit * kDegreesPerRadian, 0, 10, 100, rh, rd);
  EXPECT_NEAR(d90, rd, 1.0);
}

TEST(HeadingAndDistance, NearAntipodesStayFiniteAndFar) {
  // Exactly and almost antipodal: the target's longitude is nudged, the sine in the course is
  // never zero and the distance stays within the nudge (one degree) of half the world round.
  const double half_round = 180 * 69.041;
  const double points[][4] = {{0, 0, 0, 180}, {40, 74, -40, -106}, {-33.9, -151.2, 33.9, 28.8}};
  for (const auto& p : points) {
    double h = 0, d = 0;
    HEADINGANDDISTANCE(p[0], p[1], p[2], p[3], h, d);
    EXPECT_TRUE(std::isfinite(h));
    EXPECT_GE(h, 0);
    EXPECT_LE(h, 360);
    // The nudge of 0.01745 radians is one degree, or about 69.03 miles, which just fits within 70.
    EXPECT_NEAR(d, half_round, 70.0);
  }
}

TEST(Arccos, GuardKeepsTheSideOfTheArgument) {
  EXPECT_NEAR(ARCCOS(0), kHalfPiArccos, 1e-12);
  // The module's half pi has six decimals and is about 0.0000003 short, hence a tolerance of 1e-6
  // here. The guarded results below are about 0.00004 off and need 1e-4.
  EXPECT_NEAR(ARCCOS(0.5), std::acos(0.5), 1e-6);
  EXPECT_NEAR(ARCCOS(-0.5), std::acos(-0.5), 1e-6);
  EXPECT_LT(ARCCOS(1.0), 1e-4);
  EXPECT_LT(ARCCOS(7.0), 1e-4);
  EXPECT_NEAR(ARCCOS(-1.0), M_PI, 1e-4);
  EXPECT_NEAR(ARCCOS(-1.0000001), M_PI, 1e-4);
}

TEST(DayNumber, Table) {
  EXPECT_EQ(DAYNUMBER("880101"), 1);
  EXPECT_EQ(DAYNUMBER("880301"), 60);  // leap year or not
  EXPECT_EQ(DAYNUMBER("890301"), 60);
  EXPECT_EQ(DAYNUMBER("881231"), 365);
  EXPECT_EQ(DAYNUMBER("881301"), 1);   // no month 13: no days before it
  // Too short to hold a month or a day: both read as -1 and count as 0.
  EXPECT_EQ(DAYNUMBER("88"), 0);
}

TEST(ConvertTime, Table) {
  struct Case {
    double hours;
    const char* text;
  };
  // The rows cover rounding both ways (9.7 minutes to 10, 4.2 to 4), the carry, and hours outside
  // the day: 25.5 loses a full day and -0.25 gains one.
  const Case cases[] = {
      {0, "0000"},          {12.5, "1230"},       {9 + 9.7 / 60, "0910"},
      {9 + 4.2 / 60, "0904"}, {23.75, "2345"},    {1.5, "0130"},
      {9.9999, "1000"},     // 59.99 minutes carry into the hour: never "0960"
      {23.9999, "0000"},    // and the carry goes round the clock
      {24.0, "0000"},       {25.5, "0130"},       {-0.25, "2345"},
  };
  for (const auto& c : cases) {
    toolkit::Str<4> t;
    CONVERTTIME(c.hours, t);
    EXPECT_EQ(t.str(), c.text) << c.hours;
  }
}

TEST(Sun, AgreesWithTheAlmanacToAFewMinutes) {
  struct Case {
    const char* date;
    double lat, lon;
    int rise, set;  // minutes of UTC from a published almanac
  };
  // In the Sydney row noon falls near 02:00 UTC, so taking off a half day of about 7.2 hours gives
  // a negative sunrise, which SUN wraps to the evening before.
  const Case cases[] = {
      {"880621", 51.51, 0.13, 3 * 60 + 43, 20 * 60 + 21},     // London, midsummer
      {"881221", 51.51, 0.13, 8 * 60 + 4, 15 * 60 + 54},      // London, midwinter
      {"880320", 0.0, 0.0, 6 * 60 + 4, 18 * 60 + 11},         // equator, Greenwich
      {"880101", -33.87, -151.21, 18 * 60 + 47, 9 * 60 + 10},  // Sydney: rises the day before
  };
  for (const auto& c : cases) {
    toolkit::Str<4> rise, set;
    SUN(c.date, c.lat, c.lon, rise, set);
    const auto minutes = [](const toolkit::Str<4>& t) {
      return std::stoi(t.str().substr(0, 2)) * 60 + std::stoi(t.str().substr(2, 2));
    };
    SCOPED_TRACE(std::string(c.date) + " " + rise.str() + " " + set.str());
    // The expected times all lie hours away from midnight, so a plain difference of minutes is
    // enough.
    EXPECT_NEAR(minutes(rise), c.rise, 6);
    EXPECT_NEAR(minutes(set), c.set, 6);
  }
}

// At 80 north the ARCCOS argument is above 2 in December and below -2 in June, so the half day
// shrinks to almost 0 or grows to almost 12 hours. London serves as the ordinary case, with two
// different times.
TEST(Sun, PolarDayAndNightShowNone) {
  const auto night = sun_texts("881221", 80, -15);
  EXPECT_EQ(night.rise, "None");
  EXPECT_EQ(night.set, "None");
  const auto day = sun_texts("880621", 80, -15);
  EXPECT_EQ(day.rise, "None");
  EXPECT_EQ(day.set, "None");
  const auto london = sun_texts("880621", 51.51, 0.13);
  EXPECT_EQ(london.rise.size(), 4u);
  EXPECT_NE(london.rise, london.set);
}

// The rows ending in .5 tell rounding away from zero from rounding to even, which would give 270
// and 3460. A heading of 359.6 shows as 360 and is not wrapped to 0.
TEST(FormTexts, BearingAndDistanceWidths) {
  EXPECT_EQ(bearing_text(7.4), "  7");
  EXPECT_EQ(bearing_text(270.5), "271");
  EXPECT_EQ(bearing_text(359.6), "360");
  EXPECT_EQ(distance_text(0.2), "    0");
  EXPECT_EQ(distance_text(3460.5), " 3461");
  EXPECT_EQ(distance_text(12427.9), "12428");
}

}  // namespace
}  // namespace lookup
