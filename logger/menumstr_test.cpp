/*
 * Draws the logger's menus and prompt bars on a headless console and reads the screen cells back.
 * Keys are queued before the menu runs, since the menu takes its choice from that queue; the test
 * then checks the item number, the labels on row 23 and the hint on row 24. The prompt bar tests
 * compare text and colours column by column, so a changed label or spacing in the tables shows up
 * here.
 */
#include "logger/menumstr.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/screen_probe.h"
#include "toolkit/video.h"
#include "toolkit/windowu.h"

namespace logger {
namespace {

using toolkit::attr;
using toolkit::attr_at;
using toolkit::char_at;
using toolkit::row_text;

class MenuTablesTest : public ::testing::Test {
 protected:
  // Console and toolkit state is global, so it is reset before each test; the window is made last,
  // on the clean screen, and covers all 80 x 25 cells so that its columns equal screen columns.
  void SetUp() override {
    platform::start_headless();
    platform::reset_console();
    toolkit::reset_video();
    toolkit::reset_windowu();
    toolkit::reset_menus();
    toolkit::NEWWINDOW(main_window, "", 1, 1, 80, 25, 15, 0, 0, true);
  }
  toolkit::WINDOWREC main_window;
};

TEST_F(MenuTablesTest, MainMenuDrawsAtItsColumnsAndQuitsOnQ) {
  platform::push_keys("q");
  int item = SELECTADD;
  toolkit::DOMENU(main_window, MAINMENU, item);
  EXPECT_EQ(item, SELECTQUIT);
  EXPECT_EQ(row_text(23, 6, 10), " Add ");
  EXPECT_EQ(row_text(23, 17, 27), " Call/Find ");
  EXPECT_EQ(row_text(23, 32, 42), " Date/Find ");
  EXPECT_EQ(row_text(23, 47, 52), " List ");
  EXPECT_EQ(row_text(23, 58, 68), " Utilities ");
  EXPECT_EQ(row_text(23, 71, 76), " Quit ");
  // The label starts with a blank at 71, so column 72 is its Q.
  EXPECT_EQ(attr_at(72, 23), attr(15, 2));
  EXPECT_EQ(row_text(24, 1, 18), " Quit the program ");
}

TEST_F(MenuTablesTest, SortMenuHotKeys) {
  // Upper and lower case keys are both tried; each run starts again from item 1.
  for (auto [key, want] : {std::pair{'D', 3}, {'p', 2}, {'u', 4}}) {
    platform::push_key(static_cast<uint8_t>(key));
    int item = 1;
    toolkit::DOMENU(main_window, SORTMENU, item);
    EXPECT_EQ(item, want) << key;
  }
  // The hint left on row 24 belongs to the last key tried, 'u'.
  EXPECT_EQ(row_text(24, 1, 38), " List QSOs in order they were entered ");
}

TEST_F(MenuTablesTest, HotKeysAreTheFirstLettersOfDistinctItems) {
  for (const toolkit::MENUPROMPTS* menu : {&MAINMENU, &FINDMENU, &DEVICEMENU, &QSLDEVICEMENU,
                                           &SORTMENU}) {
    for (int i = 1; i <= menu->NUMITEMS; ++i) {
      int found = 0;
      // A lookup gives one item, so two labels sharing an initial would make the comparison below
      // fail for one of them.
      ASSERT_TRUE(toolkit::MENUKEY(*menu, menu->MENURECS[i - 1].PROMPTSTR[0], found));
      EXPECT_EQ(found, i) << menu->MENURECS[i - 1].PROMPTSTR.str();
      // Each label, with its blanks, ends before the next item's column.
      if (i < menu->NUMITEMS) {
        // For "Call/Find" this is 17 + 9 + 1 = 27, the column of its closing blank, against 32.
        EXPECT_LT(menu->MENURECS[i - 1].PROMPTX + menu->MENURECS[i - 1].PROMPTSTR.size() + 1,
                  menu->MENURECS[i].PROMPTX);
      }
    }
  }
}

TEST_F(MenuTablesTest, EntryFormPromptBar) {
  toolkit::show_prompt_bar(main_window, MENUHELP);
  const std::string row23 = row_text(23);
  EXPECT_EQ(row23.substr(0, 51),
            "     \x11\xC4\xD9-Next Field   ESC-Exit   \x19-Next  \x18-Previous");
  // The text takes 51 cells and blanks fill the other 29 up to column 80.
  EXPECT_EQ(row23.substr(51), std::string(29, ' '));
  EXPECT_EQ(row_text(24, 1, 55), "     \x1B-Cursor Left    \x1A-Cursor Right    DEL-Delete Char");
  const uint8_t bar = attr(15, 2), key = attr(0, 15);
  EXPECT_EQ(attr_at(5, 23), bar);
  EXPECT_EQ(attr_at(6, 23), key);  // the Enter arrow, three cells
  EXPECT_EQ(attr_at(8, 23), key);
  EXPECT_EQ(attr_at(9, 23), bar);  // "-Next Field"
  EXPECT_EQ(attr_at(23, 23), key);  // ESC
  EXPECT_EQ(attr_at(26, 23), bar);
  EXPECT_EQ(attr_at(80, 23), bar);
  EXPECT_EQ(attr_at(80, 24), bar);
  // The bar stops at row 24; the bottom row keeps its plain attribute.
  EXPECT_EQ(attr_at(1, 25), 0x07);
}

TEST_F(MenuTablesTest, StationEditorPromptBarKeepsItsOwnColoursOnMonochrome) {
  toolkit::STYPE = toolkit::MONO;
  // Passing the colours explicitly keeps white on green even though the display is monochrome; the
  // call without them further down follows the display kind.
  toolkit::show_prompt_bar(main_window, USERMENUHELP, USERMENUHELP.HELPCOLOR);
  EXPECT_EQ(row_text(23, 1, 47), "     \x11\xC4\xD9-Next Field   F2-Add Record    ESC-Exit");
  EXPECT_EQ(row_text(24, 37, 73), "   ^Y-Delete To EOL   DEL-Delete Char");
  EXPECT_EQ(attr_at(1, 23), attr(15, 2));
  EXPECT_EQ(attr_at(40, 24), attr(0, 15));  // ^Y
  EXPECT_EQ(attr_at(42, 24), attr(15, 2));

  toolkit::show_prompt_bar(main_window, MENUHELP);  // by display kind: white on black
  EXPECT_EQ(attr_at(1, 23), attr(15, 0));
  EXPECT_EQ(attr_at(6, 23), attr(0, 15));
}

}  // namespace
}  // namespace logger
