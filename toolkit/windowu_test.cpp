/*
 * Checks how windows are measured, drawn, selected and erased by reading back the console's cells,
 * output area and colours. NEWWINDOW fills a record and can draw it at once, which also makes its
 * text area the output area, so later writes land inside the window. WINDOWC and the console state
 * are shared between tests, and the fixture resets both each time. Cursor positions count from the
 * output area's corner, while the cell probes use screen coordinates.
 */
#include "toolkit/windowu.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/screen_probe.h"

namespace toolkit {
namespace {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::start_headless();
    platform::reset_console();
    reset_windowu();
  }
};

// Width and length are halved separately. For 13 characters in 80 columns that gives 40 - 6 = 34,
// whereas halving the difference of 67 would give 33.
TEST(CenterTest, TruncatingDivisions) {
  struct Case {
    int len, left, right, want;
  } cases[] = {
      {12, 1, 80, 34},  // a 10-character title with its two blanks, full-width window
      {2, 1, 80, 39},   // empty title: just the two blanks
      {13, 1, 80, 34},  // odd length rounds the half down
      {7, 10, 70, 27},  // odd width: 61 div 2 = 30
      {80, 1, 80, 0},   // as wide as the window
      {90, 1, 20, -35}, // wider than the window: a column left of it
  };
  for (const Case& c : cases)
    EXPECT_EQ(CENTER(c.len, c.left, c.right), c.want) << c.len << " " << c.left << " " << c.right;
}

// A frame takes two columns on each side and one row at the top. The bottom row comes off only if
// the text area's top row + 1 is still above it: for rows 5 to 7 the test is 7 < 7, so row 7
// stays, and for rows 5 to 8 it is 7 < 8, so the area ends at row 7.
TEST_F(WindowTest, NewWindowTextAreas) {
  struct Case {
    int x1, y1, x2, y2;
    uint8_t back, border;
    RECTANGLE vis;
  } cases[] = {
      {3, 16, 78, 21, 1, 14, {5, 17, 76, 20}},
      {10, 10, 70, 14, 1, 14, {12, 11, 68, 13}},
      {1, 1, 80, 25, 0, 0, {1, 1, 80, 25}},      // no frame: the whole rectangle
      {10, 5, 40, 7, 1, 14, {12, 6, 38, 7}},     // three rows: the bottom frame row stays inside
      {10, 5, 40, 8, 1, 14, {12, 6, 38, 7}},     // four rows: bottom row taken off
        };
  for (const Case& c : cases) {
    WINDOWREC w;
    NEWWINDOW(w, "T", c.x1, c.y1, c.x2, c.y2, 15, c.back, c.border, false);
    EXPECT_EQ(w.BORDER.X1, c.x1);
    EXPECT_EQ(w.BORDER.Y2, c.y2);
    EXPECT_EQ(w.VIS.X1, c.vis.X1) << c.x1 << "," << c.y1;
    EXPECT_EQ(w.VIS.Y1, c.vis.Y1) << c.x1 << "," << c.y1;
    EXPECT_EQ(w.VIS.X2, c.vis.X2) << c.x1 << "," << c.y1;
    EXPECT_EQ(w.VIS.Y2, c.vis.Y2) << c.x1 << "," << c.y1 << "-" << c.y2;
  }
}

TEST_F(WindowTest, NewWindowWithoutDisplayDrawsNothing) {
  WINDOWREC w;
  // The old title shows that NEWWINDOW overwrites a record already in use, even when it does not
  // draw.
  w.WTITLE = "old";
  NEWWINDOW(w, "Log", 10, 10, 70, 14, 15, 1, 14, false);
  EXPECT_EQ(w.WTITLE, "Log");
  EXPECT_EQ(w.FORECOLOR, 15);
  EXPECT_EQ(w.BACKCOLOR, 1);
  EXPECT_EQ(w.BORDERCOLOR, 14);
  EXPECT_EQ(char_at(10, 10), ' ');
  EXPECT_EQ(attr_at(10, 10), 0x07);
}

