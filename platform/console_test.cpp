/*
 * Exercises the text console on a headless system and checks what lands in display memory, along
 * with the cursor and attribute the console reports. A typical test sets an area, colours and
 * cursor, writes, and reads the cells back. Cursor positions count from 1 inside the current
 * output area, while the cell helpers take positions on the whole screen, so expectations must
 * convert between the two.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/system.h"

namespace platform {
namespace {

// A row is 80 cells of two bytes, character first. Cell (10, 5) lies at 4 * 160 + 9 * 2 = 658 and
// its attribute at 659.
uint8_t ch_at(int x, int y) { return display_memory()[(y - 1) * 160 + (x - 1) * 2]; }
uint8_t attr_at(int x, int y) { return display_memory()[(y - 1) * 160 + (x - 1) * 2 + 1]; }
std::string text_at(int x1, int x2, int y) {
  std::string s;
  for (int x = x1; x <= x2; ++x) s += static_cast<char>(ch_at(x, y));
  return s;
}

class Console : public ::testing::Test {
 protected:
  // The tests count on this leaving blank cells, attribute 0x07 and the cursor at 1, 1 of the full
  // screen.
  void SetUp() override {
    start_headless();
    reset_console();
  }
};

TEST_F(Console, OutputAreaStartsItsCursorAtTheTopLeft) {
  set_output_area(10, 5, 20, 8);
  EXPECT_EQ(cursor_x(), 1);
  EXPECT_EQ(cursor_y(), 1);
  write("AB");
  EXPECT_EQ(text_at(9, 12, 5), " AB ");
  EXPECT_EQ(cursor_x(), 3);
  const Area a = output_area();
  EXPECT_EQ(a.x1, 10);
  EXPECT_EQ(a.y2, 8);
  // The cells lie where PC display memory has them.
  EXPECT_EQ(display_memory()[(5 - 1) * 160 + (10 - 1) * 2], 'A');
}

TEST_F(Console, CursorMovesInsideTheAreaAndIgnoresPositionsOutside) {
  set_output_area(10, 5, 20, 8);  // 11 columns, 4 rows
  move_cursor(11, 4);
  EXPECT_EQ(cursor_x(), 11);
  EXPECT_EQ(cursor_y(), 4);
  // Ignoring differs from clamping: a clamped (12, 1) would become (11, 1), but row 4 must stay.
  const int outside[][2] = {{12, 1}, {0, 1}, {1, 0}, {1, 5}, {-3, 2}};
  for (const auto& p : outside) {
    move_cursor(p[0], p[1]);
    EXPECT_EQ(cursor_x(), 11) << p[0] << "," << p[1];
    EXPECT_EQ(cursor_y(), 4) << p[0] << "," << p[1];
  }
  move_cursor(3, 2);
  write_char('Z');
  // Column 10 + 3 - 1 = 12, row 5 + 2 - 1 = 6.
  EXPECT_EQ(ch_at(12, 6), 'Z');
}

TEST_F(Console, ClearFillsOnlyTheAreaWithTheCurrentColours) {
  write("XXXXXX");
  set_output_area(3, 1, 5, 2);
  set_text_color(14);
  set_background(1);
  // Leaves the home position, so that the checks below prove clear_area returns to it.
  move_cursor(2, 2);
  clear_area();
  EXPECT_EQ(cursor_x(), 1);
  EXPECT_EQ(cursor_y(), 1);
  EXPECT_EQ(text_at(1, 6, 1), "XX   X");
  for (int x = 3; x <= 5; ++x) {
    EXPECT_EQ(attr_at(x, 1), 0x1E);
    EXPECT_EQ(attr_at(x, 2), 0x1E);
  }
  EXPECT_EQ(attr_at(2, 1), 0x07);
  EXPECT_EQ(attr_at(6, 2), 0x07);
  EXPECT_EQ(attr_at(3, 3), 0x07);
}

TEST_F(Console, ClearToEndOfLineStopsAtTheAreaEdgeAndKeepsTheCursor) {
  write("ABCDEFGHIJ");
  set_output_area(1, 1, 6, 3);
  move_cursor(3, 1);
  set_background(4);
  clear_to_eol();
  EXPECT_EQ(text_at(1, 10, 1), "AB    GHIJ");
  EXPECT_EQ(attr_at(3, 1), 0x47);
  EXPECT_EQ(attr_at(6, 1), 0x47);
  EXPECT_EQ(attr_at(7, 1), 0x07);
  EXPECT_EQ(attr_at(2, 1), 0x07);
  EXPECT_EQ(cursor_x(), 3);
  EXPECT_EQ(cursor_y(), 1);
}

TEST_F(Console, ColoursMakeTheAttributeByte) {
  // Foreground takes bits 0 to 3 and background bits 4 to 6, so background 9 counts as 1. Adding
  // 16 or 128 to the foreground sets blink, bit 7: 14 + 16 on 1 gives 0x80 + 0x10 + 0x0E = 0x9E.
  const struct {
    int fg, bg;
    uint8_t attr;
  } cases[] = {
      {15, 0, 0x0F}, {0, 15, 0x70},  // background 15 is background 7
      {14, 1, 0x1E}, {7, 9, 0x17},   {0, 0, 0x00}, {12, 7, 0x7C},
      {14 + 128, 1, 0x9E},           // blink, as the PC's Blink constant
      {14 + 16, 1, 0x9E},
  };
  for (const auto& c : cases) {
    set_text_color(c.fg);
    set_background(c.bg);
    EXPECT_EQ(text_attribute(), c.attr) << c.fg << " on " << c.bg;
  }
  set_text_color(14);  // a new colour without the blink bit stops the blinking
  EXPECT_EQ(text_attribute(), 0x1E);
  write_char('Q');
  EXPECT_EQ(attr_at(1, 1), 0x1E);

  set_text_color(15);
  set_low_intensity();
  // Background 1 remains from the last case; dropping the intensity bit turns 0x1F into 0x17.
  EXPECT_EQ(text_attribute(), 0x17);
  set_normal_attribute();
  EXPECT_EQ(text_attribute(), 0x07);
}

TEST_F(Console, WritingWrapsAndScrollsInsideItsAreaOnly) {
  // Marks around the area 5..8 x 2..4, which must survive the scrolling.
  for (int y = 1; y <= 5; ++y) {
    move_cursor(4, y);
    write_char('#');
    move_cursor(9, y);
    write_char('#');
  }
  move_cursor(5, 1);
  write("TOP!");
  move_cursor(5, 5);
  write("LOW!");

  set_output_area(5, 2, 8, 4);
  set_text_color(15);
  set_background(1);
  write("ABCDEFGHIJKL");  // fills the area; the last character carries the cursor past it
  // ABCD has scrolled away, and the new bottom row is blank in the current colours, 15 on 1 =
  // 0x1F.
  EXPECT_EQ(text_at(5, 8, 2), "EFGH");
  EXPECT_EQ(text_at(5, 8, 3), "IJKL");
  EXPECT_EQ(text_at(5, 8, 4), "    ");
  EXPECT_EQ(attr_at(5, 4), 0x1F);
  EXPECT_EQ(cursor_x(), 1);
  EXPECT_EQ(cursor_y(), 3);
  write("MN");
  EXPECT_EQ(text_at(4, 9, 4), "#MN  #");
  EXPECT_EQ(text_at(4, 9, 1), "#TOP!#");
  EXPECT_EQ(text_at(4, 9, 5), "#LOW!#");
  EXPECT_EQ(text_at(4, 9, 2), "#EFGH#");
}

TEST_F(Console, ControlCharactersMoveTheCursorAsOnAPc) {
  // Backspace only steps left; it is C that overwrites B.
  write("AB\bC");
  EXPECT_EQ(text_at(1, 3, 1), "AC ");
  write("\nD");  // line feed keeps the column
  EXPECT_EQ(ch_at(3, 2), 'D');
  write("\rE");
  EXPECT_EQ(ch_at(1, 2), 'E');
  // Unlike the \n character, line_feed also returns to column 1.
  line_feed();
  write("F");
  EXPECT_EQ(ch_at(1, 3), 'F');

  const int bells = bell_count();
  write("\a");
  EXPECT_EQ(bell_count(), bells + 1);
  EXPECT_EQ(ch_at(2, 3), ' ');

  set_output_area(1, 10, 10, 11);
  write("one");
  line_feed();
  write("two");
  line_feed();  // at the bottom line the area scrolls
  EXPECT_EQ(text_at(1, 3, 10), "two");
  EXPECT_EQ(text_at(1, 3, 11), "   ");
  EXPECT_EQ(cursor_y(), 2);
}

TEST_F(Console, PaddedWriteRightAlignsInItsField) {
  // The width is a minimum: 3 puts two blanks before the 7, while 1 and 0 add none.
  write_padded('7', 3);
  write_padded('8', 1);
  write_padded('9', 0);
  write("|");
  EXPECT_EQ(text_at(1, 6, 1), "  789|");
}

TEST_F(Console, TheLastCellOfTheScreenScrollsTheWholeScreen) {
  write("top");
  move_cursor(80, 25);
  write_char('Z');
  EXPECT_EQ(ch_at(80, 24), 'Z');
  EXPECT_EQ(ch_at(80, 25), ' ');
  EXPECT_EQ(text_at(1, 3, 1), "   ");
}

}  // namespace
}  // namespace platform
