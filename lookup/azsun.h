#pragma once
// AZSUN: great-circle bearing and distance between two stations and the sun's rise and set at
// the other end, plus the texts the entry form shows for them.
//
// Positions are decimal degrees, latitude positive north and longitude positive WEST of
// Greenwich; 999 as a latitude means the position is unknown (kUnknownLatitude). Distances are
// statute miles, bearings degrees clockwise from true north, times hours of UTC.
#include <string>
#include <string_view>

#include "toolkit/str.h"

namespace lookup {

inline constexpr double kUnknownLatitude = 999.0;

inline constexpr double kDegreesPerRadian = 57.29577951;
inline constexpr double kRadiansPerDegree = 0.0174532925;  // the declination only
inline constexpr double kPi = 3.14159265359;
inline constexpr double kHalfPiArccos = 1.570796;
inline constexpr double kArccosGuard = 0.999999999;
inline constexpr double kLatitudeLimit = 1.5533;
inline constexpr double kAntipodeLongitudeDifference = 3.124139;
inline constexpr double kMeridianGrain = 120.0;
inline constexpr double kAntipodeNudge = 0.01745;
inline constexpr double kMilesPerDegree = 69.041;
inline constexpr double kDayConstant = 0.017202;
inline constexpr double kRiseSetAltitude = -0.01454;

// Arc cosine in radians. An argument whose square is 1 or more is replaced by the guard value
// with the argument's sign, so that the result stays finite and on the right side of pi/2.
double ARCCOS(double ARGUMENT);

// Bearing (0 to 360 degrees) and distance (statute miles) from base to target.
void HEADINGANDDISTANCE(double BASELATITUDE, double BASELONGITUDE, double TARGETLATITUDE,
                        double TARGETLONGITUDE, double& HEADING, double& DISTANCE);

// Day of the year of a YYMMDD date (leap years are not counted: 1 March is always 60). A month
// outside 01 to 12 counts no days before it; a day that is not a number counts 0.
int DAYNUMBER(std::string_view DATE);

// Hours of UTC to HHMM. Minutes that round to 60 carry into the hour, and the hour is taken
// round the clock (24 becomes 00), so the text is always a time of day.
void CONVERTTIME(double TIME, toolkit::Str<4>& NEWTIME);

// Sunrise and sunset in UTC at the position, on the YYMMDD date.
void SUN(std::string_view DAT, double LATITUDE, double LONGITUDE, toolkit::Str<4>& SUNRISETIME,
         toolkit::Str<4>& SUNSETTIME);

// ---- the entry form's texts -----------------------------------------------------------------

// Rounds half away from zero, as every rounding of this module does.
long round_half_away(double x);
// The bearing to the nearest whole degree, right-aligned in 3 places ("  7", "271").
std::string bearing_text(double heading);
// The distance to the nearest whole mile, right-aligned in 5 places (" 4127").
std::string distance_text(double miles);

struct SunTexts {
  std::string rise;  // HHMM, or "None"
  std::string set;
};
// SUN for the date and position, with "None" for both when they come out alike (no sunrise or
// no sunset that day).
SunTexts sun_texts(std::string_view date, double latitude, double longitude);

}  // namespace lookup