TEST_F(WindowTest, FramedWindowFrameTitleAndColours) {
  WINDOWREC w;
  NEWWINDOW(w, "Log", 10, 10, 70, 14, 15, 1, 14, true);
  const uint8_t frame = attr(14, 1);
  EXPECT_EQ(char_at(10, 10), UPLEFT);
  EXPECT_EQ(char_at(70, 10), UPRIGHT);
  EXPECT_EQ(char_at(10, 14), LOLEFT);
  EXPECT_EQ(char_at(70, 14), LORIGHT);
  for (int x = 11; x < 70; ++x) {
    EXPECT_EQ(char_at(x, 14), HWALL) << x;
    EXPECT_EQ(attr_at(x, 14), frame) << x;
  }
  for (int y = 11; y < 14; ++y) {
    EXPECT_EQ(char_at(10, y), VWALL);
    EXPECT_EQ(char_at(70, y), VWALL);
    EXPECT_EQ(attr_at(70, y), frame);
  }
  // Title: CENTER(5, 10, 70) = 30 - 2 = 28, counted from the window's left edge: column 37.
  EXPECT_EQ(row_text(10, 36, 42), "\xCD Log \xCD");
  EXPECT_EQ(attr_at(37, 10), attr(15, 1));
  EXPECT_EQ(attr_at(41, 10), attr(15, 1));
  EXPECT_EQ(attr_at(36, 10), frame);
  EXPECT_EQ(attr_at(42, 10), frame);
  // Inside: blanks in the window's background; nothing outside the rectangle touched.
  EXPECT_EQ(char_at(11, 12), ' ');
  // The mask keeps only the background bits, since the foreground of a blank cell cannot be seen.
  EXPECT_EQ(attr_at(11, 12) & 0x70, 0x10);
  EXPECT_EQ(attr_at(9, 12), 0x07);
  EXPECT_EQ(attr_at(71, 12), 0x07);
  // Output area is the text area, cursor at its top-left, window colours selected.
  const platform::Area a = platform::output_area();
  EXPECT_EQ(a.x1, 12);
  EXPECT_EQ(a.y1, 11);
  EXPECT_EQ(a.x2, 68);
  EXPECT_EQ(a.y2, 13);
  EXPECT_EQ(platform::cursor_x(), 1);
  EXPECT_EQ(platform::cursor_y(), 1);
  EXPECT_EQ(platform::text_attribute(), attr(15, 1));
  EXPECT_EQ(WINDOWC.WTITLE, "Log");
  // The cursor is at (1, 1) of the output area, which is column 12, row 11 of the screen.
  platform::write("x");
  EXPECT_EQ(char_at(12, 11), 'x');
}

TEST_F(WindowTest, TitleCentringInFullWidthWindow) {
  WINDOWREC w;
  NEWWINDOW(w, "ABCDEFGHIJ", 1, 1, 80, 22, 15, 0, 4, true);
  // The title and its two blanks make 12 characters, so they start at 40 - 6 = 34 and end at 45,
  // leaving frame cells at 33 and 46.
  EXPECT_EQ(char_at(33, 1), HWALL);
  EXPECT_EQ(row_text(1, 34, 45), " ABCDEFGHIJ ");
  EXPECT_EQ(char_at(46, 1), HWALL);
  EXPECT_EQ(attr_at(34, 1), attr(15, 0));
  EXPECT_EQ(attr_at(46, 1), attr(4, 0));
}

TEST_F(WindowTest, EmptyTitleStillWritesTwoBlanks) {
  WINDOWREC w;
  NEWWINDOW(w, "", 1, 1, 80, 10, 15, 0, 4, true);
  // Two blanks start at 40 - 1 = 39, so columns 39 and 40 interrupt the frame between 38 and 41.
  EXPECT_EQ(row_text(1, 38, 41), "\xCD  \xCD");
}

TEST_F(WindowTest, WindowWithoutFrameHasNoTitle) {
  // Text in the top row proves that a window without a frame still clears its rectangle.
  platform::write("junk");
  WINDOWREC w;
  // The border colour equals the background, both 0, and that equality is what leaves out the
  // frame and the title.
  NEWWINDOW(w, "Main", 1, 1, 80, 25, 15, 0, 0, true);
  EXPECT_EQ(row_text(1), std::string(80, ' '));
  EXPECT_EQ(attr_at(1, 1) & 0x70, 0x00);
  EXPECT_EQ(platform::text_attribute(), attr(15, 0));
  EXPECT_EQ(platform::output_area().x1, 1);
  EXPECT_EQ(platform::output_area().y2, 25);
}

