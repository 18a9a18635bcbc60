#pragma once
// The text console every program draws on: one 80 x 25 array of cells laid out exactly like PC
// text display memory (row by row, 160 bytes a row, character byte then attribute byte), an
// output area with a cursor relative to its top-left corner, and a current attribute.
//
// Every write lands in the array; a backend (terminal or headless) shows it and supplies keys.
// Coordinates are 1-based. Attributes are background * 16 + foreground, bit 7 blink.
#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr int kCols = 80;
inline constexpr int kRows = 25;
inline constexpr int kCellBytes = kCols * kRows * 2;  // 4000

// Raw display memory: cell (x, y) starts at byte (y - 1) * 160 + (x - 1) * 2.
uint8_t* display_memory();
// The two bytes (character, attribute) of screen cell x, y, both from 1.
uint8_t* display_cell(int x, int y);

// Output area: columns x1..x2, rows y1..y2 of the screen; the cursor goes to (1, 1) of it.
void set_output_area(int x1, int y1, int x2, int y2);
struct Area {
  int x1, y1, x2, y2;
};
Area output_area();

void clear_area();        // blanks in the current attribute, cursor to (1, 1)
void clear_to_eol();      // from the cursor to the area's right edge, cursor unchanged
void move_cursor(int x, int y);  // relative to the area; outside it is ignored
int cursor_x();           // relative to the area
int cursor_y();

void set_text_color(int fg);       // 0..15, plus 16 for blink as the PC console did
void set_background(int bg);       // taken modulo 8
void set_low_intensity();          // clears the foreground's bright bit
void set_normal_attribute();       // the attribute the program started with
uint8_t text_attribute();
void set_text_attribute(uint8_t attr);

// Writes at the cursor, wrapping at the area's right edge and scrolling the area up one line
// past its bottom. Bytes are code page 437 characters; CR, LF, BS and BEL act as on a PC console.
void write_char(uint8_t ch);
void write(std::string_view text);
void write_padded(uint8_t ch, int width);  // blanks on the left to `width` cells, then ch
void line_feed();                          // CR LF

// Cursor shape: programs hide it while a menu is up and show it in fields.
void set_cursor_visible(bool visible);

// Pushes the array to the real terminal (a no-op headless). Key reads flush by themselves.
void refresh();

// Restores a blank screen, area, attribute and cursor: used by tests between cases.
void reset_console();

}  // namespace platform
