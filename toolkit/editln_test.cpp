/*
 * Drives the field editor with scripted keys on a headless screen and checks the value, the
 * terminating key, the cells, the cursor and the beeps. SetUp paints a bar of six blanks into a
 * row of '#' marks, and edit() queues the keys and runs edit_line through scripted_scan. Several
 * tests call SetUp again between cases to start from a fresh screen and script. Where the script
 * runs out before a terminator, NoMoreKeys leaves the screen as it stood in mid-edit. Other tests
 * feed the platform's keyboard queue, or check the character sets and field travel alone.
 */
#include "toolkit/editln.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/screen_probe.h"
#include "toolkit/scripted_scan.h"

namespace toolkit {
namespace {

// A KeyScan is a plain function pointer and carries no state, so the script it reads lives in one
// shared object. SetUp must reset it, or keys left by one test would reach the next.
ScriptedScan& script = scripted_keys;

// The field covers columns 5 to 10. Columns 4 and 11 hold marks, and 11 is also where the cursor
// stands after a full value.
constexpr int kX = 5, kY = 2, kLen = 6;
// Differs from the 0x07 of the marks, so a cell written in the wrong colours shows up.
constexpr uint8_t kFieldAttr = 0x70;

// Codes above 127 may turn negative as char; edit() casts them back to uint8_t, so RIGHTKEY (205)
// arrives as 205.
std::string keys(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

class EditLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::start_headless();
    platform::reset_console();
    script.reset();
    // Marks around the field show anything written outside it; the field itself is a bar of
    // blanks in the field colours, as the forms paint it.
    platform::move_cursor(1, kY);
    platform::write(std::string(20, '#'));
    // Stays current after SetUp. The editor sets no colours itself, so what it writes takes this
    // attribute, and the colour checks rely on that.
    platform::set_text_attribute(kFieldAttr);
    platform::move_cursor(kX, kY);
    platform::write(std::string(kLen, ' '));
  }

  // Edits `value` in the field through the scripted scan; returns the terminator.
  uint8_t edit(Str<20>& value, const std::string& typed, bool fold = false,
               const CHARSET& legal = PRINTABLE, const CHARSET& term = TERM) {
    for (char c : typed) script.keys.push_back(static_cast<uint8_t>(c));
    uint8_t tc = 0;
    // The Str<20> could hold more than the field, so the width of 6 is the limit that binds here.
    edit_line(value, kLen, kX, kY, legal, term, tc, scripted_scan, fold);
    return tc;
  }

