/*
 * Checks screen images in memory and their exchange with the console. The fixture fills an image
 * with dots, so a cell that a call did not touch can be told from one it blanked. Tests of filling
 * and scrolling look only at that image, while the round trip goes through the real console cells.
 * STYPE is shared by the whole program and is therefore reset before each test.
 */
#include "toolkit/video.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/screen_probe.h"

namespace toolkit {
namespace {

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::start_headless();
    platform::reset_console();
    reset_video();
    for (auto& row : image.POSITION)
      for (auto& c : row) c = {'.', 0x07};
    image.X = image.Y = 0;
  }
  SCREENS image{};
};

TEST_F(VideoTest, LayoutMatchesDisplayMemory) {
  // Cell (x, y) at byte (y - 1) * 160 + (x - 1) * 2: byte 162 is row 2, column 2.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&image.POSITION);
  // Indices are zero-based with the row first, so [1][1] is byte 1 * 160 + 1 * 2 = 162.
  image.POSITION[1][1] = {'Z', 0x1E};
  EXPECT_EQ(bytes[162], 'Z');
  EXPECT_EQ(bytes[163], 0x1E);
}

TEST_F(VideoTest, ReadAndWriteScreenRoundTrip) {
  platform::set_output_area(1, 1, 80, 25);
  platform::move_cursor(3, 2);
  platform::set_text_attribute(0x4E);
  platform::write("hi");
  image.X = 9;
  image.Y = 8;
  READSCR(image);
  EXPECT_EQ(image.POSITION[1][2].CH, 'h');
  EXPECT_EQ(image.POSITION[1][3].AT, 0x4E);
  EXPECT_EQ(image.POSITION[0][0].CH, ' ');
  EXPECT_EQ(image.X, 9);  // the image's cursor is left alone
  EXPECT_EQ(image.Y, 8);

  // With the console cleared, the text found on it afterwards can only have come from WRITESCR.
  platform::reset_console();
  platform::move_cursor(40, 10);
  WRITESCR(image);
  EXPECT_EQ(char_at(3, 2), 'h');
  EXPECT_EQ(attr_at(4, 2), 0x4E);
  EXPECT_EQ(platform::cursor_x(), 40);  // the console cursor does not move
  EXPECT_EQ(platform::cursor_y(), 10);
}

TEST_F(VideoTest, FillScreenWritesWithAttributeAndAdvances) {
  uint8_t x = 10, y = 3, fg = 14, bg = 1;
  FILLSCREEN(image, "abc", x, y, fg, bg);
  EXPECT_EQ(image.POSITION[2][9].CH, 'a');
  EXPECT_EQ(image.POSITION[2][11].CH, 'c');
  // 1 * 16 + 14 = 30, which is 0x1E.
  EXPECT_EQ(image.POSITION[2][11].AT, 0x1E);
  EXPECT_EQ(x, 13);
  EXPECT_EQ(y, 3);
}

TEST_F(VideoTest, FillScreenBackgroundIsNotReduced) {
  uint8_t x = 1, y = 1, fg = 0, bg = 15;
  FILLSCREEN(image, "a", x, y, fg, bg);
  // 15 * 16 + 0 = 0xF0. Taken modulo 8 the background would be 7 and the byte 0x70.
  EXPECT_EQ(image.POSITION[0][0].AT, 0xF0);
}

TEST_F(VideoTest, FillScreenBringsPositionsIntoRange) {
  struct Case {
    uint8_t x, y;
    int col, row;  // where the first character lands
  } cases[] = {
      {0, 1, 80, 1},     // X = 0 is column 80
      {1, 30, 1, 5},     // Y = 30 is row 5
      {161, 0, 1, 25},   // X above 160 comes down twice, Y = 0 is row 25
      {85, 26, 5, 1},
  };
  for (const Case& c : cases) {
    // Refills the image with dots, so a Q left by the previous case cannot satisfy this one.
    SetUp();
    uint8_t x = c.x, y = c.y, fg = 7, bg = 0;
    FILLSCREEN(image, "Q", x, y, fg, bg);
    EXPECT_EQ(image.POSITION[c.row - 1][c.col - 1].CH, 'Q') << int(c.x) << "," << int(c.y);
  }
}

TEST_F(VideoTest, FillScreenWrapsRowsAndStopsPastTheLastRow) {
  // "a" and "b" take columns 79 and 80, then X returns to 1 and Y goes to 5 before "c" is written.
  uint8_t x = 79, y = 4, fg = 7, bg = 0;
  FILLSCREEN(image, "abc", x, y, fg, bg);
  EXPECT_EQ(image.POSITION[3][78].CH, 'a');
  EXPECT_EQ(image.POSITION[3][79].CH, 'b');
  EXPECT_EQ(image.POSITION[4][0].CH, 'c');
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 5);

  x = 80;
  y = 25;
  FILLSCREEN(image, "AB", x, y, fg, bg);
  EXPECT_EQ(image.POSITION[24][79].CH, 'A');
  EXPECT_EQ(image.POSITION[0][0].CH, '.');  // "B" dropped, nothing wrapped to the top
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 26);
}

TEST_F(VideoTest, FillScreenWithEmptyTextChangesNothing) {
  // Both positions are out of range on purpose: they are corrected inside the loop over the
  // characters, so with no characters they stay as given.
  uint8_t x = 0, y = 30, fg = 7, bg = 0;
  FILLSCREEN(image, "", x, y, fg, bg);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 30);
}

TEST_F(VideoTest, ScrollScreenMovesAttributesWithCharacters) {
  // Each row gets its own letter and attribute, so a cell shows which row it came from: row 25
  // holds 'A' + 24 with attribute 25.
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x)
      image.POSITION[y][x] = {static_cast<uint8_t>('A' + y), static_cast<uint8_t>(y + 1)};
  image.X = 5;
  image.Y = 25;
  SCROLLSCREEN(image);
  EXPECT_EQ(image.POSITION[0][0].CH, 'B');
  EXPECT_EQ(image.POSITION[0][0].AT, 2);
  EXPECT_EQ(image.POSITION[23][79].CH, 'A' + 24);
  EXPECT_EQ(image.POSITION[23][79].AT, 25);
  for (int x = 0; x < 80; ++x) {
    EXPECT_EQ(image.POSITION[24][x].CH, ' ');
    EXPECT_EQ(image.POSITION[24][x].AT, 25);  // blanks keep row 25's old attributes
  }
  EXPECT_EQ(image.X, 5);
  EXPECT_EQ(image.Y, 25);
}

TEST_F(VideoTest, HeadlessConsoleCountsAsColour) {
  // The fixture leaves STYPE at COLOR, so it is set to MONO first to prove that the call assigns
  // it.
  STYPE = MONO;
  GETVIDEOBOARDTYPE();
  EXPECT_EQ(STYPE, COLOR);
}

}  // namespace
}  // namespace toolkit
