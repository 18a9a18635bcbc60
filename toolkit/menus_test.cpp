/*
 * Checks the menus by feeding scripted keys to DOMENU and reading characters and attributes back
 * from the headless screen. SetUp brings the console, the video and menu state and the key script
 * to a known start and makes an 80 by 25 window in white on black. run plays a list of keys from a
 * start item and returns the item chosen. Screen checks count cells of the whole screen from 1,
 * whereas PROMPTY and HELPY are rows inside the menu's window.
 */
#include "toolkit/menus.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/screen_probe.h"
#include "toolkit/scripted_scan.h"
#include "toolkit/video.h"

namespace toolkit {
namespace {

// Each column is that of the blank before the label. Call/Find at 17 therefore covers 17 to 27,
// nine letters and two blanks, which is why the colour tests look at 27 and 28.
const MENUPROMPTS kMenu = {6,
                           {{6, "Add", "Add new QSOs to the database"},
                            {17, "Call/Find", "Search for an entry by Callsign"},
                            {32, "Date/Find", "Search for an entry by Date and Time of QSO"},
                            {47, "List", "List QSOs to the screen or the printer"},
                            {58, "Utilities", "Select Logger Utilities"},
                            {71, "Quit", "Quit the program"}}};

// A reference, not a copy: what the tests set here changes scripted_keys itself.
ScriptedScan& scan_state = scripted_keys;

// Marks the first cell of the item row and of the help row, to show what a key redrew.
void scribble() {
  uint8_t* mem = platform::display_memory();
  // A screen row takes 160 bytes, two for each of 80 cells, with the character first. The
  // attribute byte is left alone, so colour checks still hold after a scribble.
  for (int y : {23, 24}) mem[(y - 1) * 160] = '*';
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::start_headless();
    platform::reset_console();
    reset_video();
    reset_windowu();
    reset_menus();
    scan_state.reset();
    scan_state.zeros_before_each = 2;
    NEWWINDOW(main_window, "", 1, 1, 80, 25, 15, 0, 0, true);
  }
  int run(std::initializer_list<uint8_t> keys, int start) {
    scan_state.keys = keys;
    int item = start;
    DOMENU(main_window, kMenu, item, scripted_scan);
    return item;
  }
  static uint8_t highlighted() { return attr(15, 2); }
  WINDOWREC main_window;
};

TEST_F(MenuTest, DrawMenuRowsLabelsAndColours) {
  // Junk on the item row shows that drawing the menu also clears the cells between the labels.
  platform::move_cursor(1, 23);
  platform::write(std::string(80, 'x'));
  DRAWMENU(main_window, kMenu, 2);
  EXPECT_EQ(PROMPTY, 23);
  EXPECT_EQ(HELPY, 24);
  EXPECT_EQ(row_text(23),
            "      Add        Call/Find      Date/Find      List       Utilities    Quit     ");
  EXPECT_EQ(attr_at(6, 23), attr(15, 0));
  EXPECT_EQ(attr_at(17, 23), highlighted());
  EXPECT_EQ(attr_at(27, 23), highlighted());
  EXPECT_EQ(attr_at(28, 23), attr(15, 0));
  EXPECT_EQ(row_text(24), " Search for an entry by Callsign" + std::string(48, ' '));
  for (int x = 1; x <= 80; ++x) EXPECT_EQ(attr_at(x, 24), attr(15, 1)) << x;
  EXPECT_EQ(platform::text_attribute(), attr(15, 0));  // window colours restored
}

TEST_F(MenuTest, MonochromeColours) {
  // Colours are picked at each draw, so changing STYPE after the window was made is enough.
  STYPE = MONO;
  DRAWMENU(main_window, kMenu, 1);
  EXPECT_EQ(attr_at(6, 23), attr(0, 15));
  EXPECT_EQ(attr_at(1, 24), attr(0, 15));
  EXPECT_EQ(attr_at(17, 23), attr(15, 0));
}

TEST_F(MenuTest, KeysChooseAndMove) {
  struct Case {
    const char* name;
    std::initializer_list<uint8_t> keys;
    int start, chosen;
  } cases[] = {
      {"q quits at once", {'q'}, 1, 6},
      {"x, Esc and digits do nothing", {'x', ESC, '1', F2, 'Q'}, 1, 6},
      {"enter takes the highlighted", {CR}, 3, 3},
      {"right moves on", {RIGHTKEY, RIGHTKEY, CR}, 1, 3},
      {"left from the first wraps to the last", {LEFTKEY, CR}, 1, 6},
      {"right from the last wraps to the first", {RIGHTKEY, CR}, 6, 1},
      {"a lower-case hot key chooses at once", {LEFTKEY, 'd'}, 1, 3},
      {"an item outside the menu starts at the first", {CR}, 9, 1},
  };
  for (const Case& c : cases) {
    // Called again by hand, because the fixture runs it once for the whole test and each case
    // needs a fresh screen and script.
    SetUp();
    EXPECT_EQ(run(c.keys, c.start), c.chosen) << c.name;
    // Keys left in the script would mean that the menu chose too early.
    EXPECT_EQ(scan_state.keys.size(), 0u) << c.name;
  }
}

TEST_F(MenuTest, LeftFromTheFirstShowsTheLastWithItsHelp) {
  scan_state.keys = {LEFTKEY};
  int item = 1;
  // The script runs out while the menu is still waiting, so the screen can be examined after the
  // move and before any choice.
  EXPECT_THROW(DOMENU(main_window, kMenu, item, scripted_scan), platform::NoMoreKeys);
  EXPECT_EQ(attr_at(6, 23), attr(15, 0));
  EXPECT_EQ(attr_at(71, 23), highlighted());
  EXPECT_EQ(attr_at(76, 23), highlighted());
  EXPECT_EQ(row_text(24, 1, 20), " Quit the program   ");
}

TEST_F(MenuTest, HotKeyOfTheHighlightedItemChoosesWithoutRedrawing) {
  scan_state.before_key = scribble;
  EXPECT_EQ(run({'a'}, 1), 1);
  // The marks made before the key are still there: item 1 was highlighted already, so its own
  // letter led to no drawing.
  EXPECT_EQ(char_at(1, 23), '*');
  EXPECT_EQ(char_at(1, 24), '*');
}

TEST_F(MenuTest, MovingRedrawsAndTheNewHelpReplacesALongerOne) {
  scan_state.before_key = scribble;
  // Right goes from 3 to 4 and "u" then chooses 5, so item 4 is highlighted and put back on the
  // way.
  EXPECT_EQ(run({RIGHTKEY, 'u'}, 3), 5);
  // The help row is rewritten in full for Utilities after the long Date/Find help.
  EXPECT_EQ(row_text(24), " Select Logger Utilities" + std::string(56, ' '));
  EXPECT_EQ(attr_at(58, 23), highlighted());
  EXPECT_EQ(attr_at(47, 23), attr(15, 0));
  EXPECT_EQ(attr_at(32, 23), attr(15, 0));
  EXPECT_EQ(char_at(1, 23), '*');  // the item row is not cleared again, only items redrawn
}

TEST_F(MenuTest, IdleScanIsAskedAgainUntilAKeyComes) {
  scan_state.zeros_left = 2;
  EXPECT_EQ(run({RIGHTKEY, CR}, 1), 2);
  // Two idle scans and one key, twice over: 3 + 3 = 6.
  EXPECT_EQ(scan_state.calls, 6);
}

TEST_F(MenuTest, MenuKeyIsExact) {
  int item = 0;
  EXPECT_TRUE(MENUKEY(kMenu, 'U', item));
  EXPECT_EQ(item, 5);
  item = 0;
  // Lower case finds nothing, since folding is left to DOMENU, and the misses leave item at 0.
  EXPECT_FALSE(MENUKEY(kMenu, 'u', item));
  EXPECT_FALSE(MENUKEY(kMenu, 'Z', item));
  EXPECT_EQ(item, 0);
  const MENUPROMPTS twins = {3, {{1, "Print", ""}, {10, "Pick", ""}, {20, "Quit", "Q"}}};
  EXPECT_TRUE(MENUKEY(twins, 'P', item));
  EXPECT_EQ(item, 1);  // the first of two labels with the same letter
  const MENUPROMPTS short_menu = {2, {{1, "One", ""}, {10, "Two", ""}, {20, "Quit", "Q"}}};
  EXPECT_FALSE(MENUKEY(short_menu, 'Q', item));  // entries past NUMITEMS do not count
}

TEST_F(MenuTest, MenuInAFramedWindowUsesItsTextArea) {
  WINDOWREC w;
  NEWWINDOW(w, "Pick", 10, 5, 70, 12, 14, 1, 15, true);  // text area 12,6 to 68,11
  const MENUPROMPTS small = {2, {{3, "Yes", "Go ahead"}, {10, "No", "Leave it"}}};
  scan_state.keys = {'N'};
  int item = 1;
  DOMENU(w, small, item, scripted_scan);
  EXPECT_EQ(item, 2);
  // The text area has rows 6 to 11, so the help row is 11 - 6 = 5 inside it, screen row 10, and
  // the item row is screen row 9.
  EXPECT_EQ(PROMPTY, 4);
  EXPECT_EQ(HELPY, 5);
  EXPECT_EQ(row_text(9, 14, 18), " Yes ");
  // Column 10 of the text area, which starts at screen column 12, is 12 + 10 - 1 = 21.
  EXPECT_EQ(row_text(9, 21, 24), " No ");
  EXPECT_EQ(attr_at(21, 9), highlighted());
  EXPECT_EQ(row_text(10, 12, 22), " Leave it  ");
  EXPECT_EQ(attr_at(68, 10), attr(15, 1));
  EXPECT_EQ(attr_at(69, 10) & 0x70, 0x10);  // the frame's blank column keeps the window colours
}

TEST_F(MenuTest, PromptBarColoursSwitchAtControlBytes) {
  // The second prompt is empty, and the fourth opens a key without closing it.
  HELPREC bar = {{15, 2}, {" \x02K\x05-x", "", "y", "\x02Z", "w"}};
  platform::move_cursor(1, 23);
  platform::write("junk");
  show_prompt_bar(main_window, bar);
  EXPECT_EQ(row_text(23, 1, 6), " K-xy ");
  EXPECT_EQ(row_text(24, 1, 3), "Zw ");
  EXPECT_EQ(attr_at(1, 23), attr(15, 2));
  EXPECT_EQ(attr_at(2, 23), attr(0, 15));
  EXPECT_EQ(attr_at(3, 23), attr(15, 2));
  EXPECT_EQ(attr_at(5, 23), attr(15, 2));
  EXPECT_EQ(attr_at(1, 24), attr(0, 15));
  EXPECT_EQ(attr_at(2, 24), attr(15, 2));  // a key left open ends with its prompt
  EXPECT_EQ(attr_at(80, 24), attr(15, 2));
}

TEST_F(MenuTest, FixedColoursHoldOnMonochromeAndAfterMoves) {
  STYPE = MONO;
  scan_state.keys = {RIGHTKEY, CR};
  int item = 1;
  // Moving redraws items through calls of their own, so the key Right checks that the given
  // colours reach those as well as the first drawing.
  DOMENU(main_window, kMenu, item, scripted_scan, kEditorMenuColors);
  EXPECT_EQ(item, 2);
  EXPECT_EQ(attr_at(17, 23), attr(15, 2));  // the item moved to, white on green
  EXPECT_EQ(attr_at(6, 23), attr(15, 0));   // the one left, back in the window's colours
  EXPECT_EQ(attr_at(1, 24), attr(15, 1));   // help white on blue
  EXPECT_EQ(row_text(24, 1, 33), " Search for an entry by Callsign ");
}

}  // namespace
}  // namespace toolkit
