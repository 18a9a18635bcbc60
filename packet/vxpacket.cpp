#include "packet/vxpacket.h"

#include <string>
#include <string_view>
#include <vector>

#include "packet/async.h"
#include "packet/bandplan.h"
#include "packet/spot.h"
#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/editln.h"

namespace packet {
namespace {

using toolkit::WINDOWREC;

// How long the terminal loop rests when neither a character nor a key has come.
constexpr int kIdleMs = 5;

constexpr uint8_t kNul = 0;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kFormFeed = 12;   // also Ctrl-L typed in the terminal
constexpr uint8_t kReturn = 13;

// Everything of the console that the packet output changes and must give back.
struct Place {
  WINDOWREC window;
  platform::Area area;
  uint8_t attribute;
};

// Notes the current window, output area, colours and cursor (the cursor in EDITWINDOWX/Y).
Place current_place() {
  EDITWINDOWX = static_cast<uint8_t>(platform::cursor_x());
  EDITWINDOWY = static_cast<uint8_t>(platform::cursor_y());
  return Place{toolkit::WINDOWC, platform::output_area(), platform::text_attribute()};
}

void restore(const Place& p) {
  toolkit::WINDOWC = p.window;
  platform::set_output_area(p.area.x1, p.area.y1, p.area.x2, p.area.y2);
  platform::move_cursor(EDITWINDOWX, EDITWINDOWY);
  platform::set_text_attribute(p.attribute);
}

// Where the characters of the line being received went, so that a spot line can be coloured
// once it has ended.
struct CellRef {
  int x, y;
  uint8_t ch;
};
struct ReceivedLine {
  std::string text;
  std::vector<CellRef> shown;  // cells of the console
  std::vector<CellRef> image;  // cells of LOGICALPACKETSCREEN
  bool whole = true;           // every character of it was recorded
  void start() { *this = ReceivedLine{}; }
  // The screen changed under a line begun: it is no longer known where all of it went.
  void interrupt() {
    if (!text.empty()) whole = false;
  }
};
ReceivedLine& received_line() {
  static ReceivedLine line;
  return line;
}

constexpr std::size_t kLongestSpotLine = 160;

// The area from row `top` down moved up one row, and the cells recorded in it with it.
void scrolled_up(std::vector<CellRef>& cells, int top) {
  std::vector<CellRef> kept;
  for (CellRef c : cells)
    if (--c.y >= top) kept.push_back(c);
  cells.swap(kept);
}

void record_shown(uint8_t c, int x, int y, const platform::Area& a) {
  ReceivedLine& line = received_line();
  if (line.text.size() >= kLongestSpotLine) {  // no spot line is this long
    line.whole = false;
    return;
  }
  line.text.push_back(static_cast<char>(c));
  line.shown.push_back({x, y, c});
  if (x == a.x2 && y == a.y2) scrolled_up(line.shown, a.y1);  // the area scrolled under it
}

void image_scroll_rule() {
  if (FILLSCREENY > platform::kRows) {
    toolkit::SCROLLSCREEN(LOGICALPACKETSCREEN);
    FILLSCREENY = platform::kRows;
    scrolled_up(received_line().image, 1);
  }
}

bool needed_spot(const ReceivedLine& line, const LoggerSide& side) {
  if (!side.spot_needed || !line.whole) return false;
  const std::optional<Spot> spot = parse_spot(line.text);
  if (!spot) return false;
  const std::optional<std::string_view> band = band_of_frequency(spot->khz);
  return band && side.spot_needed(spot->call, *band);
}

void colour_spot(const ReceivedLine& line) {
  const bool colour = toolkit::STYPE == toolkit::COLOR;
  const uint8_t fg = colour ? kSpotFg : kSpotMonoFg, bg = colour ? kSpotBg : kSpotMonoBg;
  const uint8_t before = platform::text_attribute();
  toolkit::SETCOLOR(fg, bg);
  const uint8_t shown_attribute = platform::text_attribute();
  platform::set_text_attribute(before);
  for (const CellRef& c : line.shown) {
    uint8_t* cell = platform::display_cell(c.x, c.y);
    if (cell[0] == c.ch) cell[1] = shown_attribute;
  }
  for (const CellRef& c : line.image) {
    toolkit::SCREENCHARS& cell = LOGICALPACKETSCREEN.POSITION[c.y - 1][c.x - 1];
    if (cell.CH == c.ch) cell.AT = static_cast<uint8_t>(bg * 16 + fg);
  }
}

void received_text_colours(const LoggerSide& side) {
  if (toolkit::STYPE == toolkit::COLOR)
    toolkit::SETCOLOR(side.FG, side.BG);
  else
    toolkit::SETCOLOR(15, 0);
}

// Writes c at the cursor as a cell, advancing, wrapping and scrolling like any character. The
// console acts on BS and BEL itself; from the line they are characters like the rest.
void write_cell(uint8_t c) {
  if (c != '\b' && c != 7) {
    platform::write_char(c);
    return;
  }
  const platform::Area a = platform::output_area();
  const int x = a.x1 + platform::cursor_x() - 1;
  int y = a.y1 + platform::cursor_y() - 1;
  if (x == a.x2 && y == a.y2) --y;  // the blank below scrolls the area up under the cell
  platform::write_char(' ');
  if (y < a.y1) return;  // a one-row area has scrolled it away
  platform::display_cell(x, y)[0] = c;
}

enum class Display { kSmallWindow, kTerminal };

// One received character at the console's cursor and in the image, by the table at the top
// of the header.
void show_received(uint8_t c, const LoggerSide& side, Display display) {
  switch (c) {
    case kNul:
    case kLineFeed:
      return;
    case kFormFeed:
      received_line().start();
      platform::clear_area();
      if (display == Display::kTerminal) toolkit::SETCOLOR(2, 15);
      return;
    case kReturn:
      if (needed_spot(received_line(), side)) colour_spot(received_line());
      received_line().start();
      platform::clear_to_eol();
      platform::line_feed();
      FILLSCREENX = 1;
      ++FILLSCREENY;
      image_scroll_rule();
      return;
    default: {
      received_text_colours(side);
      const platform::Area a = platform::output_area();
      const int x = a.x1 + platform::cursor_x() - 1, y = a.y1 + platform::cursor_y() - 1;
      write_cell(c);
      record_shown(c, x, y, a);
      if (received_line().whole) received_line().image.push_back({FILLSCREENX, FILLSCREENY, c});
      const char text = static_cast<char>(c);
      toolkit::FILLSCREEN(LOGICALPACKETSCREEN, std::string_view(&text, 1), FILLSCREENX,
                          FILLSCREENY, side.FG, side.BG);
      image_scroll_rule();
      return;
    }
  }
}

}  // namespace

bool open_port(int port, int baud, char parity, int word_length, int stop_bits) {
  ASYNC_INIT();
  return ASYNC_OPEN(static_cast<uint16_t>(port), static_cast<uint16_t>(baud), parity,
                    static_cast<uint16_t>(word_length), static_cast<uint16_t>(stop_bits));
}

void CLEARLOGICALPACKETSCREEN() {
  for (auto& row : LOGICALPACKETSCREEN.POSITION)
    for (auto& cell : row) cell = {0x20, 0x20};
  LOGICALPACKETSCREEN.X = 0x20;
  LOGICALPACKETSCREEN.Y = 0x20;
}

void drain_into_window(const LoggerSide& side) {
  SMALLWINDOW = true;
  ASYNC_BUFFER_SWITCH = ASYNC_BUFFER_CHECK(PACKETCHARACTER);
  if (!ASYNC_BUFFER_SWITCH) return;

  const Place saved = current_place();
  toolkit::SETWINDOW(side.PACKETWINDOW);
  platform::move_cursor(side.PACKETWINDOWX, side.PACKETWINDOWY);  // outside the area: (1, 1)
  do {
    // Every character starts from the small window's own colours, as if it had just been
    // made current, so that a form feed or a line end clears in them.
    toolkit::SETCOLOR(side.PACKETWINDOW.FORECOLOR, side.PACKETWINDOW.BACKCOLOR);
    show_received(PACKETCHARACTER, side, Display::kSmallWindow);
    ASYNC_BUFFER_SWITCH = ASYNC_BUFFER_CHECK(PACKETCHARACTER);
  } while (ASYNC_BUFFER_SWITCH);
  side.PACKETWINDOWX = static_cast<uint8_t>(platform::cursor_x());
  side.PACKETWINDOWY = static_cast<uint8_t>(platform::cursor_y());
  restore(saved);
}

void enter_from_key_scan(const LoggerSide& side) {
  if (!SMALLWINDOW) return;
  side.PACKETWINDOWX = FILLSCREENX;
  side.PACKETWINDOWY = FILLSCREENY;
  ENTERPACKETWINDOW(side);
}

uint8_t terminal_key() { return platform::key_pressed() ? toolkit::read_key_code() : 0; }

void ENTERPACKETWINDOW(const LoggerSide& side, toolkit::KeyScan scan) {
  SMALLWINDOW = false;
  received_line().interrupt();  // its first part stays on the other screen
  const Place saved = current_place();
  toolkit::READSCR(LOGICALMAINSCREEN);
  toolkit::WRITESCR(LOGICALPACKETSCREEN);
  toolkit::SETWINDOW(side.MAINWINDOW);
  platform::move_cursor(FILLSCREENX, FILLSCREENY);

  PACKET(side, scan);

  toolkit::READSCR(LOGICALPACKETSCREEN);
  toolkit::WRITESCR(LOGICALMAINSCREEN);
  restore(saved);
  received_line().interrupt();
}

void PACKET(const LoggerSide& side, toolkit::KeyScan scan) {
  for (bool done = false; !done;) {
    ASYNC_BUFFER_SWITCH = ASYNC_BUFFER_CHECK(PACKETCHARACTER);
    if (ASYNC_BUFFER_SWITCH) show_received(PACKETCHARACTER, side, Display::kTerminal);

    const uint8_t key = scan();
    if (key == toolkit::kNullKey) {
      if (!ASYNC_BUFFER_SWITCH) platform::wait_for_key(kIdleMs);
      continue;
    }
    PACKETCHARACTER = key;
    switch (key) {
      case kFormFeed:
        received_line().interrupt();  // its cells are cleared
        platform::clear_area();
        toolkit::SETCOLOR(2, 15);
        PACKETCHARACTER = 0;  // and a 0 goes to the TNC in its place
        break;
      case toolkit::ALTC:
        received_line().interrupt();
        platform::clear_area();
        break;
      case toolkit::ESC:
      case toolkit::ALTT:
        FILLSCREENX = static_cast<uint8_t>(platform::cursor_x());
        FILLSCREENY = static_cast<uint8_t>(platform::cursor_y());
        done = true;
        break;
      default:
        break;
    }
    if (!done) ASYNC_SEND(PACKETCHARACTER);
  }
}

void reset_vxpacket() {
  received_line().start();
  LOGICALPACKETSCREEN = {};
  LOGICALMAINSCREEN = {};
  FILLSCREENX = 1;
  FILLSCREENY = 1;
  PACKETCHARACTER = 0;
  ASYNC_BUFFER_SWITCH = false;
  SMALLWINDOW = true;
  EDITWINDOWX = 1;
  EDITWINDOWY = 1;
}

}  // namespace packet
