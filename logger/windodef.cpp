/*
 * Creates the logger's window records from one table of titles, corners and colours, taking the
 * colour or the monochrome set by the display type. DEFINEEARLYWINDOWS walks that table, while
 * DEFINEWINDOWS makes the frame on its own, because the frame's title needs the call sign that
 * INITUSER delivers first. reset_windows goes over the same table and the frame, so a new row is
 * both created and reset without further code.
 */
#include "logger/windodef.h"

#include "logger/settings.h"
#include "logger/station.h"
#include "lookup/pfxfind.h"
#include "toolkit/video.h"

namespace logger {
namespace {

struct WindowDef {
  WINDOWREC* window;
  const char* title;
  int x1, y1, x2, y2;
  uint8_t colour_fore, colour_back, colour_border;  // colour display
  uint8_t mono_fore, mono_back, mono_border;        // monochrome display
  // A row with this set is skipped while PACKETON is false, and its record then stays as it was.
  bool packet_only;
};

const WindowDef kEarlyWindows[] = {
    {&LISTWINDOW, "LOG listing ", 1, 1, 79, 24, 15, 0, 14, 15, 0, 15, false},
    {&EDITWINDOW, "QSO Record", 3, 3, 78, 15, 15, 1, 14, 15, 0, 15, false},
    {&BIGPACKETWINDOW, "Packet Network", 1, 5, 80, 21, 15, 1, 14, 15, 0, 15, true},
    {&PACKETWINDOW, "Packet Network", 3, 16, 78, 21, 15, 1, 14, 15, 0, 15, true},
    {&MAINWINDOW, "Main Window Outline", 1, 1, 80, 25, 15, 0, 0, 15, 0, 0, false},
    {&QSLLISTWINDOW, "Unanswered QSL Listing ", 1, 1, 79, 20, 15, 0, 14, 15, 0, 15, false},
    {&QSLSUBWINDOW, "", 3, 3, 78, 19, 15, 0, 0, 15, 0, 15, false},
    {&QSLDELETEWINDOW, "Remove a QSL from this listing", 8, 8, 70, 14, 15, 0, 14, 15, 0, 15, false},
    {&VXUTILMENU, "Tarvin Utilities", 20, 4, 75, 17, 15, 5, 2, 15, 0, 15, false},
    {&CARDWINDOW, "Print Labels for QSL Cards", 3, 3, 48, 25, 15, 6, 2, 15, 0, 15, false},
    {&INTROWINDOW, "Welcome to the Tarvin Logging Program", 5, 5, 70, 20, 14, 2, 1, 15, 0, 15, false},
    {&QUITWINDOW, "WARNING", 10, 10, 70, 14, 14, 4, 2, 15, 0, 15, false},
    {&SHEETSWINDOW, "Print Log Sheets by Date", 3, 3, 78, 20, 15, 0, 14, 15, 0, 15, false},
    {&SUBSHEETSWINDOW, "Print Log Sheets by Date", 5, 5, 77, 19, 15, 0, 0, 15, 0, 15, false},
    {&TOTALWINDOW, "DXCC Totals from Tarvin", 3, 3, 78, 20, 15, 0, 14, 15, 0, 15, false},
};

void create(const WindowDef& d, std::string_view title) {
  const bool colour = toolkit::STYPE == toolkit::COLOR;
  toolkit::NEWWINDOW(*d.window, title, d.x1, d.y1, d.x2, d.y2, colour ? d.colour_fore : d.mono_fore,
                     colour ? d.colour_back : d.mono_back, colour ? d.colour_border : d.mono_border,
                     false);
}

}  // namespace

void DEFINEEARLYWINDOWS() {
  for (const WindowDef& d : kEarlyWindows) {
    // PACKETON is read at this moment, so it must have its final value before the early windows
    // are defined.
    if (d.packet_only && !PACKETON) continue;
    create(d, d.title);
  }
}

void DEFINEWINDOWS(toolkit::Str<20>& userid) {
  std::string call;
  lookup::INITUSER(call, USERSLATITUDE, USERSLONGITUDE);
  userid = call;
  const WindowDef frame{&FRAMEWINDOW, "", 1, 1, 80, 22, 15, 0, 4, 15, 0, 15, false};
  // The title is read back from userid and not from call, so it shows the call as the Str<20>
  // holds it.
  create(frame, std::string(userid.view()) + std::string(kVersionTitle));
}

// A right column of 0 marks a record not yet created; the right columns given in this file run
// from 48 to 80.
bool window_defined(const WINDOWREC& w) { return w.BORDER.X2 != 0; }

void reset_windows() {
  for (const WindowDef& d : kEarlyWindows) *d.window = WINDOWREC{};
  FRAMEWINDOW = WINDOWREC{};
}

}  // namespace logger
