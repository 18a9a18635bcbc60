#pragma once
// Bar menus and prompt bars.
//
// A menu is one row of item labels near the bottom of a window, one item highlighted, with a
// help line under it that explains the highlighted item. The first character of a label is
// the item's hot key. A prompt bar fills the same two rows with a fixed list of keys while a
// form is being edited; in its texts byte 2 (Ctrl-B) switches to the key colours and byte 5
// (Ctrl-E) back to the bar colours.
#include <cstdint>

#include "toolkit/editln.h"
#include "toolkit/str.h"
#include "toolkit/windowu.h"

namespace toolkit {

inline constexpr int MAXITEMS = 6;

struct PROMPTREC {
  uint8_t PROMPTX;     // column inside the menu's window
  Str<20> PROMPTSTR;   // label; its first character is the hot key
  Str<80> HELPSTR;     // shown while the item is highlighted
};

struct MENUPROMPTS {
  uint8_t NUMITEMS;               // 1..MAXITEMS; items are numbered from 1
  PROMPTREC MENURECS[MAXITEMS];
};

struct SCRCOLOR {
  uint8_t FORE, BACK;
};

struct HELPREC {
  SCRCOLOR HELPCOLOR;
  Str<80> PROMPTS[5];
};

inline constexpr char kKeyColours = 2;  // Ctrl-B inside a prompt text
inline constexpr char kBarColours = 5;  // Ctrl-E

// Rows, inside the menu's window, of the item row and the help line of the menu drawn last.
inline uint8_t PROMPTY = 0;
inline uint8_t HELPY = 0;

// Colours by display kind: highlighted item, help line, prompt bar, keys in a prompt bar.
SCRCOLOR highlight_colors();
SCRCOLOR help_colors();
// The colours a menu draws its highlighted item and its help line in.
struct MenuColors {
  SCRCOLOR item, help;
};
MenuColors display_menu_colors();  // by display kind (the logger's menus)
// The side programs' editors draw every menu white on green and the help white on blue, on
// any display.
inline constexpr MenuColors kEditorMenuColors{{15, 2}, {15, 1}};
SCRCOLOR prompt_bar_colors();
inline constexpr SCRCOLOR kPromptKeyColors{0, 15};

// Draws the whole menu with item STARTMENU highlighted and its help shown.
void DRAWMENU(const WINDOWREC& CURWINDOW, const MENUPROMPTS& CURMENU, int STARTMENU);
// Draws item MENUNUM, highlighted when ON; with DRAWHELP its help replaces the help line.
void DRAWPROMPT(const WINDOWREC& CURWINDOW, const MENUPROMPTS& CURMENU, int MENUNUM, bool ON,
                bool DRAWHELP);
// True when CH is the first character of an item's label; CURITEM := the first such item.
bool MENUKEY(const MENUPROMPTS& CURMENU, uint8_t CH, int& CURITEM);
// Runs the menu: Enter chooses the highlighted item, a hot key chooses its item at once, Left
// and Right move with wrap-around, every other key is ignored. CURMENUITEM gives the item
// highlighted at the start and returns the chosen one; the menu stays on the screen. Keys come
// through `scan` (SCANKEY in the side programs, the logger's own scan in the logger).
void DOMENU(const WINDOWREC& CURWINDOW, const MENUPROMPTS& CURMENU, int& CURMENUITEM,
            KeyScan scan = SCANKEY);
// The same menu in the given colours.
void DOMENU(const WINDOWREC& CURWINDOW, const MENUPROMPTS& CURMENU, int& CURMENUITEM, KeyScan scan,
            const MenuColors& colors);

// The two-row prompt bar on rows 23 and 24 of `MAINWINDOW`: both rows cleared in the bar
// colours, prompts 1 to 3 one after another on row 23, prompts 4 and 5 on row 24. The first
// form takes the bar colours by display kind (white on green, white on black on a monochrome
// display); the second takes them from the caller (the station record editor uses the bar's own
// HELPCOLOR on both kinds). Keys are always black on white. MAINWINDOW is left current.
void show_prompt_bar(const WINDOWREC& MAINWINDOW, const HELPREC& bar);
void show_prompt_bar(const WINDOWREC& MAINWINDOW, const HELPREC& bar, SCRCOLOR bar_colors);

// The prompt bar of the record editors: the station record editor and the side programs'
// editors of the prefix database and the translation table. Its own colours on both kinds.
extern const HELPREC USERMENUHELP;

// PROMPTY and HELPY back to 0 (tests).
void reset_menus();

}  // namespace toolkit
