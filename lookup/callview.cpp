/*
 * Turns a call sign into the fields of the entry form and into one line of text. view_call reads
 * the operator's station, takes the candidate prefix from the call, resolves it to a record, and
 * gives both positions to path_view; lookup_line then flattens the result. FINDTHEPREFIX and
 * record_position share the global prefix record, so the position must be read straight after the
 * search, before another lookup replaces it.
 */
#include "lookup/callview.h"

namespace lookup {

namespace {

std::string_view trim_left(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

}  // namespace

UserStation read_user_station() {
  UserStation user;
  INITUSER(user.call, user.latitude, user.longitude);
  return user;
}

PrefixView resolve_prefix(std::string_view candidate) {
  PrefixView view;
  // Returned before any search: the country stays empty here, while a failed search below gives
  // kInvalidPrefix.
  if (candidate == kNoPrefix) {
    view.prefix = kNoPrefix;
    return view;
  }
  STR13 search = candidate;
  // The search rewrites its argument, so it works on a copy; GETPREFIXCOUNTRY below still needs
  // the candidate as it was.
  FINDTHEPREFIX(search);
  view.found = search != kNoPrefix;
  if (!view.found) {
    view.prefix = kUnknownPrefix;
    view.country = kInvalidPrefix;
    return view;
  }
  // The search left its record in PREFIXRECORD, the one GETLATLONG would search for again;
  // only "USER" is looked up exactly there, never shortened to a country.
  double lat = kUnknownLatitude;
  double lon = 0;
  if (candidate == kUserPrefix) {
    GETLATLONG(candidate, lat, lon);
  } else {
    record_position(lat, lon);  // leaves lat at 999 when the texts are not numbers
  }
  GETPREFIXCOUNTRY(candidate, view.prefix, view.country);
  view.position_known = lat != kUnknownLatitude;
  if (view.position_known) {
    view.latitude = lat;
    view.longitude = lon;
  }
  return view;
}

PathView path_view(const UserStation& user, const PrefixView& station, std::string_view date) {
  PathView path;
  if (!station.found || !station.position_known) return path;
  if (user.known()) {
    HEADINGANDDISTANCE(user.latitude, user.longitude, station.latitude, station.longitude,
                       path.heading, path.miles);
    path.bearing_known = true;
    path.bearing = bearing_text(path.heading);
    path.distance = distance_text(path.miles);
  }
  // Needs the station's position only, hence outside the test for a known user.
  const SunTexts sun = sun_texts(date, station.latitude, station.longitude);
  path.sun_known = true;
  path.sunrise = sun.rise;
  path.sunset = sun.set;
  return path;
}

CallView view_call(std::string_view call, std::string_view date) {
  CallView view;
  const UserStation user = read_user_station();
  GETPREFIX(call, view.candidate);
  view.prefix = resolve_prefix(view.candidate.view());
  view.path = path_view(user, view.prefix, date);
  return view;
}

std::string lookup_line(std::string_view call, const CallView& view) {
  std::string line(call);
  for (std::string_view field :
       {view.candidate.view(), view.prefix.prefix.view(), std::string_view(view.prefix.country),
        trim_left(view.path.bearing), trim_left(view.path.distance),
        std::string_view(view.path.sunrise), std::string_view(view.path.sunset)}) {
    // An empty field still gets its tab, which keeps each value in its column.
    line += '\t';
    line += field;
  }
  return line;
}

}  // namespace lookup
