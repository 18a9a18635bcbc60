// Screen images and the display kind. Images are copied cell by cell to and from the console's
// cell array, which has the same layout.
#include "toolkit/video.h"

#include "platform/console.h"
#include "platform/system.h"

namespace toolkit {

using platform::kCols;
using platform::kRows;

void GETVIDEOBOARDTYPE() { STYPE = platform::terminal_has_colours() ? COLOR : MONO; }

void READSCR(SCREENS& S) {
  const uint8_t* mem = platform::display_memory();
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kCols; ++x) {
      const uint8_t* c = mem + (y * kCols + x) * 2;
      S.POSITION[y][x] = {c[0], c[1]};
    }
}

void WRITESCR(const SCREENS& S) {
  uint8_t* mem = platform::display_memory();
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kCols; ++x) {
      uint8_t* c = mem + (y * kCols + x) * 2;
      c[0] = S.POSITION[y][x].CH;
      c[1] = S.POSITION[y][x].AT;
    }
}

void FILLSCREEN(SCREENS& SC, std::string_view S, uint8_t& X, uint8_t& Y, uint8_t& FG,
                uint8_t& BG) {
  const auto attr = static_cast<uint8_t>(BG * 16 + FG);  // BG is not reduced modulo 8 here
  for (char ch : S) {
    while (X > kCols) X -= kCols;
    while (X == 0) X += kCols;
    while (Y > kRows) Y -= kRows;
    while (Y == 0) Y += kRows;
    SC.POSITION[Y - 1][X - 1] = {static_cast<uint8_t>(ch), attr};
    if (++X > kCols) {
      X = 1;
      if (++Y > kRows) return;
    }
  }
}

void SCROLLSCREEN(SCREENS& SC) {
  for (int y = 0; y < kRows - 1; ++y)
    for (int x = 0; x < kCols; ++x) SC.POSITION[y][x] = SC.POSITION[y + 1][x];
  for (int x = 0; x < kCols; ++x) SC.POSITION[kRows - 1][x].CH = ' ';
}

void reset_video() { STYPE = COLOR; }

}  // namespace toolkit
