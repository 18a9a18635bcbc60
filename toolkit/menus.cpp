/*
 * Draws bar menus and the two-row prompt bar into a window and runs the key loop of a menu. DOMENU
 * draws the whole menu once, then turns keys into an item number and repaints just the item left
 * and the item reached. draw_menu works out PROMPTY and HELPY from the window and draw_prompt
 * reads them, so a single item lands on the right rows only after its own menu has been drawn.
 * Colours travel as parameters; the forms without them take what STYPE gives at the time of the
 * call.
 */
#include "toolkit/menus.h"

#include <algorithm>

#include "platform/console.h"
#include "toolkit/misctool.h"
#include "toolkit/video.h"

namespace toolkit {

namespace {

void set_colors(SCRCOLOR c) { SETCOLOR(c.FORE, c.BACK); }

int item_count(const MENUPROMPTS& menu) {
  // A count above MAXITEMS is cut to 6, so no loop or index runs past MENURECS.
  return std::clamp<int>(menu.NUMITEMS, 0, MAXITEMS);
}

// Renders one prompt text, switching colours at Ctrl-B and Ctrl-E.
void write_prompt(std::string_view text, SCRCOLOR bar) {
  for (char c : text) {
    if (c == kKeyColours) {
      set_colors(kPromptKeyColors);
    } else if (c == kBarColours) {
      set_colors(bar);
    } else {
      platform::write_char(static_cast<uint8_t>(c));
    }
  }
  // Without this a prompt that ends inside a key, such as "\x02Z", would carry the key colours
  // into the next prompt.
  set_colors(bar);
}

}  // namespace

SCRCOLOR highlight_colors() { return STYPE == COLOR ? SCRCOLOR{15, 2} : SCRCOLOR{0, 15}; }
SCRCOLOR help_colors() { return STYPE == COLOR ? SCRCOLOR{15, 1} : SCRCOLOR{0, 15}; }
// On a monochrome display the bar is not reversed like the highlight, so the black-on-white keys
// still stand out from it.
SCRCOLOR prompt_bar_colors() { return STYPE == COLOR ? SCRCOLOR{15, 2} : SCRCOLOR{15, 0}; }
MenuColors display_menu_colors() { return {highlight_colors(), help_colors()}; }

namespace {

void draw_prompt(const WINDOWREC& CURWINDOW, const MENUPROMPTS& CURMENU, int MENUNUM, bool ON,
                 bool DRAWHELP, const MenuColors& colors) {
  // Numbers outside 1..count draw nothing, which also keeps the index below in range.
  if (MENUNUM < 1 || MENUNUM > item_count(CURMENU)) return;
  const PROMPTREC& item = CURMENU.MENURECS[MENUNUM - 1];
  SETWINDOW(CURWINDOW);
  if (ON) set_colors(colors.item);
  // An empty slot has no label to draw (and no column of its own).
  if (!item.PROMPTSTR.empty()) {
    platform::move_cursor(item.PROMPTX, PROMPTY);
    platform::write_char(' ');
    platform::write(item.PROMPTSTR.view());
    platform::write_char(' ');
  }
  if (DRAWHELP) {
    set_colors(colors.help);
    platform::move_cursor(1, HELPY);
    for (int i = 0; i < text_width(CURWINDOW); ++i) platform::write_char(' ');
    // The blanks have moved the cursor away from the start of the row, so it must go back before
    // the help is written over them.
    platform::move_cursor(1, HELPY);
    platform::write_char(' ');
    platform::write(item.HELPSTR.view());
  }
  SETCOLOR(CURWINDOW.FORECOLOR, CURWINDOW.BACKCOLOR);
}

void draw_menu(const WINDOWREC& CURWINDOW, const MENUPROMPTS& CURMENU, int STARTMENU,
               const MenuColors& colors) {
  SETWINDOW(CURWINDOW);
  // The last row but one of the text area, counted inside it: row 24 of the main window.
  HELPY = static_cast<uint8_t>(CURWINDOW.VIS.Y2 - CURWINDOW.VIS.Y1);
  // For a text area on screen rows 6 to 11, HELPY is 11 - 6 = 5 and PROMPTY is 4.
  PROMPTY = static_cast<uint8_t>(HELPY - 1);
  platform::move_cursor(1, PROMPTY);
  platform::clear_to_eol();
  for (int i = 1; i <= item_count(CURMENU); ++i) draw_prompt(CURWINDOW, CURMENU, i, false, false, colors);
  draw_prompt(CURWINDOW, CURMENU, STARTMENU, true, true, colors);
}

}  // namespace

void DRAWPROMPT(const WINDOWREC& CURWINDOW, const MENUPROMPTS& CURMENU, int MENUNUM, bool ON,
                bool DRAWHELP) {
  draw_prompt(CURWINDOW, CURMENU, MENUNUM, ON, DRAWHELP, display_menu_colors());
}

void DRAWMENU(const WINDOWREC& CURWINDOW, const MENUPROMPTS& CURMENU, int STARTMENU) {
  draw_menu(CURWINDOW, CURMENU, STARTMENU, display_menu_colors());
}

// The comparison is exact, so DOMENU folds the key to a capital first and a label needs a capital
// first letter for its hot key to work there. CURITEM keeps its value when nothing matches.
bool MENUKEY(const MENUPROMPTS& CURMENU, uint8_t CH, int& CURITEM) {
  for (int i = 1; i <= item_count(CURMENU); ++i) {
    const Str<20>& label = CURMENU.MENURECS[i - 1].PROMPTSTR;
    if (!label.empty() && static_cast<uint8_t>(label[0]) == CH) {
      CURITEM = i;
      return true;
    }
  }
  return false;
}

void DOMENU(const WINDOWREC& CURWINDOW, const MENUPROMPTS& CURMENU, int& CURMENUITEM,
            KeyScan scan) {
  DOMENU(CURWINDOW, CURMENU, CURMENUITEM, scan, display_menu_colors());
}

void DOMENU(const WINDOWREC& CURWINDOW, const MENUPROMPTS& CURMENU, int& CURMENUITEM, KeyScan scan,
            const MenuColors& colors) {
  const int count = item_count(CURMENU);
  // An empty menu returns undrawn with CURMENUITEM unchanged; the wrap-around below can then count
  // on at least one item.
  if (count == 0) return;
  // An item outside the menu (a caller's slip) starts at the first one.
  if (CURMENUITEM < 1 || CURMENUITEM > count) CURMENUITEM = 1;
  draw_menu(CURWINDOW, CURMENU, CURMENUITEM, colors);
  platform::set_cursor_visible(false);
  int drawn = CURMENUITEM;
  bool chosen = false;
  while (!chosen) {
    const uint8_t ch = upcase(wait_for_key(scan));
    if (ch == CR) {
      chosen = true;
    } else if (ch >= 'A' && ch <= 'Z') {
      chosen = MENUKEY(CURMENU, ch, CURMENUITEM);
    } else if (ch == LEFTKEY) {
      CURMENUITEM = CURMENUITEM == 1 ? count : CURMENUITEM - 1;
    } else if (ch == RIGHTKEY) {
      CURMENUITEM = CURMENUITEM == count ? 1 : CURMENUITEM + 1;
    }
    // A hot key passes here too, so the item it chose is highlighted with its help before the loop
    // ends. Enter, or the hot key of the item already highlighted, redraws nothing.
    if (CURMENUITEM != drawn) {
      draw_prompt(CURWINDOW, CURMENU, drawn, false, false, colors);
      draw_prompt(CURWINDOW, CURMENU, CURMENUITEM, true, true, colors);
      drawn = CURMENUITEM;
    }
  }
  platform::set_cursor_visible(true);
}

void show_prompt_bar(const WINDOWREC& MAINWINDOW, const HELPREC& bar) {
  show_prompt_bar(MAINWINDOW, bar, prompt_bar_colors());
}

void show_prompt_bar(const WINDOWREC& MAINWINDOW, const HELPREC& bar, SCRCOLOR bar_colors) {
  constexpr int kFirstRow = 23;
  constexpr int kSecondRow = 24;
  SETWINDOW(MAINWINDOW);
  set_colors(bar_colors);
  for (int row : {kFirstRow, kSecondRow}) {
    platform::move_cursor(1, row);
    platform::clear_to_eol();
  }
  platform::move_cursor(1, kFirstRow);
  // The cursor is not moved between prompts, so any gap between them has to be part of their
  // texts, and an empty prompt takes no room.
  for (int i = 0; i < 3; ++i) write_prompt(bar.PROMPTS[i].view(), bar_colors);
  platform::move_cursor(1, kSecondRow);
  for (int i = 3; i < 5; ++i) write_prompt(bar.PROMPTS[i].view(), bar_colors);
}

// In a prompt text "\x02" starts a key and "\x05" ends it.
const HELPREC USERMENUHELP = {
    {15, 2},
    {"     \x02\x11\xC4\xD9\x05-Next Field",
     "   \x02" "F2\x05-Add Record    \x02" "ESC\x05-Exit",
     "   \x02\x19\x05-Next  \x02\x18\x05-Previous",
     "     \x02\x1B\x05-Cursor Left    \x02\x1A\x05-Cursor Right",
     "   \x02^Y\x05-Delete To EOL   \x02" "DEL\x05-Delete Char"}};

void reset_menus() {
  PROMPTY = 0;
  HELPY = 0;
}

}  // namespace toolkit
