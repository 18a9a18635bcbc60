/*
 * Paints the QSO entry form from one table of field positions, which the drawing, clearing and
 * filling routines all share. Output goes to whichever window is current and in the current
 * colours, so each routine selects its window first, and several leave a different window or
 * colour behind for the caller. The form lives in the edit window, while the record count, help
 * rows and error line belong to the main window.
 */
#include "logger/outpqso.h"

#include <cstdio>
#include <string>

#include "logger/keyscan.h"
#include "logger/menumstr.h"
#include "logger/windodef.h"
#include "platform/console.h"
#include "toolkit/chgdate.h"
#include "toolkit/misctool.h"
#include "toolkit/video.h"

namespace logger {

// Indexed by FIELDS, so the rows must stay in the order of that enum. For "Call:" with X 7 and
// MAXLEN 13 the label fills columns 1 to 5 and the bar 6 to 20.
const ENTRYREC ENTRYFIELDS[kFieldCount] = {
    {7, 7, 13, "Call:"},      {6, 1, 5, "Pfx:"},         {20, 1, 25, "Cntry:"},
    {51, 1, 3, "Az:"},        {28, 7, 3, "Band:"},       {39, 7, 3, "Mode:"},
    {62, 1, 10, "Wrkd:"},     {53, 7, 3, "RST S:"},      {65, 7, 3, "R:"},
    {8, 8, 7, "Date: "},      {25, 8, 4, "Time: "},      {42, 8, 1, "Send QSL: "},
    {62, 8, 1, "Rcvd QSL: "}, {11, 9, 25, "Station: "},  {47, 9, 25, "Notes: "},
    {9, 3, 28, "Cfm CW:"},    {62, 2, 10, "CQ Zone:"},   {7, 2, 4, "Rise:"},
    {20, 2, 4, " Set:"},      {34, 2, 3, "Oblast:"},     {47, 2, 3, "Miles:"},
    {44, 3, 28, "SSB:"},
};

namespace {

void blanks(int n) {
  for (int i = 0; i < n; ++i) platform::write_char(' ');
}

// Leaves the field colours set and the cursor past the bar, so callers position the cursor again
// before writing a value.
void bar(const ENTRYREC& f) {
  field_colours();
  platform::move_cursor(f.X - 1, f.Y);
  blanks(f.MAXLEN + 2);
}

// White on green on a colour display, white on black on a monochrome one.
void green_bar_colours() { toolkit::SETCOLOR(15, toolkit::STYPE == toolkit::COLOR ? 2 : 0); }

// Leaves the main window current in the bar colours, which the help texts are then written in.
void clear_help_rows() {
  toolkit::SETWINDOW(MAINWINDOW);
  green_bar_colours();
  const int width = toolkit::text_width(MAINWINDOW);
  for (int row : {23, 24}) {
    platform::move_cursor(1, row);
    blanks(width);
  }
}

}  // namespace

void field_colours() { toolkit::SETCOLOR(0, 15); }

// Blanking first removes the rest of a longer old text. The new text is not cut to the width.
void show_at(int x, int y, std::string_view text, int width) {
  platform::move_cursor(x, y);
  blanks(width);
  platform::move_cursor(x, y);
  platform::write(text);
}

void show_field(FIELDS field, std::string_view text) {
  const ENTRYREC& f = ENTRYFIELDS[field];
  bar(f);
  platform::move_cursor(f.X, f.Y);
  platform::write(text);
}

// The frame is drawn first because the other windows are painted over it; the packet window is
// left out until it has been defined.
void OUTFORM() {
  toolkit::DISPLAYWINDOW(FRAMEWINDOW);
  if (window_defined(PACKETWINDOW)) toolkit::DISPLAYWINDOW(PACKETWINDOW);
  toolkit::DISPLAYWINDOW(EDITWINDOW);
  for (const ENTRYREC& f : ENTRYFIELDS) {
    // bar() switches to the field colours, so the window's own are restored before a label and
    // again after the last bar.
    toolkit::SETWINDOWCOLOR(EDITWINDOW);
    platform::move_cursor(f.X - 1 - static_cast<int>(f.PROMPT.size()), f.Y);
    platform::write(f.PROMPT);
    bar(f);
    toolkit::SETWINDOWCOLOR(EDITWINDOW);
  }
}

void CLEARFORM() {
  toolkit::SETWINDOW(EDITWINDOW);
  for (const ENTRYREC& f : ENTRYFIELDS) bar(f);
  toolkit::SETWINDOWCOLOR(EDITWINDOW);
}

void OUTQSO(const logdb::QSOREC& QSO) {
  toolkit::SETWINDOW(EDITWINDOW);
  // Every bar is emptied first, so values worked out for an earlier QSO, such as country or
  // azimuth, do not stay beside this one; the record then fills nine of the 22 fields.
  for (int i = 0; i < kFieldCount; ++i) show_field(static_cast<FIELDS>(i), "");
  show_field(CALLF, QSO.CALL.view());
  show_field(BANDF, QSO.BAND.view());
  show_field(MODEF, QSO.MODE.view());
  show_field(RSTSENTF, QSO.RSTSENT.view());
  show_field(RSTRCVDF, QSO.RSTRCVD.view());
  show_field(QSODATEF, toolkit::num_to_word_date(QSO.QSODATE.view()));
  show_field(QSOTIMEF, QSO.QSOTIME.view());
  show_field(QSLSENTF, QSO.QSLSENT.view());
  show_field(QSLRCVDF, QSO.QSLRCVD.view());
}

void UPDATERECCOUNT() {
  toolkit::SETWINDOW(MAINWINDOW);
  green_bar_colours();
  platform::move_cursor(5, 2);
  platform::write("Log File Name: ");
  platform::write(logdb::RADIDEZIFILENAME.view());
  char count[32];
  // Padding to five places lets a smaller count overwrite a larger one: 42 is written as three
  // blanks and "42".
  std::snprintf(count, sizeof count, "%5d", static_cast<int>(logdb::USEDRECS(logdb::DATF)));
  platform::move_cursor(61, 2);
  platform::write("QSOs ");
  platform::write(count);
  toolkit::SETWINDOWCOLOR(MAINWINDOW);
}

void ERROR(const toolkit::WINDOWREC& CURWINDOW, std::string_view MESSAGE, bool NOISE) {
  toolkit::SETWINDOW(MAINWINDOW);
  toolkit::SETCOLOR(15, 4);
  const std::string text = " Error: " + std::string(MESSAGE) + " ";
  platform::move_cursor(1, 25);
  // The text is cut to 79 cells, the same number blanked after the key, so nothing of a long
  // message remains.
  platform::write(text.substr(0, 79));
  if (NOISE) toolkit::BEEP();
  // The cursor waits on the last cell written: message "Bad" gives 12 characters, so column 12.
  platform::move_cursor(static_cast<int>(std::min<std::size_t>(text.size(), 79)), 25);
  wait_logger_key();
  toolkit::SETWINDOWCOLOR(MAINWINDOW);
  platform::move_cursor(1, 25);
  blanks(79);
  toolkit::SETWINDOW(CURWINDOW);
}

void EDITHELP() {
  toolkit::show_prompt_bar(MAINWINDOW, MENUHELP);
  toolkit::SETWINDOW(EDITWINDOW);
}

// Replaces the prompt bar on the same two rows; EDITHELP brings it back. Triggers are matched
// exactly, and an unknown one just leaves the rows blank.
void BANDMODEHELP(std::string_view TRIGGER) {
  clear_help_rows();
  platform::move_cursor(1, 23);
  if (TRIGGER == "Band") {
    platform::write("              Bands are 1.8, 3.5, 7, 10, 14, 18, 21, 24, and 28.");
  } else if (TRIGGER == "Mode") {
    platform::write("                          Modes are CW, SSB, and ASK.");
  } else if (TRIGGER == "QSLSent") {
    platform::write("     Y = Send a card, N = Don't send a card, P = Label printed or card sent.");
  } else if (TRIGGER == "QSLRcvd") {
    platform::write("                Y = QSL has been received, N = QSL not received");
    platform::move_cursor(1, 24);
    platform::write("                 Enter 'D' if you don't want to receive a card.");
  }
  toolkit::SETWINDOW(EDITWINDOW);
  field_colours();
}

}  // namespace logger
