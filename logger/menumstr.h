#pragma once
// The logger's menu tables and prompt bars. Hot columns are columns of the main window, which
// covers the whole screen.
#include "toolkit/menus.h"

namespace logger {

// Main menu items.
inline constexpr int SELECTADD = 1;
inline constexpr int SELECTFIND = 2;
inline constexpr int SELECTFINDDATE = 3;
inline constexpr int SELECTLIST = 4;
inline constexpr int SELECTUTILITIES = 5;
inline constexpr int SELECTQUIT = 6;

extern const toolkit::MENUPROMPTS MAINMENU;       // Add, Call/Find, Date/Find, List, Utilities, Quit
extern const toolkit::MENUPROMPTS FINDMENU;       // Update, Rcvd/QSL, Delete, Next, Previous, Exit
extern const toolkit::MENUPROMPTS DEVICEMENU;     // Screen, Printer, Exit (log listing)
extern const toolkit::MENUPROMPTS QSLDEVICEMENU;  // Screen, Printer, Exit (unanswered QSLs)
extern const toolkit::MENUPROMPTS SORTMENU;       // Call, Prefix, Date/Time, Unsorted, Exit

// Prompt bar of the QSO entry form.
extern const toolkit::HELPREC MENUHELP;
// Prompt bar of the station record editor (it adds F2 and Ctrl-Y); the side programs' editors
// share it, so it lives with the menus of the toolkit.
using toolkit::USERMENUHELP;

}  // namespace logger
