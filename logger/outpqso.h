#pragma once
// OUTPQSO: the layout of the QSO entry form and the routines that paint, clear and annotate
// it: the labels and value bars, a stored QSO, the record count, the field help, the prompt
// bar and the error line on the bottom row.
#include <cstdint>
#include <string_view>

#include "logdb/globvar.h"
#include "toolkit/windowu.h"

namespace logger {

// The 22 places of the form, in the order the cursor travels.
enum FIELDS : int {
  CALLF, PREFIXF, COUNTRYF, AZIMUTHF, BANDF, MODEF, NEEDF, RSTSENTF, RSTRCVDF, QSODATEF, QSOTIMEF,
  QSLSENTF, QSLRCVDF, WORKEDB4F, NOTESF, WORKEDCWF, ZONEF, RISEF, SETF, OBLASTF, MILESF, WORKEDSSBF
};
inline constexpr int kFieldCount = 22;

// One field of a form: its value starts at column X, row Y of the window's text area and holds
// MAXLEN characters; the label ends two columns left of X and the value bar (MAXLEN + 2 cells,
// black on white) starts one column left of X.
struct ENTRYREC {
  uint8_t X, Y, MAXLEN;
  std::string_view PROMPT;
};
extern const ENTRYREC ENTRYFIELDS[kFieldCount];

// Draws the frame window, the packet window and the edit window with every label and bar.
void OUTFORM();
// Blanks every value bar.
void CLEARFORM();
// Paints a stored QSO: call, band, mode, reports, date as DDMMMYY, time and both QSL fields.
void OUTQSO(const logdb::QSOREC& QSO);
// "Log File Name: " and the log name at 5,2, "QSOs " and the record count at 61,2.
void UPDATERECCOUNT();
// " Error: MESSAGE " on the bottom row in white on red, a beep when NOISE, one key, then the
// row is blanked and CURWINDOW is current again.
void ERROR(const toolkit::WINDOWREC& CURWINDOW, std::string_view MESSAGE, bool NOISE);
// The form's prompt bar on rows 23 and 24; the edit window is current afterwards.
void EDITHELP();
// The help text of a field ("Band", "Mode", "QSLSent", "QSLRcvd") on rows 23 and 24; the edit
// window is current afterwards, black on white.
void BANDMODEHELP(std::string_view TRIGGER);

// Writes `text` at X, Y of the current window after blanking `width` cells there.
void show_at(int x, int y, std::string_view text, int width);
// Black on white, the colours of every value bar.
void field_colours();
// Blanks a field's bar (one cell either side of its value) and writes `text` at its value
// position, in the field colours.
void show_field(FIELDS f, std::string_view text);

}  // namespace logger
