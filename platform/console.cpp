// The console cell array and its output area. Both backends share this file: the terminal
// backend only shows the array, so what a test sees headless is what the operator sees.
#include "platform/console.h"

#include <algorithm>
#include <cstring>

#include "platform/backend.h"

namespace platform {
namespace {

// Keeps the screen's cells, output area, cursor and attribute in one shared state object that
// every function here reads or changes. Text goes through write_char, which fills the cell under
// the cursor and, when a row is full, moves on through next_line and scroll_up. Drawing changes
// memory alone until refresh hands the cells to the backend; a bell goes there at once.
constexpr uint8_t kStartAttribute = 0x07;  // light grey on black, what a PC console starts with

struct ConsoleState {
  uint8_t cells[kCellBytes];
  Area area{1, 1, kCols, kRows};
  int cx = 1, cy = 1;  // relative to the area
  uint8_t attr = kStartAttribute;
  bool cursor_visible = true;
  ConsoleState() { blank_all(); }
  void blank_all() {
    for (int i = 0; i < kCellBytes; i += 2) {
      cells[i] = ' ';
      cells[i + 1] = kStartAttribute;
    }
  }
};

ConsoleState& state() {
  static ConsoleState s;
  return s;
}

int area_width() { return state().area.x2 - state().area.x1 + 1; }
int area_height() { return state().area.y2 - state().area.y1 + 1; }

void blank_row(int screen_y) {
  auto& s = state();
  for (int x = s.area.x1; x <= s.area.x2; ++x) {
    uint8_t* c = display_cell(x, screen_y);
    c[0] = ' ';
    c[1] = s.attr;
  }
}

// Copies from the top down, so each row is read before it is overwritten. Just the area's columns
// move, which leaves a border or neighbouring window untouched.
void scroll_up() {
  auto& s = state();
  for (int y = s.area.y1; y < s.area.y2; ++y)
    std::memcpy(display_cell(s.area.x1, y), display_cell(s.area.x1, y + 1), area_width() * 2);
  blank_row(s.area.y2);
}

// The column is kept, so a bare LF goes straight down; on the last row the text moves up instead
// of the cursor.
void next_line() {
  auto& s = state();
  if (s.cy < area_height()) {
    ++s.cy;
  } else {
    scroll_up();
  }
}

}  // namespace

uint8_t* display_memory() { return state().cells; }

// Does no range check: 80, 25 gives offset 3840 + 158 = 3998, the last cell.
uint8_t* display_cell(int x, int y) { return state().cells + (y - 1) * kCols * 2 + (x - 1) * 2; }

void set_output_area(int x1, int y1, int x2, int y2) {
  // Each start is clamped before its end, which uses it as lower limit: columns 70 to 60 become 70
  // to 70, so an area is never empty.
  x1 = std::clamp(x1, 1, kCols);
  x2 = std::clamp(x2, x1, kCols);
  y1 = std::clamp(y1, 1, kRows);
  y2 = std::clamp(y2, y1, kRows);
  state().area = {x1, y1, x2, y2};
  state().cx = state().cy = 1;
}

Area output_area() { return state().area; }

void clear_area() {
  auto& s = state();
  for (int y = s.area.y1; y <= s.area.y2; ++y) blank_row(y);
  s.cx = s.cy = 1;
}

void clear_to_eol() {
  auto& s = state();
  for (int x = s.area.x1 + s.cx - 1; x <= s.area.x2; ++x) {
    uint8_t* c = display_cell(x, s.area.y1 + s.cy - 1);
    c[0] = ' ';
    c[1] = s.attr;
  }
}

void move_cursor(int x, int y) {
  // write_char stores without a check of its own, so the cursor must never leave the area.
  if (x < 1 || y < 1 || x > area_width() || y > area_height()) return;
  state().cx = x;
  state().cy = y;
}

int cursor_x() { return state().cx; }
int cursor_y() { return state().cy; }

void set_text_color(int fg) {
  auto& s = state();
  // Any high-nibble bit means blink: 20 (0x14) over attribute 0x1F gives 0x94.
  const uint8_t blink = (fg & 0xF0) ? 0x80 : 0x00;
  s.attr = static_cast<uint8_t>((s.attr & 0x70) | (fg & 0x0F) | blink);
}

void set_background(int bg) {
  auto& s = state();
  s.attr = static_cast<uint8_t>((s.attr & 0x8F) | ((bg & 0x07) << 4));
}

void set_low_intensity() { state().attr &= static_cast<uint8_t>(~0x08); }
void set_normal_attribute() { state().attr = kStartAttribute; }
uint8_t text_attribute() { return state().attr; }
void set_text_attribute(uint8_t attr) { state().attr = attr; }

void write_char(uint8_t ch) {
  auto& s = state();
  switch (ch) {
    case '\r':
      s.cx = 1;
      return;
    case '\n':
      next_line();
      return;
    case '\b':
      if (s.cx > 1) --s.cx;
      return;
    case 7:
      backend_bell();
      return;
    default:
      break;
  }
  uint8_t* c = display_cell(s.area.x1 + s.cx - 1, s.area.y1 + s.cy - 1);
  c[0] = ch;
  c[1] = s.attr;
  // Wraps as soon as the last column is filled, so writing the area's bottom right cell already
  // scrolls it.
  if (++s.cx > area_width()) {
    s.cx = 1;
    next_line();
  }
}

void write(std::string_view text) {
  for (char ch : text) write_char(static_cast<uint8_t>(ch));
}

void write_padded(uint8_t ch, int width) {
  // A width of 1 or less adds no blanks, but ch is still written.
  for (int i = 1; i < width; ++i) write_char(' ');
  write_char(ch);
}

void line_feed() {
  write_char('\r');
  write_char('\n');
}

void set_cursor_visible(bool visible) { state().cursor_visible = visible; }

void refresh() {
  auto& s = state();
  backend_show(s.cells, s.area.x1 + s.cx - 1, s.area.y1 + s.cy - 1, s.cursor_visible);
}

void reset_console() {
  auto& s = state();
  s.blank_all();
  s.area = {1, 1, kCols, kRows};
  s.cx = s.cy = 1;
  s.attr = kStartAttribute;
  s.cursor_visible = true;
}

}  // namespace platform
