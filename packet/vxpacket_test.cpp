#include "packet/vxpacket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "packet/async.h"
#include "platform/console.h"
#include "platform/pty_pair.h"
#include "platform/system.h"
#include "toolkit/screen_probe.h"
#include "toolkit/scripted_scan.h"

namespace packet {
namespace {

using toolkit::attr;
using toolkit::row_text;
using toolkit::scripted_keys;

// The small window's text area (the window runs from 3,16 to 78,21).
constexpr int kWinX1 = 5, kWinY1 = 17, kWinX2 = 76, kWinY2 = 20;
constexpr int kWinWidth = kWinX2 - kWinX1 + 1;

template <typename Condition>
bool eventually(Condition condition, int timeout_ms = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string window_row(int r) { return trimmed(row_text(kWinY1 + r - 1, kWinX1, kWinX2)); }
std::vector<std::string> window_rows() {
  std::vector<std::string> rows;
  for (int r = 1; r <= kWinY2 - kWinY1 + 1; ++r) rows.push_back(window_row(r));
  return rows;
}

std::string image_row(int y) {
  std::string s;
  for (const auto& cell : LOGICALPACKETSCREEN.POSITION[y - 1]) s += static_cast<char>(cell.CH);
  return trimmed(s);
}
std::vector<std::string> image_rows(int n) {
  std::vector<std::string> rows;
  for (int y = 1; y <= n; ++y) rows.push_back(image_row(y));
  return rows;
}
std::vector<std::string> screen_rows(int n) {
  std::vector<std::string> rows;
  for (int y = 1; y <= n; ++y) rows.push_back(trimmed(row_text(y)));
  return rows;
}

// Everything of the console a visit of the packet code must give back.
struct ConsoleState {
  std::vector<uint8_t> cells;
  platform::Area area;
  int x, y;
  uint8_t attribute;
  toolkit::WINDOWREC window;
};
ConsoleState console_state() {
  const uint8_t* m = platform::display_memory();
  return ConsoleState{std::vector<uint8_t>(m, m + platform::kCellBytes), platform::output_area(),
                      platform::cursor_x(),  platform::cursor_y(),
                      platform::text_attribute(), toolkit::WINDOWC};
}
void expect_same_window(const toolkit::WINDOWREC& a, const toolkit::WINDOWREC& b) {
  EXPECT_EQ(std::memcmp(&a.BORDER, &b.BORDER, sizeof a.BORDER), 0);
  EXPECT_EQ(std::memcmp(&a.VIS, &b.VIS, sizeof a.VIS), 0);
  EXPECT_EQ(a.FORECOLOR, b.FORECOLOR);
  EXPECT_EQ(a.BACKCOLOR, b.BACKCOLOR);
  EXPECT_EQ(a.BORDERCOLOR, b.BORDERCOLOR);
  EXPECT_EQ(a.WTITLE.str(), b.WTITLE.str());
}
void expect_same_place(const ConsoleState& a, const ConsoleState& b) {
  EXPECT_EQ(a.area.x1, b.area.x1);
  EXPECT_EQ(a.area.y1, b.area.y1);
  EXPECT_EQ(a.area.x2, b.area.x2);
  EXPECT_EQ(a.area.y2, b.area.y2);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.y, b.y);
  EXPECT_EQ(a.attribute, b.attribute);
  expect_same_window(a.window, b.window);
}

// Printable bytes without a short period, so that a skipped or repeated run shows.
std::string traffic(std::size_t n, uint32_t seed) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s += static_cast<char>(33 + (seed >> 16) % 94);
  }
  return s;
}

