#pragma once
// WINDOWU: text windows. A window is a rectangle of the screen, optionally framed with a
// double line and a centred title, with its own text, background and frame colours. Text is
// written inside its text area VIS, which for a framed window keeps one blank column between
// frame and text on each side.
#include <cstdint>
#include <string_view>

#include "toolkit/str.h"

namespace toolkit {

struct RECTANGLE {
  uint8_t X1, Y1, X2, Y2;  // screen columns 1..80, rows 1..25, corners included
};

struct WINDOWREC {
  RECTANGLE BORDER;      // outer rectangle, frame included
  RECTANGLE VIS;         // text area
  uint8_t FORECOLOR;
  uint8_t BACKCOLOR;
  uint8_t BORDERCOLOR;   // equal to BACKCOLOR: no frame and no title
  Str<255> WTITLE;
};

// Frame characters, code page 437.
inline constexpr uint8_t UPLEFT = 0xC9;
inline constexpr uint8_t UPRIGHT = 0xBB;
inline constexpr uint8_t LOLEFT = 0xC8;
inline constexpr uint8_t LORIGHT = 0xBC;
inline constexpr uint8_t HWALL = 0xCD;
inline constexpr uint8_t VWALL = 0xBA;

// A copy of the window drawn or made current last.
inline WINDOWREC WINDOWC{};

// Console text colour FORE and background BACK (taken modulo 8 by the console).
void SETCOLOR(uint8_t FORE, uint8_t BACK);
// WINDOWC := W and W's colours.
void SETWINDOWCOLOR(const WINDOWREC& W);
// (RIGHT - LEFT + 1) div 2 - LEN div 2: the column, from the left edge, that centres LEN
// characters between LEFT and RIGHT.
int CENTER(int LEN, int LEFT, int RIGHT);
// Clears the window's rectangle and draws frame and title (no frame when the border colour is
// the background); then the output area is the text area, cursor at (1, 1), W current.
void DISPLAYWINDOW(const WINDOWREC& W);
// Clears the window's whole rectangle in the normal attribute; the output area becomes the
// whole screen. WINDOWC is not changed.
void ERASEWINDOW(const WINDOWREC& W);
// Fills W in; shows it at once when DISPLAY.
void NEWWINDOW(WINDOWREC& W, std::string_view TITLE, int X1, int Y1, int X2, int Y2, uint8_t FORE,
               uint8_t BACK, uint8_t BORDERC, bool DISPLAY);
// W becomes current: output area := its text area (cursor at (1, 1)), its colours. Draws nothing.
void SETWINDOW(const WINDOWREC& W);

// Width of a window's text area in columns.
int text_width(const WINDOWREC& W);

// WINDOWC back to an empty window (tests).
void reset_windowu();

}  // namespace toolkit