  static std::string field_cells() { return row_text(kY, kX, kX + kLen - 1); }
  static void expect_field_untouched_around() {
    EXPECT_EQ(char_at(kX - 1, kY), '#');
    EXPECT_EQ(attr_at(kX - 1, kY), 0x07);
    EXPECT_EQ(char_at(kX + kLen, kY), '#');
    EXPECT_EQ(attr_at(kX + kLen, kY), 0x07);
  }
};

// The cursor list has one column for each key read, the terminator included, taken before that key
// acts: "K\r" gives 5 for the K and 6 for Enter. In the full-field case two Rights put the cursor
// after AB; ABCDEF is cut to ABCDE, then X goes in at position 2 and gives ABXCDE.
TEST_F(EditLineTest, KeyScripts) {
  const uint8_t R = RIGHTKEY, L = LEFTKEY;
  struct Case {
    const char* name;
    const char* before;
    std::string typed;
    const char* after;
    std::vector<int> cursor;  // column of the cursor as each key was read
    int beeps;
  } cases[] = {
      {"first key replaces", "ABCD", "K\r", "K", {5, 6}, 0},
      {"move first, then insert", "ABCD", keys({R, 'X', CR}), "AXBCD", {5, 6, 7}, 0},
      {"full field drops its last", "ABCDEF", keys({R, R, 'X', CR}), "ABXCDE", {5, 6, 7, 8}, 0},
      {"full field, cursor after it", "ABCDEF", keys({ENDKEY, 'X', CR}), "ABCDEF", {5, 11, 11}, 1},
      {"typing up to the width", "", "abcdefg\r", "abcdef", {5, 6, 7, 8, 9, 10, 11, 11}, 1},
      {"backspace at the start", "ABCD", keys({BS, CR}), "ABCD", {5, 5}, 0},
      {"delete after the end", "ABCD", keys({ENDKEY, DELKEY, CR}), "ABCD", {5, 9, 9}, 0},
      {"backspace at the end", "ABCD", keys({ENDKEY, BS, CR}), "ABC", {5, 9, 8}, 0},
      {"backspace inside", "ABCD", keys({R, R, BS, CR}), "ACD", {5, 6, 7, 6}, 0},
      {"delete inside", "ABCD", keys({R, DELKEY, CR}), "ACD", {5, 6, 6}, 0},
      {"ctrl-g deletes too", "ABCD", keys({kCtrlG, CR}), "BCD", {5, 5}, 0},
      {"ctrl-y to the end", "ABCDEF", keys({R, R, kCtrlY, CR}), "AB", {5, 6, 7, 7}, 0},
      {"ctrl-y at the start", "ABCD", keys({kCtrlY, CR}), "", {5, 5}, 0},
      {"left stops at 0", "ABCD", keys({L, R, L, L, 'Z', CR}), "ZABCD", {5, 5, 6, 5, 5, 6}, 0},
      {"right stops at the end", "AB", keys({R, R, R, 'Z', CR}), "ABZ", {5, 6, 7, 7, 8}, 0},
      {"wordstar keys", "ABCD", keys({kCtrlF, kCtrlS, kCtrlA, kCtrlD, 'Q', CR}), "AQBCD",
       {5, 9, 8, 5, 6, 7}, 0},
      {"home and end", "ABCD", keys({ENDKEY, HOMEKEY, 'Q', CR}), "QABCD", {5, 9, 5, 6}, 0},
      {"ins is no overwrite", "ABCD", keys({INSKEY, 'X', CR}), "XABCD", {5, 5, 6}, 0},
      {"del and alt-t are ignored as first keys", "ABCD", keys({127, ALTT, kCtrlT, 'X', CR}),
       "XABCD", {5, 5, 5, 5, 6}, 0},
      {"enter in the middle keeps all", "ABCD", keys({R, R, CR}), "ABCD", {5, 6, 7}, 0},
      {"lower case stays as typed", "", "abc\r", "abc", {5, 6, 7, 8}, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    Str<20> value = c.before;
    // Only the difference is compared, so beeps from earlier cases do not matter.
    const int bells = platform::bell_count();
    const uint8_t tc = edit(value, c.typed);
    EXPECT_EQ(value, c.after) << c.name;
    EXPECT_EQ(tc, CR) << c.name;
    // Comparing the whole list also catches a key read once too often or not at all.
    EXPECT_EQ(script.cursor_columns, c.cursor) << c.name;
    EXPECT_EQ(platform::bell_count() - bells, c.beeps) << c.name;
    // The field shows the value followed by blanks to its width, in the field colours.
    std::string shown = std::string(c.after) + std::string(kLen, ' ');
    // The padded text is cut to the field width, so "K" is expected as K and five blanks; a
    // leftover of the old value would fail.
    EXPECT_EQ(field_cells(), shown.substr(0, kLen)) << c.name;
    for (int x = kX; x < kX + kLen; ++x) EXPECT_EQ(attr_at(x, kY), kFieldAttr) << c.name;
    expect_field_untouched_around();
  }
}

// Each edit here ends by exception, before edit_line copies its working text back, so the Str
// still holds the old value and only the screen can be checked.
TEST_F(EditLineTest, ScreenWhileEditing) {
  // What the field shows after each key, before the edit ends.
  Str<20> value = "ABCDEF";
  script.keys = {RIGHTKEY, RIGHTKEY, kCtrlY};
  uint8_t tc = 0;
  EXPECT_THROW(edit_line(value, kLen, kX, kY, PRINTABLE, TERM, tc, scripted_scan, false),
               platform::NoMoreKeys);
  // Ctrl-Y at position 2 writes 6 - 2 = 4 blanks, from column 7 to the end of the field.
  EXPECT_EQ(field_cells(), "AB    ");
  expect_field_untouched_around();

  SetUp();
  value = "ABCD";
  script.keys = {'K'};
  EXPECT_THROW(edit_line(value, kLen, kX, kY, PRINTABLE, TERM, tc, scripted_scan, false),
               platform::NoMoreKeys);
  // The first typed character blanks the whole field before it is written, so nothing of ABCD
  // remains.
  EXPECT_EQ(field_cells(), "K     ");

  SetUp();
  value = "ABCD";
  script.keys = {RIGHTKEY, BS};
  EXPECT_THROW(edit_line(value, kLen, kX, kY, PRINTABLE, TERM, tc, scripted_scan, false),
               platform::NoMoreKeys);
  // Backspace rewrites the tail one cell to the left and needs one more blank to cover the old D.
  EXPECT_EQ(field_cells(), "BCD   ");
  // The editor places the cursor before it asks for a key, so the position is already right when
  // the script runs out.
  EXPECT_EQ(platform::cursor_x(), kX);
}

TEST_F(EditLineTest, TerminatorsEndAtOnceFoldedToUpperCase) {
  struct Case {
    uint8_t key;
    uint8_t tc;
  } cases[] = {{ESC, 27}, {CR, 13}, {F2, 188}, {TAB, 9}, {kCtrlE, 5}, {kCtrlX, 24},
               {UPKEY, 200}, {DOWNKEY, 208}};
  for (const Case& c : cases) {
    SetUp();
    Str<20> value = "ABCD";
    // The Right before the terminator moves the cursor off the start: ending in mid-value must not
    // cut the text there.
    EXPECT_EQ(edit(value, keys({RIGHTKEY, c.key})), c.tc);
    EXPECT_EQ(value, "ABCD");
  }
  // A printable terminator is never typed into the field; a lower-case one ends it too.
  SetUp();
  Str<20> value = "AB";
  // The editor looks up the upper-case form of the key in this set, so a letter terminator must be
  // given in upper case. The typed q matches 'Q', while x is stored as typed.
  const CHARSET term = charset_of({CR, 'Q'});
  EXPECT_EQ(edit(value, "xq", false, PRINTABLE, term), 'Q');
  EXPECT_EQ(value, "x");
}

TEST_F(EditLineTest, IllegalCharactersBeepAndAreDropped) {
  const CHARSET digits = charset_range('0', '9');
  Str<20> value = "12";
  const int bells = platform::bell_count();
  // The illegal first key still counts as the first: the 5 is inserted, not a replacement.
  edit(value, "x5a\r", false, digits);
  EXPECT_EQ(value, "512");
  // One beep for the x and one for the a; the 5 between them is legal and silent.
  EXPECT_EQ(platform::bell_count() - bells, 2);
}

TEST_F(EditLineTest, LegalityIsTestedAsReadUnlessFolded) {
  const CHARSET upper = charset_range('A', 'Z');
  Str<20> value;
  edit(value, "aB\r", false, upper);
  // Unfolded, the a is outside A to Z and is refused, so B is the first character stored.
  EXPECT_EQ(value, "B");
  SetUp();
  value.clear();
  edit(value, "aB\r", true, upper);
  // With folding the a becomes A before the legality test, so both letters pass.
  EXPECT_EQ(value, "AB");
}

TEST_F(EditLineTest, FoldingVariantReadsThroughAScanThatIdles) {
  script.zeros_before_each = 3;
  script.zeros_left = 3;
  Str<20> value = "old";
  const uint8_t tc = edit(value, keys({'d', 'l', '1', 'a', 'b', 'c', F2}), true);
  EXPECT_EQ(value, "DL1ABC");
  EXPECT_EQ(tc, F2);
  // Seven keys, each behind three zero answers, make 7 * 4 = 28 calls.
  EXPECT_EQ(script.calls, 7 * 4);  // every zero answer was asked again
  EXPECT_EQ(field_cells(), "DL1ABC");
}

// The limit is the smaller of width and capacity, here min(6, 3) = 3, so d and e each beep
// although the field still has free cells.
TEST_F(EditLineTest, ValueNeverOutgrowsTheCallersText) {
  Str<3> small = "";
  uint8_t tc = 0;
  for (char c : std::string("abcde\r")) script.keys.push_back(static_cast<uint8_t>(c));
  const int bells = platform::bell_count();
  edit_line(small, kLen, kX, kY, PRINTABLE, TERM, tc, scripted_scan, false);
  EXPECT_EQ(small, "abc");
  EXPECT_EQ(platform::bell_count() - bells, 2);
  EXPECT_EQ(field_cells(), "abc   ");
}

// EDITLINEREG reads through SCANKEY, so these keys go into the platform's queue and not into the
// script.
TEST_F(EditLineTest, RegularEditorReadsTheKeyboard) {
  Str<20> value = "ABCD";
  platform::push_keys("abc");
  platform::push_key(ESC);
  uint8_t tc = 0;
  EDITLINEREG(value, kLen, kX, kY, PRINTABLE, TERM, tc);
  EXPECT_EQ(value, "abc");
  EXPECT_EQ(tc, ESC);
  EXPECT_EQ(field_cells(), "abc   ");
}

// A zero byte is joined only with a key already waiting behind it: 72 + 128 = 200, which is UPKEY.
// A second byte of 128 or more is kept as it is; adding 128 again would overflow the byte.
TEST_F(EditLineTest, ScanKeyJoinsAZeroByteAndItsScanCode) {
  platform::push_key(0);
  platform::push_key(72);  // Up arrow's scan code
  platform::push_key(0);
  platform::push_key(DELKEY);  // already above 128
  platform::push_key('a');
  EXPECT_EQ(SCANKEY(), UPKEY);
  EXPECT_EQ(SCANKEY(), DELKEY);
  EXPECT_EQ(SCANKEY(), 'a');
}

TEST_F(EditLineTest, CtrlCEndsTheProgram) {
  // The statement runs in a child process, so ending the program there does not end the test run.
  EXPECT_EXIT(
      {
        platform::push_key(kCtrlC);
        SCANKEY();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(CharsetTest, FormSets) {
  EXPECT_FALSE(PRINTABLE[31]);
  EXPECT_TRUE(PRINTABLE[32]);
  // 127 is in the set, yet the editor types only 32 to 126, so a DEL byte never enters a value.
  EXPECT_TRUE(PRINTABLE[127]);
  EXPECT_FALSE(PRINTABLE[128]);
  // Both ends count: 127 - 32 + 1 = 96.
  EXPECT_EQ(PRINTABLE.count(), 96u);
  // Written as plain numbers, so a changed key constant fails here.
  EXPECT_EQ(TERM, charset_of({5, 9, 13, 24, 27, 188, 200, 208}));
  EXPECT_EQ(TERM.count(), 8u);
}

TEST(FieldTravel, EachTerminatorMovesAndWrapsAndOnlyEnterOffTheLastEndsTheForm) {
  struct Case {
    int from;
    uint8_t key;
    int to;
    bool done;
  };
  const int last = 3;
  for (const Case& c : {Case{0, CR, 1, false}, Case{3, CR, 0, true}, Case{3, TAB, 0, false},
                        Case{3, DOWNKEY, 0, false}, Case{3, kCtrlX, 0, false}, Case{0, UPKEY, 3, false},
                        Case{2, kCtrlE, 1, false}, Case{1, F2, 1, true}, Case{2, ESC, 2, true},
                        Case{1, 'A', 1, false}}) {
    int f = c.from;
    // form_done judges the field after the move, so this call must come first. Enter on field 3
    // wraps to 0 and ends the form; Enter on field 0 goes to 1 and does not.
    move_by_key(f, c.key, last);
    EXPECT_EQ(f, c.to) << c.from << " " << int(c.key);
    EXPECT_EQ(form_done(f, c.key), c.done) << c.from << " " << int(c.key);
  }
}

TEST_F(EditLineTest, NoExtendedKeyEverBecomesACharacterOfTheValue) {
  // Every code an extended key (scan code + 128) can have, typed into a field of each kind the
  // forms use: printable text folded or as typed, and a field that ends on its terminators only.
  for (const bool fold : {false, true}) {
    // An int counter, because a uint8_t would wrap from 255 to 0 and the loop would never end.
    for (int code = 128; code <= 255; ++code) {
      if (TERM[code]) continue;  // F2, Up and Down end the edit, tested with the terminators
      SCOPED_TRACE(code);
      Str<20> value = "AB";
      std::string typed = "x";
      typed += static_cast<char>(code);
      // The y shows that the editor still takes typing after the extended key, wherever that key
      // left the cursor.
      typed += "y\r";
      const uint8_t tc = edit(value, typed, fold);
      EXPECT_EQ(tc, CR);
      // Without the cast a signed char above 127 would be negative and pass the test unnoticed.
      for (char c : value.view()) EXPECT_LT(static_cast<unsigned char>(c), 128u);
      EXPECT_NE(value.view().find(fold ? 'Y' : 'y'), std::string_view::npos);
      for (int x = kX; x < kX + kLen; ++x) EXPECT_LT(char_at(x, kY), 128) << x;
    }
  }
}

TEST_F(EditLineTest, TypingPastTheEndSaysSoUntilTheNextKey) {
  // The notice goes straight to the bottom screen row, so the whole screen is made the output area
  // to write help text there first.
  platform::set_output_area(1, 1, platform::kCols, platform::kRows);
  platform::move_cursor(1, 25);
  platform::write("help text");
  Str<20> value;
  script.keys = {'A', 'B', 'C', 'D', 'E', 'F', 'G'};  // G is one past the field's six
  uint8_t tc = 0;
  EXPECT_THROW(edit_line(value, kLen, kX, kY, PRINTABLE, TERM, tc, scripted_scan, false),
               platform::NoMoreKeys);
  // The notice survives the exception, since no further key came to take it away.
  EXPECT_EQ(row_text(25, 1, 36), " Error: The field holds 6 characters");
  EXPECT_EQ(attr_at(2, 25), 0x4F);
  EXPECT_EQ(field_cells(), "ABCDEF");
  // The saved row is kept between edits, so the first key of this second edit restores it. The
  // editor does so before testing for terminators, so even Enter alone is enough.
  script.keys = {'\r'};
  edit_line(value, kLen, kX, kY, PRINTABLE, TERM, tc, scripted_scan, false);
  EXPECT_EQ(row_text(25, 1, 12), "help text   ");  // the row as it was
}

}  // namespace
}  // namespace toolkit