// The logger's side of the link, with a TNC on a pseudo-terminal as COM1: the QSO form's
// window current with the field colours and the cursor in a field, the small window drawn.
class PacketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::start_headless();
    platform::reset_exit_chain();
    platform::reset_console();
    toolkit::reset_windowu();
    toolkit::reset_video();
    reset_async();
    reset_vxpacket();
    scripted_keys.reset();
    window_x = window_y = 1;
    fg = 15, bg = 2;
    ASSERT_TRUE(tnc.ok());
    ::setenv("TARVIN_COM1", tnc.slave_path.c_str(), 1);
    ::setenv("TARVIN_COM2", "/nonexistent/tarvin-com2", 1);
    ASSERT_TRUE(open_port(3, 9600, 'N', 8, 1));  // any port number but 2 is COM1

    toolkit::NEWWINDOW(edit_window, "QSO Record", 3, 3, 78, 15, 15, 1, 14, false);
    toolkit::NEWWINDOW(packet_window, "Packet Network", 3, 16, 78, 21, 15, 1, 14, false);
    toolkit::NEWWINDOW(main_window, "Main Window Outline", 1, 1, 80, 25, 15, 0, 0, false);
    CLEARLOGICALPACKETSCREEN();
    toolkit::DISPLAYWINDOW(packet_window);
    toolkit::DISPLAYWINDOW(edit_window);
    platform::write("Call: ");
    toolkit::SETCOLOR(0, 15);
    platform::write("DL1ABC  ");
    platform::move_cursor(13, 1);
  }
  void TearDown() override {
    reset_async();
    reset_vxpacket();
    platform::reset_exit_chain();
    scripted_keys.reset();
    ::unsetenv("TARVIN_COM1");
    ::unsetenv("TARVIN_COM2");
  }

  // The TNC sends `bytes`; returns once the driver holds all of them.
  void arrive(std::string_view bytes) {
    const std::size_t want = ASYNC_BUFFER_USED() + bytes.size();
    ASSERT_TRUE(tnc.send(bytes));
    ASSERT_TRUE(eventually([&] { return ASYNC_BUFFER_USED() == want; }));
  }
  // The key scan's packet half after `bytes` have come.
  void arrive_and_scan(std::string_view bytes) {
    arrive(bytes);
    drain_into_window(side);
  }
  // The terminal with what is waiting: enough empty key answers for every waiting character
  // to be handled, then `keys`; the screen as it stood before the last key is kept.
  void run_terminal(std::vector<uint8_t> keys) {
    scripted_keys.zeros_left = ASYNC_BUFFER_USED() + 1;
    scripted_keys.keys.assign(keys.begin(), keys.end());
    scripted_keys.before_key = [this] {
      if (scripted_keys.keys.size() == 1) terminal_screen = screen_rows(25);
    };
    ENTERPACKETWINDOW(side, toolkit::scripted_scan);
  }
  // Nothing more reaches the TNC for a while.
  std::string tnc_extra() { return tnc.receive(1, 200); }

  platform::PtyPair tnc;
  toolkit::WINDOWREC edit_window{}, packet_window{}, main_window{};
  uint8_t window_x = 1, window_y = 1, fg = 15, bg = 2;
  LoggerSide side{packet_window, main_window, window_x, window_y, fg, bg};
  std::vector<std::string> terminal_screen;
};

TEST_F(PacketTest, ImageStartsBlankInAttribute0x20) {
  for (const auto& row : LOGICALPACKETSCREEN.POSITION)
    for (const auto& cell : row) ASSERT_TRUE(cell.CH == 0x20 && cell.AT == 0x20);
  EXPECT_EQ(LOGICALPACKETSCREEN.X, 0x20);
  EXPECT_EQ(LOGICALPACKETSCREEN.Y, 0x20);
}

// Line ends, NUL and form feed, in the small window and in the terminal. The window's first
// row and the image's first row hold dots beforehand, so that a cleared rest of line shows.
struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> window;    // small window rows 1..4 after the key scan
  std::vector<std::string> image;     // image rows 1..3 after the key scan (a line end only
                                      // moves the image cursor)
  std::vector<std::string> terminal;  // screen rows 1..3 in the terminal (and image after it)
};

const std::vector<LineCase> kLineCases = {
    {"lone CR", "AB\rCD", {"AB", "CD", "", ""}, {"AB......", "CD", ""}, {"AB", "CD", ""}},
    {"CR LF", "AB\r\nCD", {"AB", "CD", "", ""}, {"AB......", "CD", ""}, {"AB", "CD", ""}},
    {"lone LF", "AB\nCD", {"ABCD....", "", "", ""}, {"ABCD....", "", ""}, {"ABCD....", "", ""}},
    {"NUL", std::string("A\0B", 3), {"AB......", "", "", ""}, {"AB......", "", ""},
     {"AB......", "", ""}},
    {"CR at the end", "AB\r", {"AB", "", "", ""}, {"AB......", "", ""}, {"AB", "", ""}},
    {"FF", "AB\r\fCD", {"CD", "", "", ""}, {"AB......", "CD", ""}, {"CD", "", ""}},
};

