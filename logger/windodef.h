#pragma once
// WINDODEF: every window of the logger, created once at start-up and drawn when needed.
#include <string_view>

#include "toolkit/windowu.h"

namespace logger {

using toolkit::WINDOWREC;

inline WINDOWREC LISTWINDOW;
inline WINDOWREC EDITWINDOW;
inline WINDOWREC BIGPACKETWINDOW;  // only when a TNC is attached
inline WINDOWREC PACKETWINDOW;     // only when a TNC is attached
inline WINDOWREC MAINWINDOW;
inline WINDOWREC QSLLISTWINDOW;
inline WINDOWREC QSLSUBWINDOW;
inline WINDOWREC QSLDELETEWINDOW;
inline WINDOWREC VXUTILMENU;
inline WINDOWREC CARDWINDOW;
inline WINDOWREC INTROWINDOW;
inline WINDOWREC QUITWINDOW;
inline WINDOWREC SHEETSWINDOW;
inline WINDOWREC SUBSHEETSWINDOW;
inline WINDOWREC TOTALWINDOW;
inline WINDOWREC FRAMEWINDOW;

inline constexpr std::string_view kVersionTitle = " Tarvin ver Beta-2";

// Creates every window but FRAMEWINDOW, none shown; the two packet windows only when PACKETON.
void DEFINEEARLYWINDOWS();
// Resolves the operator's station again (INITUSER) and creates FRAMEWINDOW titled with the
// call sign followed by kVersionTitle.
void DEFINEWINDOWS(toolkit::Str<20>& userid);

// A window record that was never created (the packet windows without a TNC).
bool window_defined(const WINDOWREC& w);

// Every window record back to empty (tests).
void reset_windows();

}  // namespace logger
