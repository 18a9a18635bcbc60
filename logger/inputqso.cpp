#include "logger/inputqso.h"

#include <bitset>
#include <string>
#include <vector>

#include "logdb/logops.h"
#include "logger/config.h"
#include "logger/keyscan.h"
#include "logger/logrecs.h"
#include "logger/outpqso.h"
#include "logger/station.h"
#include "logger/utcclock.h"
#include "logger/windodef.h"
#include "lookup/azsun.h"
#include "lookup/callview.h"
#include "lookup/pfxfind.h"
#include "lookup/worked.h"
#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/chgdate.h"
#include "toolkit/datetime.h"
#include "toolkit/editln.h"
#include "toolkit/misctool.h"
#include "toolkit/windowu.h"

namespace logger {
namespace {

constexpr int kLastField = kFieldCount - 1;
// The date field takes nine characters while it is typed, two more than it shows.
constexpr std::size_t kLongDateWidth = 9;

// Cells a field of `width` was typed in beyond its bar go back to the window's colours.
void blank_past_bar(FIELDS f, std::size_t width) {
  const ENTRYREC& e = ENTRYFIELDS[f];
  const int past = e.X + e.MAXLEN + 1;  // the first cell right of the bar
  const uint8_t attr = platform::text_attribute();
  for (int x = past; x < e.X + static_cast<int>(width); ++x) {
    toolkit::SETWINDOWCOLOR(EDITWINDOW);
    platform::move_cursor(x, e.Y);
    platform::write_char(' ');
  }
  platform::set_text_attribute(attr);
}

const ENTRYREC& field(FIELDS f) { return ENTRYFIELDS[f]; }

template <std::size_t N>
uint8_t edit_one_of(FIELDS f, Str<N>& value, std::string_view preset,
                    std::initializer_list<std::string_view> accepted) {
  for (;;) {
    value = preset;
    const uint8_t tc = edit_field(f, value);
    show_field(f, value.view());
    if (tc == toolkit::ESC) return tc;  // Esc leaves the form whatever the field holds
    for (auto a : accepted)
      if (value == a) return tc;
  }
}

void strip_leading_blanks(std::string& s) { s.erase(0, s.find_first_not_of(' ')); }

struct Entry {
  int cur = CALLF;
  PrefixLookup pos;
  std::string rig_mode;            // the mode the rig proposed as the band field was entered
  std::bitset<kFieldCount> visited;  // the fields handled in this entry
};

struct RigState {
  bool failure_shown = false;  // a rig that does not answer is reported once per run
};
RigState& rig_state() {
  static RigState s;
  return s;
}

// The band and mode the rig is on become the band field's value and the mode field's
// proposal; a rig that does not answer leaves both as they were.
void propose_from_rig(Str<3>& band, std::string& mode) {
  mode.clear();
  if (!rig_proposal) return;
  const RigProposal rig = rig_proposal();
  if (!rig.answered) {
    if (!rig_state().failure_shown) {
      rig_state().failure_shown = true;
      ERROR(EDITWINDOW, rig.failure, false);
    }
    return;
  }
  if (!rig.band.empty()) band = rig.band;
  mode = rig.mode;
}

// The notes stored by the entry form for the QSO being typed.
struct FormNote {
  logdb::NOTESREC note;
  logdb::QSOREC keyed_as;  // the record as it was when the note was stored (call and time)
  int32_t recnum;
};
std::vector<FormNote>& form_notes() {
  static std::vector<FormNote> notes;
  return notes;
}

// CALLF: wait for the first key with the old contents still shown, then clear and edit.
void call_field(logdb::QSOREC& QSO, uint8_t& TC) {
  QSO.BAND = TEMPBAND;
  // The cursor waits in the call field, wherever the last field or lookup left it.
  toolkit::SETWINDOW(EDITWINDOW);
  field_colours();
  platform::move_cursor(field(CALLF).X, field(CALLF).Y);
  unread_key(wait_logger_key());
  CLEARFORM();
  toolkit::SETWINDOW(EDITWINDOW);
  Str<13> call = QSO.CALL;
  TC = edit_field(CALLF, call);
  QSO.CALL = toolkit::trim_blanks(call.view());  // at most 12 characters are kept
  show_field(CALLF, QSO.CALL.view());
  if (QSO.CALL.empty() && TC != toolkit::ESC) {
    toolkit::BEEP();
    field_colours();
    platform::move_cursor(47, 9);
    platform::write("Call Field is EMPTY!!!!");
  }
  Str<13> in = QSO.CALL;
  lookup::GETPREFIX(in, QSO.PREFIX);
}


// PREFIXF: the candidate prefix resolved to the actual prefix, the country and the positions.
void prefix_field(Entry& e, logdb::QSOREC& QSO) {
  if (QSO.PREFIX == lookup::kNoPrefix) {
    e.pos = PrefixLookup{};
    e.pos.station = lookup::resolve_prefix(QSO.PREFIX.view());
    COUNTRY = e.pos.station.country;
    field_colours();
    show_at(field(PREFIXF).X, field(PREFIXF).Y, "No Px", field(PREFIXF).MAXLEN);
  } else {
    e.pos = look_up_prefix(QSO.PREFIX);
  }
}

// The values the fields propose when the cursor comes to them.
Str<3> band_preset(Entry& e) {
  Str<3> band = TEMPBAND;
  propose_from_rig(band, e.rig_mode);
  return band;
}
Str<3> mode_preset(const Entry& e) { return e.rig_mode.empty() ? TEMPMODE : Str<3>(e.rig_mode); }

// F2 accepts the record as Enter through the remaining fields would have left it: every field
// not handled yet takes the value it proposes (the prefix resolved, the band and mode presets,
// the reports for the mode, today's UTC date and time, "N" for both QSL fields).
void complete_on_accept(Entry& e, logdb::QSOREC& QSO) {
  const auto untouched = [&](FIELDS f) { return !e.visited[f]; };
  if (QSO.CALL.empty()) return;  // nothing is stored
  if (untouched(PREFIXF)) prefix_field(e, QSO);
  if (untouched(BANDF)) QSO.BAND = band_preset(e);
  if (untouched(MODEF)) QSO.MODE = mode_preset(e);
  if (untouched(RSTSENTF)) QSO.RSTSENT = report_preset(QSO.MODE);
  if (untouched(RSTRCVDF)) QSO.RSTRCVD = report_preset(QSO.MODE);
  const UtcProposal now = propose_utc(platform::local_now(), UTCOFFSET.view());
  if (untouched(QSODATEF)) QSO.QSODATE = now.date;
  if (untouched(QSOTIMEF)) QSO.QSOTIME = now.time;
  if (untouched(QSLSENTF)) QSO.QSLSENT = "N";
  if (untouched(QSLRCVDF)) QSO.QSLRCVD = "N";
}

void notes_field(logdb::QSOREC& QSO, uint8_t& TC) {
  show_at(47, 9, "", 25);
  NOTEFILE.NOTES.clear();
  TC = edit_field(NOTESF, NOTEFILE.NOTES);
  if (!NOTEFILE.NOTES.empty())
    form_notes().push_back({NOTEFILE, QSO, logdb::store_note(NOTEFILE, QSO)});
  NOTEFILE.NOTES.clear();
}

void handle_field(Entry& e, logdb::QSOREC& QSO, uint8_t& TC) {
  switch (e.cur) {
    case CALLF:
      call_field(QSO, TC);
      e.visited[PREFIXF] = false;  // a new candidate prefix, resolved again
      break;
    case PREFIXF:
      prefix_field(e, QSO);
      break;
    case COUNTRYF:
      field_colours();
      show_at(field(COUNTRYF).X, field(COUNTRYF).Y, COUNTRY.view(), 25);
      break;
    case AZIMUTHF:
      show_bearing_and_sun(e.pos, true);
      break;
    case BANDF:
      QSO.BAND = band_preset(e);
      BANDMODEHELP("Band");
      TC = edit_band(QSO.BAND);
      TEMPBAND = QSO.BAND;
      break;
    case MODEF:
      QSO.MODE = mode_preset(e);
      BANDMODEHELP("Mode");
      TC = edit_mode(QSO.MODE);
      TEMPMODE = QSO.MODE;
      // The QSO worked before is only shown: its date, time and reports never enter this one.
      show_need_and_worked_before(QSO, 61);
      break;
    case RSTSENTF:
      QSO.RSTSENT = report_preset(QSO.MODE);
      TC = edit_field(RSTSENTF, QSO.RSTSENT);
      break;
    case RSTRCVDF:
      QSO.RSTRCVD = report_preset(QSO.MODE);
      TC = edit_field(RSTRCVDF, QSO.RSTRCVD);
      break;
    case QSODATEF:
      QSO.QSODATE = propose_utc(platform::local_now(), UTCOFFSET.view()).date;
      TC = edit_date(QSO.QSODATE);
      break;
    case QSOTIMEF:
      QSO.QSOTIME = propose_utc(platform::local_now(), UTCOFFSET.view()).time;
      TC = edit_time(QSO.QSOTIME);
      break;
    case QSLSENTF:
      BANDMODEHELP("QSLSent");
      TC = edit_one_of(QSLSENTF, QSO.QSLSENT, "N", {"Y", "N", "P"});
      break;
    case QSLRCVDF:
      BANDMODEHELP("QSLRcvd");
      TC = edit_one_of(QSLRCVDF, QSO.QSLRCVD, "N", {"Y", "D", "N"});
      EDITHELP();
      field_colours();
      break;
    case NOTESF:
      notes_field(QSO, TC);
      break;
    default:  // display fields: the key that brought the cursor here moves it on
      break;
  }
}

}  // namespace

lookup::PrefixView prefix_station(std::string_view prefix) {
  // "UNK" marks a call that no record matched. Looked up again (the field visited a second
  // time, or a stored QSO in the update form) its beginning would match a real prefix such as
  // UN, so it stays unknown.
  lookup::PrefixView station;
  if (prefix != lookup::kUnknownPrefix) station = lookup::resolve_prefix(prefix);
  if (!station.found) {
    // A stored "No Px" (the update form) is looked up like any other prefix and matches none.
    station.prefix = lookup::kUnknownPrefix;
    station.country = lookup::kInvalidPrefix;
  }
  return station;
}

PrefixLookup look_up_prefix(Str<5>& prefix) {
  PrefixLookup found;
  found.user = lookup::read_user_station();
  USERSLATITUDE = found.user.latitude;
  USERSLONGITUDE = found.user.longitude;
  found.station = prefix_station(prefix.view());
  field_colours();
  show_at(field(PREFIXF).X, field(PREFIXF).Y, "", 5);
  prefix = found.station.prefix;
  COUNTRY = found.station.country;
  lookup::LOOKUPBANDSCONFIRMED(prefix.view());
  for (const lookup::ConfirmedCell& cell : lookup::confirmed_row()) {
    platform::move_cursor(cell.column, 3);
    platform::write(cell.text);
  }
  field_colours();
  platform::move_cursor(field(PREFIXF).X, field(PREFIXF).Y);
  platform::write(prefix.view());
  return found;
}

void show_bearing_and_sun(const PrefixLookup& found, bool none_when_equal) {
  toolkit::GETDATETIME();
  const lookup::PathView path = lookup::path_view(found.user, found.station, toolkit::DATE.view());
  field_colours();
  if (path.bearing_known) {
    show_at(field(AZIMUTHF).X, field(AZIMUTHF).Y, path.bearing, 3);
    platform::move_cursor(46, 2);
    platform::write(path.distance);
  }
  if (!path.sun_known) return;
  std::string rise = path.sunrise, set = path.sunset;
  if (!none_when_equal) {  // the update form shows the times as SUN gives them
    Str<4> r, s;
    lookup::SUN(toolkit::DATE.view(), found.station.latitude, found.station.longitude, r, s);
    rise = r.str();
    set = s.str();
  }
  platform::move_cursor(field(RISEF).X, field(RISEF).Y);
  platform::write(rise);
  platform::move_cursor(field(SETF).X, field(SETF).Y);
  platform::write(set);
}

bool clean_band(Str<3>& band) {
  std::string b = band.str();
  strip_leading_blanks(b);
  b = b.substr(0, 2);
  if (b == "1.") b = "1.8";
  if (b == "3.") b = "3.5";
  band = b;
  for (std::string_view ok : {"1.8", "3.5", "7", "10", "14", "18", "21", "24", "28"})
    if (b == ok) return true;
  return false;
}

bool clean_mode(Str<3>& mode) {
  std::string m = mode.str();
  strip_leading_blanks(m);
  m = m.substr(0, 1);
  if (m == "C") m = "CW";
  if (m == "S") m = "SSB";
  if (m == "A") m = "ASK";
  mode = m;
  return m == "CW" || m == "SSB" || m == "ASK";
}

uint8_t edit_band(Str<3>& band) {
  for (;;) {
    const uint8_t tc = edit_field(BANDF, band);
    if (tc == toolkit::ESC) return tc;  // Esc leaves the form whatever the field holds
    if (clean_band(band)) {
      show_field(BANDF, band.view());
      return tc;
    }
  }
}

uint8_t edit_mode(Str<3>& mode) {
  for (;;) {
    const uint8_t tc = edit_field(MODEF, mode);
    const bool ok = clean_mode(mode);
    show_field(MODEF, mode.view());
    if (ok || tc == toolkit::ESC) return tc;
  }
}

void show_need(const Str<5>& prefix, const Str<3>& band, const Str<3>& mode, int x) {
  std::string find_prefix = prefix.str(), find_qsl_sent;
  lookup::FINDWORKEDPREFIXMODEBAND(find_prefix, mode.view(), band.view(), "", "", "", find_qsl_sent);
  std::string status = lookup::shown_status(find_prefix, prefix.view());
  if (status.size() < 10) status.resize(10, ' ');  // padded, never cut ("Band & Mode")
  field_colours();
  platform::move_cursor(x, 1);
  platform::write(status);
}

std::optional<int32_t> find_worked_before(const Str<12>& call, const Str<3>& band,
                                          const Str<3>& mode) {
  TARVINCALLBANDMODEKEY = logdb::call_sign_key(call.view(), band.view(), mode.view());
  const lookup::WorkedBefore w = lookup::find_worked_before(call.view(), band.view(), mode.view());
  if (!w.found) return std::nullopt;
  return w.recnum;
}

void show_worked_before(const logdb::QSOREC* found) {
  field_colours();
  if (!found) {
    show_at(10, 9, "Not wkd before", 25);
    return;
  }
  show_at(10, 9,
          "Wkd " + found->BAND.str() + " " + found->MODE.str() + " " +
              toolkit::num_to_word_date(found->QSODATE.view()),
          25);
}

std::optional<logdb::QSOREC> show_need_and_worked_before(const logdb::QSOREC& QSO, int need_x) {
  show_need(QSO.PREFIX, QSO.BAND, QSO.MODE, need_x);
  std::optional<logdb::QSOREC> before;
  if (const auto found = find_worked_before(QSO.CALL, QSO.BAND, QSO.MODE))
    before = read_qso(*found);
  show_worked_before(before ? &*before : nullptr);
  EDITHELP();
  field_colours();
  return before;
}

Str<3> report_preset(const Str<3>& mode) { return mode == "SSB" ? " 59" : "599"; }

uint8_t edit_date(Str<6>& date) {
  // Typed in up to nine cells, so that a four-digit year fits (20Dec2026); kept as DDMMMYY.
  Str<kLongDateWidth> word;
  Str<7> start;
  toolkit::NUMTOWORDDATE(date.view(), start);
  word = start.view();
  const ENTRYREC& f = ENTRYFIELDS[QSODATEF];
  uint8_t tc = 0;
  bool error = true;
  std::string shown;
  while (error) {
    field_colours();
    EDITLINE(word, kLongDateWidth, f.X, f.Y, toolkit::PRINTABLE, toolkit::TERM, tc);
    shown = toolkit::short_year_date(word.view());
    error = shown.size() > 7;  // eight characters, or a year of four with something odd
    if (!error) toolkit::CHECKDATE(shown, error);
    if (tc == toolkit::ESC) break;
    if (error) toolkit::show_error_notice("Date expected as DDMMMYY, for example 25Dec88");
  }
  show_field(QSODATEF, error ? word.view() : std::string_view(shown));
  blank_past_bar(QSODATEF, kLongDateWidth);
  if (!error) toolkit::WORDDATETONUM(date, shown);
  return tc;
}

uint8_t edit_time(Str<4>& time) {
  uint8_t tc = 0;
  bool error = true;
  while (error) {
    tc = edit_field(QSOTIMEF, time);
    toolkit::CHECKTIME(time.view(), error);
    if (tc == toolkit::ESC) break;
    if (error) toolkit::show_error_notice("Time expected as HHMM, for example 0930");
  }
  return tc;
}

void drop_form_notes() {
  for (const FormNote& n : form_notes()) logdb::remove_note(n.keyed_as, n.recnum);
  form_notes().clear();
}

void settle_form_notes(const logdb::QSOREC& stored) {
  for (const FormNote& n : form_notes()) {
    if (logdb::notes_key(n.keyed_as) == logdb::notes_key(stored)) continue;
    logdb::remove_note(n.keyed_as, n.recnum);
    logdb::store_note(n.note, stored);
  }
  form_notes().clear();
}

void INPUTQSO(logdb::QSOREC& QSO, int STARTFIELD, uint8_t& TC) {
  form_notes().clear();  // a new entry: the notes of the last one are settled
  toolkit::SETWINDOW(EDITWINDOW);
  field_colours();
  Entry e;
  e.cur = STARTFIELD;
  do {
    handle_field(e, QSO, TC);
    e.visited[e.cur] = true;
    toolkit::move_by_key(e.cur, TC, kLastField);
  } while (!toolkit::form_done(e.cur, TC));
  if (TC == toolkit::F2) complete_on_accept(e, QSO);
  toolkit::SETWINDOWCOLOR(EDITWINDOW);
}

void reset_inputqso() {
  rig_state() = RigState{};
  rig_proposal = nullptr;
  TEMPBAND = "21";
  TEMPMODE = "CW";
  COUNTRY.clear();
  form_notes().clear();
}

}  // namespace logger