TEST_F(PacketTest, LineEndsNulAndFormFeedInTheSmallWindow) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    arrive_and_scan("........\r");
    // Back to the top of the window and the image, over the dots.
    window_x = 1, window_y = 1, FILLSCREENX = 1, FILLSCREENY = 1;
    arrive_and_scan(c.bytes);
    EXPECT_EQ(window_rows(), c.window);
    EXPECT_EQ(image_rows(3), c.image);
  }
}

TEST_F(PacketTest, LineEndsNulAndFormFeedInTheTerminal) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    arrive_and_scan("........\r");
    FILLSCREENX = 1, FILLSCREENY = 1;
    arrive(c.bytes);
    run_terminal({toolkit::ESC});
    ASSERT_EQ(terminal_screen.size(), 25u);
    EXPECT_EQ(std::vector<std::string>(terminal_screen.begin(), terminal_screen.begin() + 3),
              c.terminal);
    EXPECT_EQ(image_rows(3), c.terminal);  // the terminal's screen is the image now
    EXPECT_EQ(tnc_extra(), "");
  }
}

TEST_F(PacketTest, ReceivedTextColoursOnColourAndMonochromeDisplays) {
  arrive_and_scan("A\r");
  EXPECT_EQ(toolkit::attr_at(kWinX1, kWinY1), attr(15, 2));
  EXPECT_EQ(toolkit::attr_at(kWinX1 + 1, kWinY1), attr(15, 1));  // cleared in the window's own
  EXPECT_EQ(LOGICALPACKETSCREEN.POSITION[0][0].AT, 0x2F);

  toolkit::STYPE = toolkit::MONO;
  fg = 15, bg = 0;  // what the logger sets on a monochrome display
  arrive_and_scan("B");
  EXPECT_EQ(toolkit::attr_at(kWinX1, kWinY1 + 1), attr(15, 0));
  EXPECT_EQ(LOGICALPACKETSCREEN.POSITION[1][0].AT, 0x0F);

  toolkit::STYPE = toolkit::COLOR;
  fg = 15, bg = 2;
  arrive("C\fD");
  run_terminal({toolkit::ESC});
  EXPECT_EQ(terminal_screen[0], "D");
  EXPECT_EQ(LOGICALPACKETSCREEN.POSITION[0][0].AT, attr(15, 2));  // the screen, kept as image
}

TEST_F(PacketTest, OneKeyScanShowsEverythingWaitingAndGivesTheFieldBack) {
  const ConsoleState before = console_state();
  std::string lines;
  for (int i = 1; i <= 6; ++i) lines += "line " + std::to_string(i) + " of the burst\r\n";
  arrive(lines);
  drain_into_window(side);
  EXPECT_EQ(ASYNC_BUFFER_USED(), 0);
  EXPECT_EQ(window_rows(), (std::vector<std::string>{"line 4 of the burst", "line 5 of the burst",
                                                     "line 6 of the burst", ""}));
  EXPECT_EQ(image_row(6), "line 6 of the burst");
  EXPECT_EQ(FILLSCREENX, 1);
  EXPECT_EQ(FILLSCREENY, 7);
  EXPECT_EQ(window_x, 1);
  EXPECT_EQ(window_y, 4);

  // Outside the small window nothing changed; window, area, colours and cursor are back.
  const ConsoleState after = console_state();
  expect_same_place(before, after);
  for (int y = 1; y <= platform::kRows; ++y)
    for (int x = 1; x <= platform::kCols; ++x) {
      if (y >= 16 && y <= 21 && x >= 3 && x <= 78) continue;
      const int at = (y - 1) * 160 + (x - 1) * 2;
      ASSERT_TRUE(before.cells[at] == after.cells[at] && before.cells[at + 1] == after.cells[at + 1])
          << "cell " << x << "," << y;
    }
}

TEST_F(PacketTest, NothingWaitingTouchesNothing) {
  const ConsoleState before = console_state();
  drain_into_window(side);
  const ConsoleState after = console_state();
  expect_same_place(before, after);
  EXPECT_TRUE(before.cells == after.cells);
  EXPECT_FALSE(ASYNC_BUFFER_SWITCH);
}

