#pragma once
// The QSO entry form: one contact typed field by field, with the lookups, defaults and checks
// of every field (INPUTQSO), and the pieces of it that the update form shares.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "logdb/globvar.h"
#include "logger/keyscan.h"
#include "logger/outpqso.h"
#include "lookup/callview.h"
#include "toolkit/str.h"

namespace logger {

using toolkit::Str;

// Kept from one entry to the next for the whole run.
inline Str<3> TEMPBAND = "21";
inline Str<3> TEMPMODE = "CW";
inline Str<25> COUNTRY;  // the country of the prefix looked up last

// What the rig says as the band field is entered; the program plugs the reading in when a rig
// is configured. band and mode are the log's texts, "" when the rig gave none of the log's.
struct RigProposal {
  bool answered = false;
  std::string band, mode;
  std::string failure;  // when not answered: shown on the error line, once per run
};
inline std::function<RigProposal()> rig_proposal;

// Runs one entry from STARTFIELD; TC returns Enter (the operator went through the last field),
// F2 or Esc. The caller decides what to do with the record.
void INPUTQSO(logdb::QSOREC& QSO, int STARTFIELD, uint8_t& TC);

// A note is stored as soon as its field is left, under the call and time the form holds then.
// The QSO that INPUTQSO returns settles the notes stored for it: when it is not stored (Esc, an
// empty call) they go again; when it is, each is moved to the QSO's own notes key if the call
// or time changed after the note was typed.
void drop_form_notes();
void settle_form_notes(const logdb::QSOREC& stored);

// ---- shared with the update form ------------------------------------------------------------

// Edits a text field at its place in the form (any printable character); returns the key that
// ended it.
template <std::size_t N>
uint8_t edit_field(FIELDS f, Str<N>& value) {
  uint8_t tc = 0;
  field_colours();
  const ENTRYREC& e = ENTRYFIELDS[f];
  EDITLINE(value, e.MAXLEN, e.X, e.Y, toolkit::PRINTABLE, toolkit::TERM, tc);
  return tc;
}


// What the prefix field found: the operator's station as the "USER" record gives it now and
// the prefix's record, both from the lookups the command-line lookup uses as well.
struct PrefixLookup {
  lookup::UserStation user;
  lookup::PrefixView station;
};
// The prefix field: the operator's and the prefix's positions, the actual prefix and COUNTRY,
// the confirmed bands on row 3; "UNK" and "Invalid Prefix Entered" for a prefix that no record
// matches (a stored "No Px" included). The prefix is shown at its field.
PrefixLookup look_up_prefix(Str<5>& prefix);
// What look_up_prefix finds for a prefix, without drawing anything.
lookup::PrefixView prefix_station(std::string_view prefix);
// Bearing and distance when both positions are known, sunrise and sunset when the station's is,
// at their places, for today's date. With `none_when_equal` equal rise and set times show as
// "None".
void show_bearing_and_sun(const PrefixLookup& found, bool none_when_equal);
// The band field's clean-up: leading blanks dropped, two characters kept, "1." -> "1.8",
// "3." -> "3.5". True when the result is a band.
bool clean_band(Str<3>& band);
// The mode field's clean-up: one character kept, C/S/A -> CW/SSB/ASK. True when a mode.
bool clean_mode(Str<3>& mode);
// Edits the band (or mode) at its field until it is valid.
uint8_t edit_band(Str<3>& band);
uint8_t edit_mode(Str<3>& mode);
// Needed, worked or confirmed: the status of the prefix on this band and mode, at column x of
// row 1, padded to 10.
void show_need(const Str<5>& prefix, const Str<3>& band, const Str<3>& mode, int x);
// The QSO the worked-before line shows: one on this band and mode, one on a later band of the
// call, or the call's first one. Sets TARVINCALLBANDMODEKEY.
std::optional<int32_t> find_worked_before(const Str<12>& call, const Str<3>& band, const Str<3>& mode);
// "Not wkd before", or "Wkd " with the found QSO's band, mode and date, at 10,9.
void show_worked_before(const logdb::QSOREC* found);
// The mode field's end: show_need at column need_x, the worked-before line and the form's help
// again. Returns the QSO worked before, if any.
std::optional<logdb::QSOREC> show_need_and_worked_before(const logdb::QSOREC& QSO, int need_x);
// A report preset: " 59" for SSB, "599" for every other mode.
Str<3> report_preset(const Str<3>& mode);
// Edits the date (DDMMMYY) or time at its field until it is acceptable.
uint8_t edit_date(Str<6>& date);
uint8_t edit_time(Str<4>& time);

// The start values (tests).
void reset_inputqso();

}  // namespace logger
