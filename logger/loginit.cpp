#include "logger/loginit.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>

#include "logdb/openlog.h"
#include "logdb/reference_reads.h"
#include "logdb/taccess.h"
#include "logger/inputqso.h"
#include "logger/keyscan.h"
#include "logger/outpqso.h"
#include "logger/windodef.h"
#include "lookup/cty.h"
#include "lookup/locator.h"
#include "lookup/pfxfind.h"
#include "platform/console.h"
#include "toolkit/menus.h"
#include "toolkit/misctool.h"
#include "toolkit/video.h"

namespace logger {
namespace {

constexpr std::string_view kUserCode = "USER";

const ENTRYREC kStationFields[3] = {
    {20, 2, 20, "Your Call: "},
    {20, 3, 7, "Latitude: "},
    {20, 4, 7, "Longitude: "},
};
constexpr int kLastField = loginit::LONGITUDEF;

// Below the fields the position as the bearings will take it, hemispheres spelt out, since the
// stored convention (longitude positive west) surprises most operators; under it how a position
// may be typed. The rows below the three fields are free in the window.
constexpr int kLabelEnd = 19;  // the column after every label, where the bars begin
constexpr int kPositionRow = 6;
constexpr int kPositionWidth = 39;
constexpr std::string_view kPositionLabel = "Position: ";
constexpr int kHintRow = 8;
constexpr std::string_view kPositionHints[] = {
    "Degrees, north and WEST positive: 50.1, -8.7;",
    "or with the hemisphere after them: 50.1N, 8.7E;",
    "or a grid locator in either field: JO40, FN31pr.",
};
constexpr std::string_view kLatitudeExpected =
    "Latitude expected as 50.1N, 33.9S or -33.9, or a locator such as JO40";
constexpr std::string_view kLongitudeExpected =
    "Longitude expected as 8.7E, 95.7W or 95.7 (west positive), or JO40";

bool colour() { return toolkit::STYPE == toolkit::COLOR; }

void bar(const ENTRYREC& f) {
  field_colours();
  show_at(f.X - 1, f.Y, "", f.MAXLEN + 2);
}

// One half of the position as the bearings read it from the record, or why it is none.
std::optional<double> stored_degrees(std::string_view text, double limit, std::string& why,
                                     std::string_view name) {
  double value = 0;
  if (!lookup::read_position_text(text, value)) {
    why = "unknown: " + std::string(name) + " not understood";
    return std::nullopt;
  }
  if (std::fabs(value) > limit) {
    why = "unknown: " + std::string(name) + " beyond " + std::to_string(static_cast<int>(limit)) +
          " degrees";
    return std::nullopt;
  }
  return value;
}

std::string understood_position(const logdb::PREFIXREC& p) {
  if (p.LATITUDE.view().find_first_not_of(' ') == std::string_view::npos &&
      p.LONGITUDE.view().find_first_not_of(' ') == std::string_view::npos) {
    return "none yet";
  }
  std::string why;
  const std::optional<double> lat = stored_degrees(p.LATITUDE.view(), 90, why, "latitude");
  if (!lat) return why;
  const std::optional<double> lon = stored_degrees(p.LONGITUDE.view(), 180, why, "longitude");
  if (!lon) return why;
  return lookup::position_as_understood(*lat, *lon);
}

// In the window's own colours: a text to read, not a field to edit.
void show_position(const logdb::PREFIXREC& p, std::string_view after = {}) {
  toolkit::SETWINDOWCOLOR(PREFIXWINDOW);
  show_at(kLabelEnd + 1, kPositionRow, understood_position(p) + std::string(after), kPositionWidth);
  field_colours();
}

void show_value(const ENTRYREC& f, std::string_view text) { show_at(f.X, f.Y, text, f.MAXLEN); }

// What the operator left in the latitude or longitude field. A grid locator sets both halves
// to its centre; degrees with a hemisphere are put in the stored convention (north and west
// positive); plain degrees stay as typed. A text typed here that is none of these is refused
// with a word (false: the field is edited again); what the record held before passes as it was,
// and so does an empty field, which leaves the position unknown.
bool take_position(logdb::PREFIXREC& p, int field, const logdb::PREFIXREC& as_stored) {
  const bool is_latitude = field == loginit::LATITUDEF;
  toolkit::Str<7>& text = is_latitude ? p.LATITUDE : p.LONGITUDE;
  const bool typed_here = text != (is_latitude ? as_stored.LATITUDE : as_stored.LONGITUDE);
  const std::string typed(toolkit::trim_blanks(text.view()));
  if (lookup::looks_like_locator(typed)) {
    const lookup::GridLocator grid = lookup::read_grid_locator(typed);
    if (grid.ok) {
      p.LATITUDE = lookup::short_decimal_text(grid.latitude);
      p.LONGITUDE = lookup::short_decimal_text(grid.longitude);
      show_value(kStationFields[loginit::LATITUDEF], p.LATITUDE.view());
      show_value(kStationFields[loginit::LONGITUDEF], p.LONGITUDE.view());
      show_position(p, " (centre of " + grid.text + ")");
      return true;
    }
    if (typed_here) {
      toolkit::show_error_notice(typed + " is not a grid locator: " + grid.refusal);
      return false;
    }
  } else if (!typed.empty()) {
    const std::optional<double> value = lookup::read_operator_position(typed, is_latitude);
    if (value && !std::isdigit(static_cast<unsigned char>(typed.back()))) {
      text = lookup::short_decimal_text(*value);
      show_value(kStationFields[field], text.view());
    } else if (!value && typed_here) {
      toolkit::show_error_notice(is_latitude ? kLatitudeExpected : kLongitudeExpected);
      return false;
    }
  }
  show_position(p);
  return true;
}

// The record number of the "USER" record, 0 when there is none.
int32_t find_user_record() {
  logdb::FXCODESTR key = logdb::prefix_key(kUserCode);
  int32_t recnum = 0;
  logdb::FINDKEY(logdb::PREFIXINDEXFILE, recnum, key);
  return logdb::OK ? recnum : 0;
}

template <std::size_t N>
uint8_t edit(toolkit::Str<N>& value, const ENTRYREC& f) {
  uint8_t tc = 0;
  EDITLINE(value, f.MAXLEN, f.X, f.Y, toolkit::PRINTABLE, toolkit::TERM, tc);
  return tc;
}

// Writes the record back, or adds it with its key when it is new. INITFIND's change of the
// reference files flushes it when the editor closes, so that a crash cannot take it back.
void store(logdb::PREFIXREC& p, int32_t recnum) {
  if (recnum > 0) {
    logdb::PUTREC(logdb::DATFPREFIX, recnum, p);
  } else {
    p.PREFIXCODE = kUserCode;
    p.ACTUALPREFIX = kUserCode;
    logdb::ADDREC(logdb::DATFPREFIX, recnum, p);
    logdb::FXCODESTR key = logdb::prefix_key(p);
    logdb::ADDKEY(logdb::PREFIXINDEXFILE, recnum, key);
  }
  logdb::FLUSHLOG();
}

}  // namespace

namespace loginit {

void SETUP() {
  const bool c = colour();
  toolkit::NEWWINDOW(PREFIXWINDOW, "Prefix Record", 10, 3, 71, 20, 15, c ? 1 : 0, c ? 14 : 15, false);
  toolkit::NEWWINDOW(PREFIXFRAMEWINDOW, "Prefix Database", 1, 1, 80, 22, 15, 0, c ? 4 : 15, false);
  toolkit::NEWWINDOW(MAINWINDOW, "Main Window Outline", 1, 1, 80, 25, 15, 0, 0, true);
  PREFIXOUTFORM();
  UPDATERECCOUNT();
}

void PREFIXOUTFORM() {
  toolkit::DISPLAYWINDOW(PREFIXFRAMEWINDOW);
  toolkit::DISPLAYWINDOW(PREFIXWINDOW);
  for (const ENTRYREC& f : kStationFields) {
    toolkit::SETWINDOWCOLOR(PREFIXWINDOW);
    platform::move_cursor(f.X - 1 - static_cast<int>(f.PROMPT.size()), f.Y);
    platform::write(f.PROMPT);
    bar(f);
  }
  toolkit::SETWINDOWCOLOR(PREFIXWINDOW);
  platform::move_cursor(kLabelEnd - static_cast<int>(kPositionLabel.size()), kPositionRow);
  platform::write(kPositionLabel);
  for (int i = 0; i < static_cast<int>(std::size(kPositionHints)); ++i) {
    platform::move_cursor(kLabelEnd - static_cast<int>(kPositionLabel.size()), kHintRow + i);
    platform::write(kPositionHints[i]);
  }
}

void UPDATERECCOUNT() {
  toolkit::SETWINDOW(MAINWINDOW);
  toolkit::SETCOLOR(15, colour() ? 2 : 0);
  const int count = static_cast<int>(logdb::USEDRECS(logdb::DATFPREFIX));
  char text[32];
  std::snprintf(text, sizeof text, " %5d record%s", count, count == 1 ? "  " : "s ");
  platform::move_cursor(57, 2);
  platform::write(text);
  toolkit::SETWINDOWCOLOR(MAINWINDOW);
}

void OUTQSO(const logdb::PREFIXREC& PREFIX) {
  toolkit::SETWINDOW(PREFIXWINDOW);
  field_colours();
  const std::string_view values[3] = {PREFIX.COUNTRY.view(), PREFIX.LATITUDE.view(),
                                      PREFIX.LONGITUDE.view()};
  for (int i = 0; i < 3; ++i) {
    const ENTRYREC& f = kStationFields[i];
    bar(f);
    platform::move_cursor(f.X, f.Y);
    platform::write(values[i]);
  }
  show_position(PREFIX);
}

void INPUTQSO(logdb::PREFIXREC& PREFIX, int STARTFIELD, uint8_t& TC) {
  toolkit::SETWINDOW(PREFIXWINDOW);
  field_colours();
  const logdb::PREFIXREC as_stored = PREFIX;
  int field = STARTFIELD;
  for (;;) {
    const ENTRYREC& f = kStationFields[field];
    if (field == COUNTRYF) {
      TC = edit(PREFIX.COUNTRY, f);
      show_value(f, PREFIX.COUNTRY.view());
    } else {
      TC = edit(field == LATITUDEF ? PREFIX.LATITUDE : PREFIX.LONGITUDE, f);
      // Esc abandons the whole record, so there is nothing to refuse then.
      if (TC != toolkit::ESC && !take_position(PREFIX, field, as_stored)) continue;
    }
    toolkit::move_by_key(field, TC, kLastField);
    if (toolkit::form_done(field, TC)) break;
  }
  toolkit::SETWINDOWCOLOR(EDITWINDOW);
}

void EDITHELP() {
  toolkit::show_prompt_bar(MAINWINDOW, toolkit::USERMENUHELP, toolkit::USERMENUHELP.HELPCOLOR);
  toolkit::SETWINDOW(PREFIXWINDOW);
}

void EDITRECORD(logdb::PREFIXREC& PREFIX, int32_t RECNUM) {
  EDITHELP();
  const logdb::PREFIXREC stored = PREFIX;
  uint8_t tc = 0;
  INPUTQSO(PREFIX, COUNTRYF, tc);
  if (tc == toolkit::ESC) {
    PREFIX = stored;
    OUTQSO(PREFIX);
    return;
  }
  store(PREFIX, RECNUM);
}

}  // namespace loginit

void INITFIND() {
  {
    // The prefix database has one writer at a time: the station is not edited while the prefix
    // editor (or an import) has it.
    const logdb::ReferenceChange change;
    if (!change.refusal().empty()) {
      ERROR(MAINWINDOW, change.refusal(), true);
      return;
    }
    loginit::SETUP();
    logdb::PREFIXREC user;
    const int32_t recnum = find_user_record();
    if (recnum > 0) logdb::GETREC(logdb::DATFPREFIX, recnum, user);
    loginit::OUTQSO(user);
    loginit::EDITRECORD(user, recnum);
  }
  platform::set_normal_attribute();
  platform::set_output_area(1, 1, platform::kCols, platform::kRows);
  platform::clear_area();
}

void WHOISUSER(toolkit::Str<20>& USERID) {
  USERID.clear();
  logdb::PREFIXREC user;
  bool found = false;
  const bool read = logdb::read_reference_files([&] {
    const int32_t recnum = find_user_record();
    found = recnum > 0;
    if (found) logdb::GETREC(logdb::DATFPREFIX, recnum, user);
  });
  if (read && found) USERID = user.COUNTRY;
}

}  // namespace logger