TEST_F(PacketTest, ABurstOfTenThousandShowsInOrderWithNothingSkipped) {
  std::string so_far;
  for (uint32_t block = 0; block < 10; ++block) {
    const std::string part = traffic(1000, block + 1);
    ASSERT_TRUE(tnc.send(part));
    so_far += part;
    // Where the image and the small window must stand once the whole stream so far is shown:
    // no line ends, so both wrap, and each keeps the newest text just before its cursor.
    const std::size_t n = so_far.size();
    const int image_x = static_cast<int>(n % 80) + 1;
    const int image_y = static_cast<int>(std::min<std::size_t>(n / 80 + 1, 25));
    const std::size_t in_image = static_cast<std::size_t>((image_y - 1) * 80 + image_x - 1);
    const int win_x = static_cast<int>(n % kWinWidth) + 1;
    const std::size_t in_window = static_cast<std::size_t>(3 * kWinWidth + win_x - 1);
    auto shown = [&] {
      std::string image, window;
      for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) image += static_cast<char>(LOGICALPACKETSCREEN.POSITION[y - 1][x - 1].CH);
      for (int y = kWinY1; y <= kWinY2; ++y) window += row_text(y, kWinX1, kWinX2);
      return FILLSCREENX == image_x && FILLSCREENY == image_y &&
             image.compare(0, in_image, so_far, n - in_image, in_image) == 0 &&
             window_x == win_x && window_y == 4 &&
             window.compare(0, in_window, so_far, n - in_window, in_window) == 0;
    };
    ASSERT_TRUE(eventually([&] {
      drain_into_window(side);  // as the key scan does in every wait for a key
      return shown();
    })) << "block " << block << " not shown as sent";
  }
  EXPECT_FALSE(ASYNC_BUFFER_OVERFLOW());
  EXPECT_EQ(ASYNC_BUFFER_USED(), 0);
}

TEST_F(PacketTest, EscapeSequencesFromTheLineAreCellsAndDoNothingElse) {
  const int bells = platform::bell_count();
  const std::string hostile = "\x1b[2J\x1b]0;title\x07\x1b[H\b\bX";
  arrive_and_scan(hostile);
  const std::string cells = row_text(kWinY1, kWinX1, kWinX1 + static_cast<int>(hostile.size()) - 1);
  EXPECT_EQ(cells, hostile);  // every byte one cell, in order, the cursor never moved back
  std::string image;
  for (std::size_t i = 0; i < hostile.size(); ++i)
    image += static_cast<char>(LOGICALPACKETSCREEN.POSITION[0][i].CH);
  EXPECT_EQ(image, hostile);
  EXPECT_EQ(platform::bell_count(), bells);
  EXPECT_EQ(toolkit::char_at(5, 4), 'C');  // the form is still there

  arrive(hostile);
  run_terminal({toolkit::ESC});
  EXPECT_EQ(terminal_screen[0], hostile + hostile);  // the image and the new text, as cells
  EXPECT_EQ(platform::bell_count(), bells);
}

TEST_F(PacketTest, TypedKeysReachTheTncByteByByteButEscAndAltTDoNot) {
  run_terminal({'c', ' ', 'D', 'X', toolkit::kCtrlC, toolkit::ALTC, 12, 'z', toolkit::ALTT});
  EXPECT_EQ(tnc.receive(8), std::string("c DX\x03\xAE\0z", 8));  // Ctrl-L goes as 0
  EXPECT_EQ(tnc_extra(), "");
  EXPECT_EQ(terminal_screen[0], "");  // typed keys are not shown locally

  run_terminal({'q', toolkit::ESC});
  EXPECT_EQ(tnc.receive(1), "q");
  EXPECT_EQ(tnc_extra(), "");
}

TEST_F(PacketTest, EnteringAndLeavingAtOnceRestoresEverything) {
  arrive_and_scan("some traffic\r");
  const ConsoleState before = console_state();
  const toolkit::SCREENS image = LOGICALPACKETSCREEN;
  const uint8_t image_x = FILLSCREENX, image_y = FILLSCREENY;

  run_terminal({toolkit::ESC});
  EXPECT_EQ(terminal_screen[0], "some traffic");  // the image was shown
  EXPECT_EQ(terminal_screen[3], "");

  const ConsoleState after = console_state();
  expect_same_place(before, after);
  EXPECT_TRUE(before.cells == after.cells);
  EXPECT_EQ(std::memcmp(image.POSITION, LOGICALPACKETSCREEN.POSITION, sizeof image.POSITION), 0);
  EXPECT_EQ(FILLSCREENX, image_x);
  EXPECT_EQ(FILLSCREENY, image_y);
  EXPECT_EQ(tnc_extra(), "");
}

