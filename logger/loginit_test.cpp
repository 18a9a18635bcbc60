// The station record editor on the headless console: its form and count line, the cursor's
// travel, F2 and Esc, and the "USER" record it leaves in the prefix database.
#include "logger/loginit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "logdb/openlog.h"
#include "logdb/setlock.h"
#include "logdb/taccess.h"
#include "logger/logger_fixture.h"
#include "logger/windodef.h"
#include "toolkit/screen_probe.h"

namespace logger::testing {
namespace {

using toolkit::attr;
using toolkit::attr_at;
using toolkit::Str;

class StationEditorTest : public LoggerTest {
 protected:
  void SetUp() override {
    LoggerTest::SetUp();
    write_config();
  }
  void open(const std::vector<PrefixRow>& rows = standard_prefix_rows()) {
    make_reference_files(rows);
    logdb::RADIDEZIFILENAME = "TESTLOG";
    logdb::OPENDATABASE();
    DEFINEEARLYWINDOWS();
  }
  // INITFIND with these keys; true when it ended before they ran out.
  bool edit(const std::string& k) {
    keys(k);
    return !runs_out_of_keys([] { INITFIND(); });
  }
  // The form's text area starts at column 12, row 4 of the screen.
  std::string station(int x, int y, int len) { return screen(x + 11, y + 3, len); }
  // The "USER" record as stored now.
  logdb::PREFIXREC user() {
    logdb::FXCODESTR key = "USER";
    int32_t r = 0;
    logdb::FINDKEY(logdb::PREFIXINDEXFILE, r, key);
    EXPECT_TRUE(logdb::OK);
    logdb::PREFIXREC p;
    if (logdb::OK) logdb::GETREC(logdb::DATFPREFIX, r, p);
    return p;
  }
};

TEST_F(StationEditorTest, TheFormShowsTheStoredStationWithItsFramePromptBarAndCount) {
  open();
  EXPECT_FALSE(edit(""));
  EXPECT_NE(screen(1, 1, 80).find(" Prefix Database "), std::string::npos);
  EXPECT_NE(screen(10, 3, 62).find(" Prefix Record "), std::string::npos);
  EXPECT_EQ(station(8, 2, 33), "Your Call:  K1ABC                ");
  EXPECT_EQ(station(9, 3, 19), "Latitude:  42.4    ");
  EXPECT_EQ(station(8, 4, 20), "Longitude:  71.1    ");
  EXPECT_EQ(attr_at(30, 5), attr(0, 15));  // the bar starts one column left of the value
  EXPECT_EQ(attr_at(29, 5), attr(15, 1));
  EXPECT_EQ(screen(57, 2, 15), "     6 records ");
  EXPECT_EQ(attr_at(57, 2), attr(15, 2));
  EXPECT_EQ(screen(1, 23, 47), "     \x11\xC4\xD9-Next Field   F2-Add Record    ESC-Exit");
}

TEST_F(StationEditorTest, TheCountLineForOneAndFor1234Records) {
  open({{"USER", "", "K1ABC", "42.4", "71.1"}});
  EXPECT_FALSE(edit(""));
  EXPECT_EQ(screen(57, 2, 15), "     1 record  ");
  TearDown();
  SetUp();
  std::vector<PrefixRow> rows = {{"USER", "", "K1ABC", "42.4", "71.1"}};
  std::vector<std::string> codes;
  char code[16];
  for (int i = 1; i < 1234; ++i) {
    std::snprintf(code, sizeof code, "P%d", i);
    codes.push_back(code);
  }
  for (const std::string& c : codes) rows.push_back({c.c_str(), c.c_str(), "Somewhere", "1", "2"});
  open(rows);
  EXPECT_FALSE(edit(""));
  EXPECT_EQ(screen(57, 2, 15), "  1234 records ");
}

TEST_F(StationEditorTest, APositionWithItsHemisphereIsStoredNorthAndWestPositive) {
  open();
  ASSERT_TRUE(edit("w9xyz\r" "33.9s\r" "8.7E\r"));
  EXPECT_EQ(user().LATITUDE, "-33.90");
  EXPECT_EQ(user().LONGITUDE, "-8.70");
  open();
  ASSERT_TRUE(edit("\r" "50.1N\r" "95.68W\r"));
  EXPECT_EQ(user().LATITUDE, "50.10");
  EXPECT_EQ(user().LONGITUDE, "95.68");
}

// Below the fields the position as the bearings will take it, hemispheres spelt out, updated as
// a field is left; the form's own texts stay where they are.
TEST_F(StationEditorTest, ThePositionIsShownAsUnderstoodBelowTheFields) {
  open();
  EXPECT_FALSE(edit(""));
  EXPECT_EQ(station(9, 6, 30), "Position:  42.40 N 71.10 W    ");
  EXPECT_EQ(attr_at(20 + 11, 6 + 3), attr(15, 1)) << "a text to read, not a field";
  EXPECT_NE(screen(1, 11, 80).find("north and WEST positive"), std::string::npos) << screen(1, 11, 80);
  EXPECT_NE(screen(1, 13, 80).find("a grid locator in either field"), std::string::npos);
  EXPECT_EQ(station(8, 2, 12), "Your Call:  ");
  EXPECT_EQ(station(9, 3, 11), "Latitude:  ");
  EXPECT_EQ(station(8, 4, 12), "Longitude:  ");
  struct Case {
    const char* keys;  // typed from the call field; the keys run out in the form
    const char* shown;
  };
  const Case typed[] = {
      {"\t33.9s\t", "33.90 S 71.10 W"},        // left the latitude: updated at once
      {"\t33.9s\t8.7e\t", "33.90 S 8.70 E"},   // and the longitude
      {"\t\t-151.2\t", "42.40 N 151.20 E"},    // the stored convention: negative is east
  };
  for (const Case& c : typed) {
    EXPECT_FALSE(edit(c.keys));
    EXPECT_EQ(station(20, 6, 39), (std::string(c.shown) + std::string(39, ' ')).substr(0, 39)) << c.keys;
  }
  EXPECT_EQ(user().LATITUDE, "42.4") << "nothing was stored";

  // A record that holds no usable position says so, and passes through the form as it was.
  struct Stored {
    const char *lat, *lon, *shown;
  };
  const Stored stored[] = {
      {"12,5", "71.1", "unknown: latitude not understood"},
      {"N/A", "71.1", "unknown: latitude not understood"},
      {"95", "71.1", "unknown: latitude beyond 90 degrees"},
      {"42.4", "181", "unknown: longitude beyond 180 degrees"},
  };
  for (const Stored& c : stored) {
    SCOPED_TRACE(c.shown);
    TearDown();
    SetUp();
    open({{"USER", "", "K1ABC", c.lat, c.lon}});
    EXPECT_FALSE(edit(""));
    EXPECT_EQ(station(20, 6, 39), (std::string(c.shown) + std::string(39, ' ')).substr(0, 39));
    ASSERT_TRUE(edit("\r\r\r"));
    EXPECT_EQ(user().LATITUDE, c.lat);
    EXPECT_EQ(user().LONGITUDE, c.lon);
  }
}

// A locator typed into either position field puts the centre of its square or subsquare into
// both, north and west positive, and the position line says whose centre it is.
TEST_F(StationEditorTest, AGridLocatorInEitherFieldSetsBothToItsCentre) {
  open();
  EXPECT_FALSE(edit("\tjo40\t"));
  EXPECT_EQ(station(20, 3, 7), "50.50  ");
  EXPECT_EQ(station(20, 4, 7), "-9.00  ");
  EXPECT_EQ(station(20, 6, 33), "50.50 N 9.00 E (centre of JO40)  ");
  ASSERT_TRUE(edit("\t\tFN31pr\r"));
  EXPECT_EQ(user().LATITUDE, "41.73");
  EXPECT_EQ(user().LONGITUDE, "72.71");
  ASSERT_TRUE(edit("\t qf56 \xbc"));  // F2 takes it as well
  EXPECT_EQ(user().LATITUDE, "-33.50");
  EXPECT_EQ(user().LONGITUDE, "-151.00");
}

// What is typed into a position field and is no position is refused with a word on the error
// line, and the field is edited again: the value typed next is the one stored.
TEST_F(StationEditorTest, ATypedPositionThatIsNoPositionIsRefusedWithAWord) {
  const std::string latitude_word = "Latitude expected as 50.1N, 33.9S or -33.9, or a locator such as JO40";
  const std::string longitude_word = "Longitude expected as 8.7E, 95.7W or 95.7 (west positive), or JO40";
  struct Case {
    std::string keys;  // from the call field up to the refusal
    std::string word;
    std::string then;  // typed after the refusal
    const char *lat, *lon;  // stored in the end
  };
  const Case cases[] = {
      {"\tJS40\r", "JS40 is not a grid locator: the first two are letters A to R", "42.5\r\r", "42.5", "71.1"},
      {"\tjo4\r", "JO4 is not a grid locator: 4 or 6 characters (JO40, FN31pr)", "jo40\r\r", "50.50", "-9.00"},
      {"\t\tjo40ay\xbc", "JO40AY is not a grid locator: the fifth and sixth are letters A to X",
       "\xbc" "jo40ab\xbc", "50.06", "-8.04"},  // F2 again is refused again
      {"\t12,5\r", latitude_word, "12.5\r\r", "12.5", "71.1"},
      {"\t95\xbc", latitude_word, "-33.9\xbc", "-33.9", "71.1"},
      {"\t\t181\r", longitude_word, "8.7e\r", "42.4", "-8.70"},
      {"\t\t-8.7e\r", longitude_word, "\x1b", "42.4", "71.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TearDown();
    SetUp();
    open();
    EXPECT_FALSE(edit(c.keys));
    EXPECT_EQ(screen(1, 25, static_cast<int>(c.word.size()) + 9), " Error: " + c.word + " ");
    ASSERT_TRUE(edit(c.keys + c.then));
    EXPECT_EQ(user().LATITUDE, c.lat);
    EXPECT_EQ(user().LONGITUDE, c.lon);
  }
}

TEST_F(StationEditorTest, EnterTravelsAndEndsOnTheLastFieldStoringUpperCase) {
  open();
  // Enter on the call only moves on; Up from the call wraps to the longitude and back.
  ASSERT_TRUE(edit("w9xyz\r\xc8\xd0" "40.1\r-88.2\r"));
  const logdb::PREFIXREC p = user();
  EXPECT_EQ(p.COUNTRY, "W9XYZ");
  EXPECT_EQ(p.LATITUDE, "40.1");
  EXPECT_EQ(p.LONGITUDE, "-88.2");
  EXPECT_EQ(p.PREFIXCODE, "USER");
  EXPECT_EQ(screen(1, 1, 80), std::string(80, ' '));  // the screen is left cleared
  EXPECT_EQ(screen(1, 23, 80), std::string(80, ' '));
  Str<20> id;
  WHOISUSER(id);
  EXPECT_EQ(id, "W9XYZ");
  EXPECT_EQ(logdb::USEDRECS(logdb::DATFPREFIX), 6);
}

TEST_F(StationEditorTest, F2StoresFromAnyFieldAndEscKeepsTheStoredRecord) {
  open();
  ASSERT_TRUE(edit("\t12.5\xbc"));
  EXPECT_EQ(user().LATITUDE, "12.5");
  EXPECT_EQ(user().COUNTRY, "K1ABC");
  ASSERT_TRUE(edit("zz9zz\t33\t44\x1b"));
  EXPECT_EQ(user().COUNTRY, "K1ABC");
  EXPECT_EQ(user().LATITUDE, "12.5");
  EXPECT_EQ(user().LONGITUDE, "71.1");
}

TEST_F(StationEditorTest, WithoutAUserRecordTheFormIsEmptyAndStoringCreatesIt) {
  std::vector<PrefixRow> rows = standard_prefix_rows();
  rows.erase(rows.begin());
  open(rows);
  Str<20> id = "OLD";
  WHOISUSER(id);
  EXPECT_EQ(id, "");
  EXPECT_FALSE(edit(""));
  EXPECT_EQ(station(9, 6, 20), "Position:  none yet ");
  ASSERT_TRUE(edit("n0call\x1b"));  // abandoned: nothing is created
  EXPECT_EQ(logdb::USEDRECS(logdb::DATFPREFIX), 5);
  ASSERT_TRUE(edit("n0call\t39.0\t95.7\r"));
  EXPECT_EQ(logdb::USEDRECS(logdb::DATFPREFIX), 6);
  const logdb::PREFIXREC p = user();
  EXPECT_EQ(p.COUNTRY, "N0CALL");
  EXPECT_EQ(p.PREFIXCODE, "USER");
  EXPECT_EQ(p.ACTUALPREFIX, "USER");
  WHOISUSER(id);
  EXPECT_EQ(id, "N0CALL");
  // It stays found once the files are closed and opened again.
  logdb::CLEANUPDATABASE();
  reopen_log();
  WHOISUSER(id);
  EXPECT_EQ(id, "N0CALL");
}

TEST_F(StationEditorTest, RefusedWhileAnotherProgramWritesThePrefixDatabase) {
  open();
  logdb::SetLock editor;  // as the prefix editor holds it for its whole run
  ASSERT_EQ(logdb::lock_for_writing(editor, logdb::kReferenceSetName, "The prefix database").outcome,
            logdb::LockOutcome::kTaken);
  EXPECT_FALSE(edit(""));  // the keys run out at the message
  EXPECT_NE(screen(1, 25, 80).find(" Error: "), std::string::npos) << screen(1, 25, 80);
  EXPECT_TRUE(edit(" "));
  EXPECT_EQ(user().COUNTRY, "K1ABC");
  logdb::release(editor);
  ASSERT_TRUE(edit("w9xyz\r\r\r"));  // free again
  EXPECT_EQ(user().COUNTRY, "W9XYZ");
}

TEST_F(StationEditorTest, TheLoggersOtherWindowsAreUnchanged) {
  open();
  const toolkit::WINDOWREC list = LISTWINDOW, edit_window = EDITWINDOW;
  ASSERT_TRUE(edit("\x1b"));
  EXPECT_EQ(LISTWINDOW.WTITLE, "LOG listing ");
  EXPECT_EQ(LISTWINDOW.BORDER.X2, list.BORDER.X2);
  EXPECT_EQ(EDITWINDOW.WTITLE, edit_window.WTITLE);
  EXPECT_EQ(MAINWINDOW.BORDER.X2, 80);
  EXPECT_EQ(MAINWINDOW.BORDER.Y2, 25);
}

}  // namespace
}  // namespace logger::testing
