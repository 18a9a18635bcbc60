#include "logger/find.h"

#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logdb/taccess.h"
#include "logger/addqso.h"
#include "logger/inputqso.h"
#include "logger/keyscan.h"
#include "logger/logrecs.h"
#include "logger/menumstr.h"
#include "logger/outpqso.h"
#include "logger/tarvin.h"
#include "logger/windodef.h"
#include "platform/console.h"
#include "toolkit/datetime.h"
#include "toolkit/editln.h"
#include "toolkit/menus.h"
#include "toolkit/misctool.h"
#include "toolkit/windowu.h"

namespace logger {
namespace {

using logdb::CODESTR;
using logdb::INDEXFILE;
using logdb::QSOREC;
using logdb::TAKEYSTR;

// Column and row of the card-received value in the edit window.
constexpr int kQslRcvdX = 62, kQslRcvdY = 8;

// The index walked in this order, and the key of `q` in it.
INDEXFILE& walked_index(bool by_call) {
  return by_call ? logdb::CALLINDEXFILE : logdb::DATETIMEINDEXFILE;
}
TAKEYSTR walked_key(const QSOREC& q, bool by_call) {
  return by_call ? TAKEYSTR(logdb::call_sign_key(q)) : logdb::date_time_key(q);
}

// The note of a QSO is shown at the notes field, black on white.
void show_note(const QSOREC& q) {
  const FoundNote found = find_note(q.CALL.view(), q.QSOTIME.view());
  if (found.recnum == 0) return;
  NOTEFILE = found.note;
  toolkit::SETWINDOW(EDITWINDOW);
  field_colours();
  const ENTRYREC& f = ENTRYFIELDS[NOTESF];
  platform::move_cursor(f.X, f.Y);
  platform::write(NOTEFILE.NOTES.view());
  toolkit::SETWINDOWCOLOR(EDITWINDOW);
  NOTEFILE.NOTES.clear();
}

// After a delete: the QSO that now stands where the deleted one stood in the order walked, or
// the first one of the log when it was the last.
void position_after_delete(const QSOREC& deleted, int32_t deleted_recnum, bool by_call,
                           int32_t& RECNUM) {
  INDEXFILE& index = walked_index(by_call);
  int32_t found = 0;
  if (!position_on(index, walked_key(deleted, by_call).view(), deleted_recnum, found)) {
    TAKEYSTR first;
    logdb::SEARCHKEY(index, found, first);
    if (!logdb::OK) return;
  }
  RECNUM = found;
}

// One step through the log; `forward` for Next.
void step(int32_t& RECNUM, bool by_call, bool forward) {
  INDEXFILE& index = walked_index(by_call);
  // The form's lookups and any change of the log move the index; it is put back on the QSO
  // shown, by its whole key and its record number, before every step.
  int32_t found = 0;
  position_on(index, walked_key(read_qso(RECNUM), by_call).view(), RECNUM, found);
  UPDATEON = false;
  TAKEYSTR key;
  int32_t r = RECNUM;
  auto move = [&] {
    if (forward) {
      logdb::NEXTKEY(index, r, key);
    } else {
      logdb::PREVKEY(index, r, key);
    }
  };
  move();
  if (!logdb::OK) {
    const char* message =
        by_call ? (forward ? "Last Call in the database, wrap to beginning"
                           : "First code in the database, Wrap to End")
                : (forward ? "Last QSO in the database, wrap to beginning"
                           : "First name in the database, Wrap to end");
    ERROR(EDITWINDOW, message, false);
    move();
  }
  if (logdb::OK) RECNUM = r;
}

}  // namespace

// Key order first, then record number order among equal keys.
bool position_on(INDEXFILE& index, std::string_view key, int32_t recnum, int32_t& found) {
  TAKEYSTR k = logdb::keyops::cut(index, key);
  const TAKEYSTR wanted = k;
  int32_t r = 0;
  logdb::SEARCHKEY(index, r, k);
  while (logdb::OK && k == wanted && r < recnum) logdb::NEXTKEY(index, r, k);
  if (!logdb::OK) return false;
  found = r;
  return true;
}

bool FINDRECORD(int32_t& RECNUM, bool& CODESEARCH) {
  toolkit::SETWINDOW(EDITWINDOW);
  field_colours();
  uint8_t TC = 0;
  CODESTR KEYN;
  if (CODESEARCH) {
    static const toolkit::CHARSET kTerm =
        toolkit::charset_of({toolkit::CR, toolkit::ESC, toolkit::F2});
    Str<13> CALL;
    const ENTRYREC& f = ENTRYFIELDS[CALLF];
    EDITLINE(CALL, f.MAXLEN, f.X, f.Y, toolkit::PRINTABLE, kTerm, TC);
    if (TC == toolkit::ESC) {
      toolkit::SETWINDOWCOLOR(EDITWINDOW);
      return false;
    }
    KEYN = toolkit::trim_blanks(CALL.view());
  } else {
    toolkit::GETDATETIME();
    Str<6> DATENUM = toolkit::DATE;
    Str<4> QSOTIME;
    TC = edit_date(DATENUM);
    if (TC == toolkit::CR) {
      QSOTIME = toolkit::TIME;
      TC = edit_time(QSOTIME);
    }
    if (TC == toolkit::ESC) {
      toolkit::SETWINDOWCOLOR(EDITWINDOW);
      return false;
    }
    KEYN = logdb::date_time_key(DATENUM.view(), QSOTIME.view());
  }
  INDEXFILE& index = walked_index(CODESEARCH);
  int32_t found = 0;
  if (CODESEARCH && !KEYN.empty()) {
    // The call's own QSOs first: its keys begin with the call and the separator, and a longer
    // call (W1AWX, W1AW/P) sorts before them. A call the log does not hold goes on to the
    // nearest key from the call as typed (JA finds JA1ZZ).
    const std::string own_start = KEYN.str() + "\\";
    CODESTR own;
    own = own_start;
    logdb::SEARCHKEY(index, found, own);
    if (logdb::OK && own.view().substr(0, own_start.size()) == own_start) {
      toolkit::SETWINDOWCOLOR(EDITWINDOW);
      RECNUM = found;
      return true;
    }
  }
  logdb::SEARCHKEY(index, found, KEYN);
  if (!logdb::OK) logdb::PREVKEY(index, found, KEYN);  // after every key: the last one
  toolkit::SETWINDOWCOLOR(EDITWINDOW);
  if (!logdb::OK) return false;
  RECNUM = found;
  return true;
}

void EDITRECORD(QSOREC& qso, int32_t RECNUM) {
  EDITHELP();
  const QSOREC old = qso;
  // The note as stored, under the call and the time before the edit. It is in NOTEFILE from
  // the start, so that an edit ended before the notes field keeps it (moved with the time).
  const FoundNote note = find_note(old.CALL.view(), old.QSOTIME.view());
  NOTEFILE = note.note;
  uint8_t TC = 0;
  INPUTUPDATEQSO(qso, CALLF, TC);
  UPDATEON = true;
  UPDATEKEY = qso.CALL;
  if (TC == toolkit::ESC) {
    qso = old;
    OUTQSO(qso);
    NOTEFILE.NOTES.clear();
    return;
  }
  logdb::change_qso(RECNUM, old, qso, true);
  logdb::replace_note(RECNUM, old, note.recnum, NOTEFILE, qso);
  NOTEFILE = logdb::NOTESREC{};
  logdb::FLUSHLOG();
}

void RCVQSL(QSOREC& qso, int32_t RECNUM) {
  EDITHELP();
  const QSOREC old = qso;
  toolkit::SETWINDOW(EDITWINDOW);
  field_colours();
  // Only Y, N and D become the value; Enter keeps the value shown when it is one of them, Esc
  // leaves it as stored and writes nothing. Any other key, an extended one above all, is not
  // taken.
  const auto valid = [](std::string_view v) { return v == "Y" || v == "N" || v == "D"; };
  for (;;) {
    platform::move_cursor(kQslRcvdX, kQslRcvdY);
    const uint8_t key = toolkit::upcase(wait_logger_key());
    if (key == toolkit::ESC) {
      toolkit::SETWINDOWCOLOR(EDITWINDOW);
      return;
    }
    if (key == toolkit::CR && valid(qso.QSLRCVD.view())) break;
    const std::string typed(1, static_cast<char>(key));
    if (valid(typed)) {
      qso.QSLRCVD = typed;
      platform::move_cursor(kQslRcvdX, kQslRcvdY);
      platform::write_char(key);
      break;
    }
  }
  toolkit::SETWINDOWCOLOR(EDITWINDOW);
  UPDATEON = true;
  UPDATEKEY = qso.CALL;
  logdb::change_qso(RECNUM, old, qso, false);
  logdb::FLUSHLOG();
}

void DELETERECORD(const QSOREC& qso, int32_t RECNUM, bool /*CODESEARCH*/) {
  UPDATEON = true;
  UPDATEKEY = qso.CALL;
  logdb::delete_qso(RECNUM, qso);
  logdb::FLUSHLOG();
  UPDATERECCOUNT();
  if (logdb::USEDRECS(logdb::DATF) <= 0) ERROR(EDITWINDOW, "The database is now empty", false);
}

void NEXTRECORD(int32_t& RECNUM, bool CODESEARCH) { step(RECNUM, CODESEARCH, true); }
void PREVIOUSRECORD(int32_t& RECNUM, bool CODESEARCH) { step(RECNUM, CODESEARCH, false); }

void FIND() {
  bool CODESEARCH = CALLSIGNSEQUENCE;
  int32_t RECNUM = 0;
  if (!FINDRECORD(RECNUM, CODESEARCH)) return;
  int item = UPDATEITEM;
  do {
    QSO = read_qso(RECNUM);
    OUTQSO(QSO);
    show_note(QSO);
    toolkit::DOMENU(MAINWINDOW, FINDMENU, item, LOGGERSCANKEY);
    switch (item) {
      case UPDATEITEM:
        EDITRECORD(QSO, RECNUM);
        break;
      case RCVDQSLITEM:
        RCVQSL(QSO, RECNUM);
        break;
      case DELETEITEM: {
        const QSOREC deleted = QSO;
        DELETERECORD(deleted, RECNUM, CODESEARCH);
        if (logdb::USEDRECS(logdb::DATF) > 0)
          position_after_delete(deleted, RECNUM, CODESEARCH, RECNUM);
        break;
      }
      case NEXTITEM:
        NEXTRECORD(RECNUM, CODESEARCH);
        break;
      case PREVIOUSITEM:
        PREVIOUSRECORD(RECNUM, CODESEARCH);
        break;
      default:
        break;
    }
  } while (item != EXITITEM && logdb::USEDRECS(logdb::DATF) > 0);
}

void reset_find() {
  QSO = QSOREC{};
  UPDATEON = false;
  UPDATEKEY.clear();
}

}  // namespace logger