TEST_F(PacketTest, AltTShowsTheNewestLinesAtTheBottomAndTrafficGoesOnThere) {
  std::string lines;
  for (int i = 1; i <= 30; ++i) lines.append("L").append(std::to_string(100 + i)).append("\r\n");
  arrive_and_scan(lines);
  EXPECT_EQ(image_row(1), "L107");
  EXPECT_EQ(image_row(24), "L130");
  EXPECT_EQ(image_row(25), "");
  EXPECT_EQ(FILLSCREENY, 25);

  // Alt-T from the key scan and Esc at once: the terminal showed the image and left it as it
  // was; the small window goes on from the image cursor, which lies outside it: its top left.
  const toolkit::SCREENS image = LOGICALPACKETSCREEN;
  platform::push_key(toolkit::ESC);
  enter_from_key_scan(side);
  EXPECT_EQ(platform::keys_left(), 0u);
  EXPECT_EQ(std::memcmp(image.POSITION, LOGICALPACKETSCREEN.POSITION, sizeof image.POSITION), 0);
  EXPECT_EQ(window_x, 1);
  EXPECT_EQ(window_y, 25);
  arrive_and_scan("after");
  EXPECT_EQ(window_row(1), "after");

  // What arrives in the terminal goes on at the image cursor, the newest line at the bottom.
  arrive("NEW\r\nTAIL");
  run_terminal({toolkit::ESC});
  EXPECT_EQ(terminal_screen[22], "L130");
  EXPECT_EQ(terminal_screen[23], "afterNEW");
  EXPECT_EQ(terminal_screen[24], "TAIL");
  EXPECT_EQ(FILLSCREENX, 5);
  EXPECT_EQ(FILLSCREENY, 25);
  EXPECT_EQ(image_row(25), "TAIL");
}

// Spot lines: the countries the logger calls needed are DL and VK on 14 and 21 MHz.
class SpotTest : public PacketTest {
 protected:
  void SetUp() override {
    PacketTest::SetUp();
    side.spot_needed = [this](std::string_view call, std::string_view band) {
      asked.push_back(std::string(call) + " " + std::string(band));
      return (call.substr(0, 2) == "DL" || call.substr(0, 2) == "VK") && (band == "14" || band == "21");
    };
  }
  // Every cell of window row r from column 1 for n columns has attribute a.
  static bool window_cells(int r, int n, uint8_t a) {
    for (int x = kWinX1; x < kWinX1 + n; ++x)
      if (toolkit::attr_at(x, kWinY1 + r - 1) != a) return false;
    return true;
  }
  static bool image_cells(int y, int n, uint8_t a) {
    for (int x = 0; x < n; ++x)
      if (LOGICALPACKETSCREEN.POSITION[y - 1][x].AT != a) return false;
    return true;
  }
  std::vector<std::string> asked;
};