TEST_F(WindowTest, FrameInTheBottomRightCornerDoesNotScroll) {
  WINDOWREC w;
  // The last corner falls on the final cell of the screen, where ordinary console output could
  // scroll; the frame is put straight into the cell array instead.
  NEWWINDOW(w, "Edge", 60, 20, 80, 25, 15, 1, 14, true);
  EXPECT_EQ(char_at(80, 25), LORIGHT);
  EXPECT_EQ(char_at(60, 20), UPLEFT);
  EXPECT_EQ(char_at(1, 1), ' ');
  EXPECT_EQ(attr_at(1, 19), 0x07);  // row above the window untouched, nothing scrolled into it
}

TEST_F(WindowTest, BackgroundFifteenShowsAsLightGrey) {
  WINDOWREC w;
  // The border matches the background, so there is no frame. The console keeps 15 modulo 8 = 7 as
  // the background, which with foreground 0 gives 0x70.
  NEWWINDOW(w, "", 5, 5, 20, 8, 0, 15, 15, true);
  EXPECT_EQ(attr_at(5, 5) & 0x70, 0x70);
  EXPECT_EQ(platform::text_attribute(), 0x70);
}

TEST_F(WindowTest, RedrawingClearsTheWindow) {
  WINDOWREC w;
  NEWWINDOW(w, "T", 10, 10, 30, 15, 15, 1, 14, true);
  platform::write("hello");
  // "hello" went into columns 12 to 16 of row 11, the start of the text area, and drawing again
  // clears the whole rectangle.
  DISPLAYWINDOW(w);
  EXPECT_EQ(row_text(11, 12, 16), "     ");
}

TEST_F(WindowTest, EraseWindowUsesNormalAttributeAndKeepsCurrentWindow) {
  WINDOWREC a, b;
  NEWWINDOW(a, "A", 10, 10, 30, 15, 15, 1, 14, true);
  NEWWINDOW(b, "B", 40, 10, 60, 15, 15, 4, 14, true);
  // Window b was drawn last, so erasing a must leave WINDOWC holding b even though the output area
  // becomes the full screen.
  ERASEWINDOW(a);
  for (int x = 10; x <= 30; ++x) {
    EXPECT_EQ(char_at(x, 10), ' ');
    EXPECT_EQ(attr_at(x, 15), 0x07);
  }
  EXPECT_EQ(char_at(40, 10), UPLEFT);  // the other window stays
  EXPECT_EQ(WINDOWC.WTITLE, "B");
  EXPECT_EQ(platform::output_area().x1, 1);
  EXPECT_EQ(platform::output_area().x2, 80);
  EXPECT_EQ(platform::output_area().y2, 25);
}

TEST_F(WindowTest, SetWindowSelectsWithoutDrawing) {
  WINDOWREC a, b;
  NEWWINDOW(a, "A", 10, 10, 30, 15, 15, 1, 14, true);
  NEWWINDOW(b, "B", 40, 10, 60, 15, 14, 4, 14, false);
  // b was only filled in, so a is still the current window and receives this text.
  platform::write("in a");
  SETWINDOW(b);
  EXPECT_EQ(char_at(40, 10), ' ');  // b is not drawn
  EXPECT_EQ(WINDOWC.WTITLE, "B");
  EXPECT_EQ(platform::output_area().x1, 42);
  EXPECT_EQ(platform::output_area().y1, 11);
  EXPECT_EQ(platform::text_attribute(), attr(14, 4));
  SETWINDOW(a);
  // SETWINDOW put the cursor back at (1, 1). Moving to column 6 skips the four characters of "in
  // a" and one blank, so the joined text shows that selecting a did not clear it.
  platform::move_cursor(6, 1);
  platform::write("!");
  EXPECT_EQ(row_text(11, 12, 17), "in a !");
}

TEST_F(WindowTest, SetWindowColorOnlyChangesColoursAndCurrentCopy) {
  WINDOWREC w;
  NEWWINDOW(w, "W", 10, 10, 30, 15, 14, 5, 3, false);
  SETWINDOWCOLOR(w);
  EXPECT_EQ(WINDOWC.BORDER.X1, 10);
  EXPECT_EQ(platform::text_attribute(), attr(14, 5));
  // The window was never displayed, so the output area still starts at column 1; selecting colours
  // must not move it.
  EXPECT_EQ(platform::output_area().x1, 1);
}

}  // namespace
}  // namespace toolkit
