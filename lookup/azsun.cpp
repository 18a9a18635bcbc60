/*
 * Works out great-circle courses and the times of sunrise and sunset by plain trigonometry, and
 * formats the results for display. HEADINGANDDISTANCE and SUN both rest on ARCCOS, whose guard
 * replaces arguments at or beyond 1 in size. SUN takes its day from DAYNUMBER and passes hours to
 * CONVERTTIME; sun_texts then reads two equal times as a day without rise or set. Nothing is kept
 * between calls.
 */
#include "lookup/azsun.h"

#include <cmath>
#include <cstdio>

namespace lookup {

namespace {

constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Two characters of a date read as a number; anything but two digits reads as -1.
int two_digits(std::string_view s, std::size_t at) {
  if (s.size() < at + 2 || !is_digit(s[at]) || !is_digit(s[at + 1])) return -1;
  return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

// Holds a latitude (in radians) to about 89 degrees either side, because the course formula
// divides by the cosine of the base latitude, which vanishes at a pole.
double clamp_latitude(double lat) {
  if (lat > kLatitudeLimit) return kLatitudeLimit;
  if (lat < -kLatitudeLimit) return -kLatitudeLimit;
  return lat;
}

}  // namespace

long round_half_away(double x) { return std::lround(x); }

double ARCCOS(double ARGUMENT) {
  if (ARGUMENT * ARGUMENT >= 1.0 || std::isnan(ARGUMENT)) {
    // NaN compares false with 0 and so takes the positive guard. The guard gives an angle about
    // 0.00004 radians from 0 or from pi, and keeps the square root below from being zero.
    ARGUMENT = ARGUMENT < 0 ? -kArccosGuard : kArccosGuard;
  }
  return kHalfPiArccos - std::atan(ARGUMENT / std::sqrt(1.0 - ARGUMENT * ARGUMENT));
}

void HEADINGANDDISTANCE(double BASELATITUDE, double BASELONGITUDE, double TARGETLATITUDE,
                        double TARGETLONGITUDE, double& HEADING, double& DISTANCE) {
  double base_lat = clamp_latitude(BASELATITUDE / kDegreesPerRadian);
  double base_lon = BASELONGITUDE / kDegreesPerRadian;
  double target_lat = clamp_latitude(TARGETLATITUDE / kDegreesPerRadian);
  double target_lon = TARGETLONGITUDE / kDegreesPerRadian;

  // Near the antipode sin(d), a divisor of the course, almost vanishes. Longitudes more than 179
  // degrees apart with opposite latitudes on the 1/120 radian grid move the target by about one
  // degree: 40 and -40 round to 84 and -84, which match.
  if (std::fabs(base_lon - target_lon) > kAntipodeLongitudeDifference &&
      -round_half_away(base_lat * kMeridianGrain) == round_half_away(target_lat * kMeridianGrain)) {
    target_lon += kAntipodeNudge;
  }

  double d = 0;
  double h = 0;
  // Longitudes that round to the same 1/120 radian (about half a degree) count as one meridian, so
  // the course is plain north or south.
  if (round_half_away(target_lon * kMeridianGrain) == round_half_away(base_lon * kMeridianGrain)) {
    d = std::fabs(base_lat - target_lat);
    h = base_lat > target_lat ? kPi : 0.0;
  } else {
    d = ARCCOS(std::sin(base_lat) * std::sin(target_lat) +
               std::cos(base_lat) * std::cos(target_lat) * std::cos(base_lon - target_lon));
    if (base_lat == target_lat) {
      h = kPi / 2;
    } else {
      h = ARCCOS((std::sin(target_lat) - std::sin(base_lat) * std::cos(d)) /
                 (std::sin(d) * std::cos(base_lat)));
    }
  }
  // ARCCOS covers only 0 to pi, the eastern half. Longitudes grow westward, so a positive sine
  // means a target to the west, and the course is mirrored: 72 becomes 288.
  if (std::sin(target_lon - base_lon) > 0) h = 2 * kPi - h;

  DISTANCE = d * 180.0 * kMilesPerDegree / kPi;
  HEADING = h * kDegreesPerRadian;
}

int DAYNUMBER(std::string_view DATE) {
  const int month = two_digits(DATE, 2);
  int day = two_digits(DATE, 4);
  if (day < 0) day = 0;
  const int before = (month >= 1 && month <= 12) ? kDaysBeforeMonth[month - 1] : 0;
  return before + day;
}

void CONVERTTIME(double TIME, toolkit::Str<4>& NEWTIME) {
  if (!std::isfinite(TIME)) TIME = 0;
  TIME = std::fmod(TIME, 24.0);
  // fmod keeps the sign, so -0.25 is still negative here and becomes 23.75, or "2345".
  if (TIME < 0) TIME += 24.0;
  long hour = static_cast<long>(std::trunc(TIME));
  long minute = round_half_away((TIME - static_cast<double>(hour)) * 60.0);
  if (minute >= 60) {
    minute -= 60;
    hour += 1;
  }
  hour %= 24;
  const char text[4] = {static_cast<char>('0' + hour / 10), static_cast<char>('0' + hour % 10),
                        static_cast<char>('0' + minute / 10), static_cast<char>('0' + minute % 10)};
  NEWTIME = std::string_view(text, 4);
}

void SUN(std::string_view DAT, double LATITUDE, double LONGITUDE, toolkit::Str<4>& SUNRISETIME,
         toolkit::Str<4>& SUNSETTIME) {
  const double lat = LATITUDE / kDegreesPerRadian;
  const double lon = LONGITUDE / kDegreesPerRadian;
  const int n = DAYNUMBER(DAT);
  const double c = (n - 1.5) * kDayConstant;

  const double eq_of_time =
      (-1.842 * std::sin(c - 0.05952) - 2.482 * std::sin(2 * c + 0.3557) -
       0.079 * std::sin(3 * c + 0.2967) - 0.055 * std::sin(4 * c + 0.6981) -
       0.003 * std::sin(5 * c + 0.7156)) /
      15.0;
  const double declination =
      (0.379 - 23.267 * std::cos(c + 0.1793) - 0.381 * std::cos(2 * c + 0.1292) -
       0.171 * std::cos(3 * c + 0.5184) - 0.008 * std::cos(4 * c + 0.4538) -
       0.003 * std::cos(5 * c + 1.658)) *
      kRadiansPerDegree;

  // West longitude delays noon by an hour for each 15 degrees, so 75 west adds 5 hours.
  const double noon = 12.0 - eq_of_time + (lon * kDegreesPerRadian) / 15.0;
  // If the sun never crosses the rise altitude, the ARCCOS argument is out of range and this comes
  // out near 0 or 12 hours. Rise and set then fall about a second apart once wrapped, which is
  // what sun_texts looks for.
  const double half_day =
      ARCCOS((kRiseSetAltitude - std::sin(lat) * std::sin(declination)) /
             (std::cos(lat) * std::cos(declination))) *
      kDegreesPerRadian / 15.0;

  double sunrise = noon - half_day;
  double sunset = noon + half_day;
  if (sunset > 24) sunset -= 24;
  if (sunset < 0) sunset += 24;
  if (sunrise < 0) sunrise += 24;
  if (sunrise > 24) sunrise -= 24;
  CONVERTTIME(sunrise, SUNRISETIME);
  CONVERTTIME(sunset, SUNSETTIME);
}

std::string bearing_text(double heading) {
  char text[32];
  std::snprintf(text, sizeof text, "%3ld", round_half_away(heading));
  return text;
}

std::string distance_text(double miles) {
  char text[32];
  std::snprintf(text, sizeof text, "%5ld", round_half_away(miles));
  return text;
}

SunTexts sun_texts(std::string_view date, double latitude, double longitude) {
  toolkit::Str<4> rise;
  toolkit::Str<4> set;
  SUN(date, latitude, longitude, rise, set);
  if (rise == set) return {"None", "None"};
  return {rise.str(), set.str()};
}

}  // namespace lookup