TEST_F(SpotTest, ANeededSpotStandsOutAndKeepsItsCharacters) {
  struct Case {
    const char* line;
    const char* asked;  // what the logger was asked; "" when the line is no spot of a band
    bool highlighted;
  };
  const Case cases[] = {
      {"DX de W3LPL:     14025.0  DL1ABC       CQ up 2                     1234Z", "DL1ABC 14", true},
      {"DX de K1TTT-#:   21074.0  vk2xyz       FT8 -12dB                   0915Z FN32", "VK2XYZ 21", true},
      {"DX de W3LPL:     14025.0  G3ABC        CQ                          1234Z", "G3ABC 14", false},
      {"DX de W3LPL:      7025.0  DL1ABC       needed on 40?               1234Z", "DL1ABC 7", false},
      {"DX de W3LPL:     50125.0  DL1ABC       6 m: no band of the log     1234Z", "", false},
      {"DX de W3LPL:     14025.0  DL1ABC       no time at the end", "", false},
      {"DX de W3LPL: the DL1ABC 14025 talk 1234Z", "", false},
      {" DX de W3LPL:    14025.0  DL1ABC       CQ                          1234Z", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    reset_vxpacket();
    CLEARLOGICALPACKETSCREEN();
    window_x = window_y = 1;
    toolkit::DISPLAYWINDOW(packet_window);
    asked.clear();
    const std::string line = c.line;
    arrive_and_scan(line + "\r\n");
    EXPECT_EQ(window_row(1), line.substr(0, kWinWidth));
    EXPECT_EQ(image_row(1), line);
    EXPECT_EQ(asked, c.asked[0] ? std::vector<std::string>{c.asked} : std::vector<std::string>{});
    const uint8_t shown = c.highlighted ? attr(kSpotFg, kSpotBg) : attr(15, 2);
    const int size = static_cast<int>(line.size());
    EXPECT_TRUE(window_cells(1, std::min(size, kWinWidth), shown));
    EXPECT_TRUE(window_cells(2, size - kWinWidth, shown));  // wrapped
    EXPECT_TRUE(image_cells(1, size, c.highlighted ? 0x4E : 0x2F));
    EXPECT_EQ(toolkit::attr_at(kWinX1 + size % kWinWidth, kWinY1 + size / kWinWidth),
              attr(15, 1));  // the rest of the line, cleared in the window's colours
  }
}

TEST_F(SpotTest, ASpotSplitOverScansOrScrolledByItsOwnWrapIsColouredWhole) {
  // Three lines first, so the spot starts on the window's last row and scrolls it as it wraps.
  arrive_and_scan("one\r\ntwo\r\nthree\r\nDX de W3LPL:     14025.0  DL1ABC   ");
  EXPECT_TRUE(window_cells(4, 34, attr(15, 2)));  // shown at once, in the plain colours
  arrive_and_scan("    loud signal                     1234Z\r\n");
  // It wrapped onto a new last row, and its line end scrolled the window once more.
  EXPECT_EQ(window_row(1), "three");
  EXPECT_TRUE(window_cells(1, 5, attr(15, 2)));
  EXPECT_EQ(window_row(2), "DX de W3LPL:     14025.0  DL1ABC       loud signal                     1");
  EXPECT_TRUE(window_cells(2, kWinWidth, attr(kSpotFg, kSpotBg)));
  EXPECT_EQ(window_row(3), "234Z");
  EXPECT_TRUE(window_cells(3, 4, attr(kSpotFg, kSpotBg)));
  EXPECT_EQ(window_row(4), "");
  EXPECT_TRUE(image_cells(4, 76, 0x4E));
  EXPECT_TRUE(image_cells(3, 5, 0x2F));
}

TEST_F(SpotTest, MonochromeAndTheTerminal) {
  toolkit::STYPE = toolkit::MONO;
  fg = 15, bg = 0;
  const std::string spot = "DX de W3LPL:     21025.0  VK9ABC  CQ  1234Z";
  arrive_and_scan(spot + "\r\n");
  EXPECT_EQ(toolkit::attr_at(kWinX1, kWinY1), attr(kSpotMonoFg, kSpotMonoBg));
  EXPECT_TRUE(window_cells(1, static_cast<int>(spot.size()), attr(kSpotMonoFg, kSpotMonoBg)));
  EXPECT_TRUE(image_cells(1, static_cast<int>(spot.size()), 0x70));

  // In the full-screen terminal, and kept in the image it leaves behind.
  toolkit::STYPE = toolkit::COLOR;
  fg = 15, bg = 2;
  arrive(spot + "\r\nplain\r\n");
  run_terminal({toolkit::ESC});
  EXPECT_EQ(terminal_screen[1], spot);
  EXPECT_EQ(image_row(2), spot);
  EXPECT_TRUE(image_cells(2, static_cast<int>(spot.size()), 0x4E));
  EXPECT_TRUE(image_cells(3, 5, attr(15, 2)));

  // Without the logger's answer nothing stands out.
  side.spot_needed = nullptr;
  arrive_and_scan(spot + "\r\n");
  EXPECT_EQ(window_row(2), spot);
  EXPECT_TRUE(window_cells(2, static_cast<int>(spot.size()), attr(15, 2)));
}

}  // namespace
}  // namespace packet
