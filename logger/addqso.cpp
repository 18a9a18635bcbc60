#include "logger/addqso.h"

#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logger/inputqso.h"
#include "logger/keyscan.h"
#include "logger/logrecs.h"
#include "logger/outpqso.h"
#include "logger/windodef.h"
#include "lookup/callview.h"
#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/chgdate.h"
#include "toolkit/editln.h"
#include "toolkit/misctool.h"
#include "toolkit/windowu.h"

namespace logger {
namespace {

// The diagnostic line of a key that could not be added, at the cursor of the edit window.
void report_line(std::string_view text) {
  platform::write(text);
  platform::line_feed();
}

constexpr int kLastUpdateField = NOTESF;

struct Update {
  int cur = BANDF;
  PrefixLookup pos;
  toolkit::Str<4> stored_time;  // the time the note is keyed by
};

void update_field(Update& u, logdb::QSOREC& QSO, uint8_t& TC) {
  switch (u.cur) {
    case PREFIXF:
      u.pos = look_up_prefix(QSO.PREFIX);
      break;
    case COUNTRYF:
      field_colours();
      show_at(ENTRYFIELDS[COUNTRYF].X, ENTRYFIELDS[COUNTRYF].Y, COUNTRY.view(), 25);
      break;
    case AZIMUTHF:
      show_bearing_and_sun(u.pos, false);
      break;
    case BANDF:
      BANDMODEHELP("Band");
      TC = edit_band(QSO.BAND);
      TEMPBAND = QSO.BAND;
      break;
    case MODEF:
      TC = edit_mode(QSO.MODE);
      TEMPMODE = QSO.MODE;
      show_need_and_worked_before(QSO, 62);
      break;
    case RSTSENTF:
      TC = edit_field(RSTSENTF, QSO.RSTSENT);
      break;
    case RSTRCVDF:
      TC = edit_field(RSTRCVDF, QSO.RSTRCVD);
      break;
    case QSODATEF:
      TC = edit_date(QSO.QSODATE);
      break;
    case QSOTIMEF:
      TC = edit_time(QSO.QSOTIME);
      break;
    case QSLSENTF:
      TC = edit_field(QSLSENTF, QSO.QSLSENT);
      break;
    case QSLRCVDF:
      TC = edit_field(QSLRCVDF, QSO.QSLRCVD);
      break;
    case NOTESF:
      NOTEFILE = find_note(QSO.CALL.view(), u.stored_time.view()).note;
      TC = edit_field(NOTESF, NOTEFILE.NOTES);
      break;
    default:  // the call is not editable here; display fields pass the key on
      break;
  }
}

}  // namespace

int32_t store_new_qso(logdb::QSOREC& QSO) {
  TARVINCALLBANDMODEKEY = logdb::call_sign_key(QSO);
  const logdb::AddQsoResult added = logdb::add_qso(QSO);
  if (!added.call_key) report_line("CallIndexFile not Ok 621************");
  if (!added.worked_key) report_line("WorkPrefixIndexFile not Ok 625");
  logdb::FLUSHLOG();
  return added.record;
}

void ADD() {
  EDITHELP();
  uint8_t TC = 0;
  do {
    logdb::QSOREC QSO{};
    INPUTQSO(QSO, CALLF, TC);
    if (TC == toolkit::ESC) {
      drop_form_notes();  // nothing is stored, the note typed for it neither
    } else if (QSO.CALL.empty()) {
      drop_form_notes();
      toolkit::SETWINDOW(EDITWINDOW);
      field_colours();
      platform::move_cursor(47, 9);
      platform::write("No entry call is EMPTY");
      toolkit::BEEP();
      platform::delay_ms(1000);
    } else {
      toolkit::SETWINDOW(EDITWINDOW);
      store_new_qso(QSO);
      settle_form_notes(QSO);
    }
    UPDATERECCOUNT();
  } while (TC != toolkit::ESC);
}

void INPUTUPDATEQSO(logdb::QSOREC& QSO, int /*STARTFIELD*/, uint8_t& TC) {
  toolkit::SETWINDOW(EDITWINDOW);
  field_colours();
  Update u;
  u.stored_time = QSO.QSOTIME;
  // The country is this QSO's from the start, not the one an earlier entry looked up last.
  u.pos.station = prefix_station(QSO.PREFIX.view());
  COUNTRY = u.pos.station.country;
  do {
    update_field(u, QSO, TC);
    toolkit::move_by_key(u.cur, TC, kLastUpdateField);
  } while (!toolkit::form_done(u.cur, TC));
  toolkit::SETWINDOWCOLOR(EDITWINDOW);
}

}  // namespace logger
