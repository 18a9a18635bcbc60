#pragma once
// VIDEO: the kind of display, whole-screen images and writing into an image kept in memory.
//
// A screen image has exactly the layout of PC text display memory: 25 rows of 80 cells from
// the top, each cell a character byte then an attribute byte, so cell (x, y) starts at byte
// (y - 1) * 160 + (x - 1) * 2. The cursor column and row kept with an image follow it.
#include <cstdint>
#include <string_view>

namespace toolkit {

enum SCREENTYPE : uint8_t { MONO = 0, COLOR = 1 };

// The kind of display found at start-up; every colour choice of the programs depends on it.
inline SCREENTYPE STYPE = COLOR;

struct SCREENCHARS {
  uint8_t CH, AT;
};

struct SCREENS {
  SCREENCHARS POSITION[25][80];  // [row - 1][column - 1]
  uint8_t X, Y;
};
static_assert(sizeof(SCREENCHARS) == 2 && sizeof(SCREENS::POSITION) == 4000);

// STYPE := MONO on a terminal without colours (or with NO_COLOR set), else COLOR.
void GETVIDEOBOARDTYPE();

// Copies the 2000 cells of the screen into S.POSITION; S.X and S.Y are left alone.
void READSCR(SCREENS& S);
// Copies S.POSITION onto the screen; the cursor does not move.
void WRITESCR(const SCREENS& S);

// Writes S into the image at (X, Y) with attribute BG * 16 + FG and advances X and Y. X is
// brought into 1..80 and Y into 1..25 before each character; a row ends at column 80 and the
// write stops as soon as it runs off row 25, leaving X = 1, Y = 26 and dropping the rest.
void FILLSCREEN(SCREENS& SC, std::string_view S, uint8_t& X, uint8_t& Y, uint8_t& FG, uint8_t& BG);

// Moves rows 2..25 up one row; row 25 becomes blanks in the attributes it had.
void SCROLLSCREEN(SCREENS& SC);

// Back to the start-up state (tests).
void reset_video();

}  // namespace toolkit
