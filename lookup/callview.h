#pragma once
// What the entry form shows for a call, computed in one place so that the form and the
// command-line lookup give the same answers: the candidate prefix, the prefix a QSO stores,
// the country, bearing and distance from the operator's station and the sun times there.
#include <string>
#include <string_view>

#include "lookup/azsun.h"
#include "lookup/pfxfind.h"

namespace lookup {

inline constexpr std::string_view kUnknownPrefix = "UNK";
inline constexpr std::string_view kInvalidPrefix = "Invalid Prefix Entered";

// The operator's station from the "USER" record (INITUSER).
struct UserStation {
  std::string call;
  double latitude = kUnknownLatitude;
  double longitude = 0;
  bool known() const { return latitude != kUnknownLatitude; }
};
UserStation read_user_station();

// The prefix field of the form for a candidate prefix.
struct PrefixView {
  bool found = false;          // a prefix record was found
  STR5 prefix;                 // what the QSO stores: ACTUALPREFIX, "UNK", or "No Px"
  std::string country;         // as the form shows it ("" for "No Px")
  bool position_known = false; // the record's position texts are numbers
  double latitude = kUnknownLatitude;
  double longitude = 0;
};
// GETLATLONG and GETPREFIXCOUNTRY of the candidate, as the form's prefix field runs them.
// A record whose position is not a number still gives its prefix and country; only the
// bearing, distance and sun times are then left out.
PrefixView resolve_prefix(std::string_view candidate);

// The bearing, distance and sun-time fields of the form.
struct PathView {
  bool bearing_known = false;  // both positions known
  bool sun_known = false;      // the station's position known
  double heading = 0;
  double miles = 0;
  std::string bearing;   // 3 places, as the form shows it; "" when not known
  std::string distance;  // 5 places; ""
  std::string sunrise;   // HHMM or "None"; ""
  std::string sunset;
};
PathView path_view(const UserStation& user, const PrefixView& station, std::string_view date);

// All of it for one call on a date (YYMMDD), with the operator's station as it is now.
struct CallView {
  STR5 candidate;
  PrefixView prefix;
  PathView path;
};
CallView view_call(std::string_view call, std::string_view date);

// One line of the command-line lookup: call, candidate, stored prefix, country, bearing,
// distance, sunrise, sunset, separated by tabs (figures without their padding).
std::string lookup_line(std::string_view call, const CallView& view);

}  // namespace lookup
