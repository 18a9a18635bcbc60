// The QSO entry form and Add, typed on the headless console: presets, refused values, the
// lookups shown while typing, the keys that end an entry, and what reaches the files.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "logdb/globvar.h"
#include "logdb/openlog.h"
#include "logdb/setlock.h"
#include "logger/addqso.h"
#include "logger/inputqso.h"
#include "logger/logger_fixture.h"
#include "logger/logrecs.h"
#include "logger/outpqso.h"
#include "logger/tarvin.h"
#include "logger/transwin.h"
#include "lookup/callneed.h"
#include "lookup/callview.h"
#include "lookup/pfxfind.h"
#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/screen_probe.h"

namespace logger::testing {
namespace {

class EntryTest : public LoggerTest {
 protected:
  // Starts the logger in a station with the reference files, answers the welcome window and
  // chooses Add, then types `k`.
  int add(const std::string& k, const std::string& offset = "+00:00") {
    write_config(offset);
    make_reference_files();
    return run_logger("N" "A" + k);
  }
  // A whole QSO through every field: call, band, mode, reports, date, time, QSL sent and
  // received, note; Enter after the note carries the cursor round to the next entry.
  static std::string qso(const std::string& call, const std::string& band, const std::string& mode,
                         const std::string& date, const std::string& time,
                         const std::string& qsl_sent = "N", const std::string& qsl_rcvd = "N",
                         const std::string& note = "") {
    return call + "\r" + band + "\r" + mode + "\r" + "\r\r" + date + "\r" + time + "\r" + qsl_sent +
           "\r" + qsl_rcvd + "\r" + note + "\r";
  }
};

TEST_F(EntryTest, TheFormShowsFrameLabelsCountAndMenu) {
  write_config();
  make_reference_files();
  EXPECT_EQ(run_logger("N"), -1);  // waiting in the main menu
  EXPECT_NE(screen(1, 1, 80).find(" K1ABC Tarvin ver Beta-2 "), std::string::npos);
  EXPECT_EQ(form(1, 7, 5), "Call:");
  EXPECT_EQ(form(22, 7, 5), "Band:");
  EXPECT_EQ(form(33, 7, 5), "Mode:");
  EXPECT_EQ(form(1, 8, 6), "Date: ");
  EXPECT_EQ(form(31, 8, 10), "Send QSL: ");
  EXPECT_EQ(form(39, 9, 7), "Notes: ");
  EXPECT_EQ(form(1, 3, 7), "Cfm CW:");
  EXPECT_EQ(toolkit::attr_at(5 + 6 - 1, 4 + 7 - 1), toolkit::attr(0, 15));  // the call's bar
  EXPECT_EQ(screen(5, 2, 22), "Log File Name: TESTLOG");
  EXPECT_EQ(screen(61, 2, 10), "QSOs     0");
  EXPECT_EQ(screen(7, 23, 3), "Add");
  EXPECT_EQ(screen(72, 23, 4), "Quit");
}

TEST_F(EntryTest, BandCleanUpAndRefusedBands) {
  // Each entry: a call, Enter through the computed fields, the band typed, F2 to store.
  add("DL1A\r14\xbc" "DL1B\r144\xbc" "DL1C\r1.8\xbc" "DL1D\r7.0\xbc" "7\xbc" "DL1E\r2M\xbc" "28\xbc"
      "DL1F\r 3.\xbc" "DL1G\r\xbc" "\x1b");
  const auto all = qsos();
  ASSERT_EQ(all.size(), 7u);
  const char* bands[] = {"14", "14", "1.8", "7", "28", "3.5", "3.5"};  // the last one is the preset
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].BAND, bands[i]) << all[i].CALL.view();
  EXPECT_EQ(TEMPBAND, "3.5");
}

TEST_F(EntryTest, ModeCleanUpPresetsTheReports) {
  add("G3A\r\rs\r\r\r\xbc" "G3B\r\rc\r\r\r\xbc" "G3C\r\rx\ra\r\r\r\xbc" "\x1b");
  const auto all = qsos();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].MODE, "SSB");
  EXPECT_EQ(all[0].RSTSENT, " 59");
  EXPECT_EQ(all[0].RSTRCVD, " 59");
  EXPECT_EQ(all[1].MODE, "CW");
  EXPECT_EQ(all[1].RSTSENT, "599");
  EXPECT_EQ(all[2].MODE, "ASK");
  EXPECT_EQ(all[2].RSTRCVD, "599");
  EXPECT_EQ(all[2].QSODATE, "890305");  // F2 in the date field keeps the proposal
  EXPECT_EQ(all[0].BAND, "21");
}

struct UtcCase {
  const char* offset;
  platform::LocalTime clock;
  const char* date;  // as the form shows it
  const char* time;
};
class UtcProposalTest : public EntryTest, public ::testing::WithParamInterface<UtcCase> {};

TEST_P(UtcProposalTest, DateAndTimeFieldsProposeUtc) {
  const UtcCase& c = GetParam();
  platform::set_clock(c.clock);
  add("G3A\r\r\r\r\r\r", c.offset);  // to the time field
  EXPECT_EQ(form(8, 8, 7), c.date);
  EXPECT_EQ(form(25, 8, 4), c.time);
}
INSTANTIATE_TEST_SUITE_P(Offsets, UtcProposalTest,
                         ::testing::Values(UtcCase{"+05:30", {1989, 3, 5, 14, 30, 0}, "05Mar89", "2000"},
                                           UtcCase{"-05:00", {1989, 3, 5, 14, 30, 0}, "05Mar89", "0930"},
                                           UtcCase{"+05:00", {1989, 3, 5, 22, 15, 0}, "06Mar89", "0315"},
                                           UtcCase{"-05:30", {1989, 3, 1, 3, 10, 0}, "28Feb89", "2140"}),
                         [](const ::testing::TestParamInfo<UtcCase>& param_info) {
                           return "case" + std::to_string(param_info.index);
                         });

TEST_F(EntryTest, RefusedDatesAndTimesAreEditedAgain) {
  add("G3A\r\r\r\r\r" "32Jan89\r" "25dec88\r" "2400\r" "930\r" "0930\xbc" "\x1b");
  const auto all = qsos();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].QSODATE, "881225");
  EXPECT_EQ(all[0].QSOTIME, "0930");
}

TEST_F(EntryTest, LookupsShownWhileTyping) {
  add("DL1ABC\r14\r\xbc" "ZZ9ZZ\r\r\xbc");  // the form still shows it while the next call waits
  const auto all = qsos();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].PREFIX, "DL");
  EXPECT_EQ(all[1].PREFIX, "UNK");
  // The screen holds the second entry: an unknown prefix.
  EXPECT_EQ(form(20, 1, 22), "Invalid Prefix Entered");
  EXPECT_EQ(form(6, 1, 5), "UNK  ");
  EXPECT_EQ(form(51, 1, 3), "   ");  // no bearing without a position
}

TEST_F(EntryTest, AnUnknownPrefixStaysUnknownWhenItsFieldIsVisitedAgain) {
  // "UNK" marks a call without a prefix; the database's UN must not be found in it.
  write_config();
  auto rows = standard_prefix_rows();
  rows.push_back({"UN", "UN", "Kazakhstan", "48.0", "-68.0"});
  make_reference_files(rows);
  run_logger("NA" "ZZ9ZZ\r" "\xc8");  // Up from the band field back to the call
  EXPECT_EQ(form(20, 1, 25), "Invalid Prefix Entered   ");
  EXPECT_EQ(form(6, 1, 5), "UNK  ");
  EXPECT_EQ(form(51, 1, 3), "   ");

  // The update form: Up from the band field passes the prefix field on the way to the notes,
  // where Enter ends the edit.
  logdb::QSOREC q;
  q.CALL = "ZZ9ZZ";
  q.PREFIX = "UNK";
  q.BAND = "14";
  q.MODE = "CW";
  q.QSODATE = "880101";
  q.QSOTIME = "1200";
  uint8_t tc = 0;
  keys("\xc8" "\r");
  EXPECT_FALSE(runs_out_of_keys([&] { INPUTUPDATEQSO(q, BANDF, tc); }));
  EXPECT_EQ(tc, '\r');
  EXPECT_EQ(q.PREFIX, "UNK");
  EXPECT_EQ(form(20, 1, 25), "Invalid Prefix Entered   ");
}

TEST_F(EntryTest, BearingDistanceAndSunForAKnownPrefix) {
  add("DL1ABC\r\r");  // waiting in the mode field
  EXPECT_EQ(form(20, 1, 20), "Fed. Rep. of Germany");
  const std::string bearing = form(51, 1, 3), miles = form(46, 2, 5);
  EXPECT_NE(bearing.find_first_of("0123456789"), std::string::npos) << bearing;
  EXPECT_NE(miles.find_first_of("0123456789"), std::string::npos) << miles;
  EXPECT_EQ(form(7, 2, 4).find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(form(20, 2, 4).find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(form(61, 1, 10), "          ");  // the need status comes after the mode
}

TEST_F(EntryTest, WorkedBeforeAndNeedStatus) {
  add(qso("DL1ABC", "14", "c", "01Jan88", "1200", "N", "Y") +  // confirmed on 14 CW
      "DL1ABC\r14\rc\xbc" +                                     // F2 right after the mode
      "DL2XX\r21\rc\xbc" +                                      // the same country, a new band
      "DL1ABC\r21\rs\r");                                       // keys run out in the report field
  const auto all = qsos();
  ASSERT_EQ(all.size(), 3u);
  // The QSO worked before is only shown: F2 gives the second QSO today's date and time and the
  // presets, not the first one's date, time and card received.
  EXPECT_EQ(all[1].QSODATE, "890305");
  EXPECT_EQ(all[1].QSOTIME, "1430");
  EXPECT_EQ(all[1].RSTSENT, "599");
  EXPECT_EQ(all[1].RSTRCVD, "599");
  EXPECT_EQ(all[1].QSLRCVD, "N");
  EXPECT_EQ(all[1].QSLSENT, "N");
  EXPECT_EQ(all[1].BAND, "14");
  EXPECT_EQ(all[1].PREFIX, "DL");
  EXPECT_EQ(all[2].CALL, "DL2XX");
  // The last entry: DL1ABC on 21 SSB was never worked, the call was on 14 CW.
  EXPECT_EQ(form(10, 9, 17), "Wkd 14 CW 01Jan88");
  EXPECT_EQ(form(61, 1, 10), "Mode      ");  // DL is worked on 21 (CW), never in SSB
  EXPECT_EQ(form(23, 3, 2), "14");           // confirmed on 14 CW
}

TEST_F(EntryTest, NeedStatusOfANewCountryAndAStationNotWorked) {
  add("JA1XYZ\r\r\r");  // waiting in the report field
  EXPECT_EQ(form(61, 1, 10), "Mixed     ");
  EXPECT_EQ(form(10, 9, 14), "Not wkd before");
}

TEST_F(EntryTest, AnEmptyCallIsRefusedWithABeep) {
  const int bells_before = platform::bell_count();
  add("\r\xbc");
  EXPECT_TRUE(qsos().empty());
  EXPECT_EQ(form(47, 9, 22), "No entry call is EMPTY");
  EXPECT_GE(platform::bell_count() - bells_before, 2);
  EXPECT_EQ(screen(61, 2, 10), "QSOs     0");
}

TEST_F(EntryTest, EscInAnyFieldEndsAddWithoutStoring) {
  for (int enters = 0; enters <= 9; ++enters) {
    SCOPED_TRACE(enters);
    LoggerTest::TearDown();
    LoggerTest::SetUp();
    add("G3A" + std::string(enters, '\r') + "\x1b");
    EXPECT_TRUE(qsos().empty());
    EXPECT_EQ(screen(7, 23, 3), "Add");  // the main menu is back
  }
}

TEST_F(EntryTest, UpFromTheCallTravelsToTheNotesAndANoteIsStoredAtOnce) {
  add("G3A\xc8" "hello\xc8");  // the note's field left upwards; the form still runs
  EXPECT_TRUE(qsos().empty());
  const FoundNote n = find_note("G3A", "");
  EXPECT_EQ(n.note.NOTES, "HELLO");
  EXPECT_EQ(n.recnum, 1);
}

TEST_F(EntryTest, AQsoNotStoredTakesItsNoteWithIt) {
  // Esc after the note, and F2 with an empty call: neither the QSO nor its note stays.
  EXPECT_EQ(add("G3A\xc8" "hello\x1b" "A" "\xc8" "orphan\xbc" "\x1b" "Q"), 0);
  reopen_log();
  EXPECT_TRUE(qsos().empty());
  EXPECT_EQ(find_note("G3A", "").recnum, 0);
  EXPECT_EQ(find_note("", "").recnum, 0);
  EXPECT_EQ(logdb::USEDRECS(logdb::DATFNOTES), 0);
}

TEST_F(EntryTest, ANoteFollowsATimeChangedAfterIt) {
  // The note is typed first (stored under the time the form held then, none), then the time.
  EXPECT_EQ(add("G3A\xc8" "hello\xc8\xc8\xc8" "1234\xbc" "\x1b" "Q"), 0);
  reopen_log();
  ASSERT_EQ(qsos().size(), 1u);
  EXPECT_EQ(qsos()[0].QSOTIME, "1234");
  EXPECT_EQ(find_note("G3A", "1234").note.NOTES, "HELLO");
  EXPECT_EQ(find_note("G3A", "").recnum, 0);
  EXPECT_EQ(logdb::USEDRECS(logdb::DATFNOTES), 1);
  expect_every_key_in_place();
}

TEST_F(EntryTest, F2StoresWhatEnterThroughTheRemainingFieldsWouldHaveStored) {
  // F2 in the call field, in the band field, and after the date: the fields not reached take
  // their proposals (prefix resolved, band and mode presets, reports, today's UTC date and
  // time, N and N), the fields typed keep what was typed.
  EXPECT_EQ(add("JA1XYZ\xbc" "G3A\r\r\xbc" "DL1ABC\r7\rs\r\r\r02Jan88\xbc" "\x1b" "Q", "-02:00"), 0);
  reopen_log();
  const auto all = qsos();
  ASSERT_EQ(all.size(), 3u);
  struct Expected {
    const char *call, *prefix, *band, *mode, *sent, *rcvd, *date, *time;
  } expected[] = {
      {"JA1XYZ", "JA", "21", "CW", "599", "599", "890305", "1230"},
      {"G3A", "G", "21", "CW", "599", "599", "890305", "1230"},
      {"DL1ABC", "DL", "7", "SSB", " 59", " 59", "880102", "1230"},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.call);
    EXPECT_EQ(all[i].CALL, e.call);
    EXPECT_EQ(all[i].PREFIX, e.prefix);
    EXPECT_EQ(all[i].BAND, e.band);
    EXPECT_EQ(all[i].MODE, e.mode);
    EXPECT_EQ(all[i].RSTSENT, e.sent);
    EXPECT_EQ(all[i].RSTRCVD, e.rcvd);
    EXPECT_EQ(all[i].QSODATE, e.date);
    EXPECT_EQ(all[i].QSOTIME, e.time);
    EXPECT_EQ(all[i].QSLSENT, "N");
    EXPECT_EQ(all[i].QSLRCVD, "N");
  }
  EXPECT_TRUE(index_has(logdb::WORKPREFIXINDEXFILE, "JA\\21\\CW\\X", 1));
  expect_every_key_in_place();
  logdb::CLEANUPDATABASE();
  expect_check_passes();
}

TEST_F(EntryTest, BlanksAroundThePastedCallAreDropped) {
  EXPECT_EQ(add("  g3abc \r14\rc\xbc" "\x1b" "Q"), 0);
  reopen_log();
  ASSERT_EQ(qsos().size(), 1u);
  EXPECT_EQ(qsos()[0].CALL, "G3ABC");
  EXPECT_EQ(qsos()[0].PREFIX, "G");
  EXPECT_TRUE(index_has(logdb::CALLINDEXFILE, "G3ABC\\14\\CW", 1));
}

TEST_F(EntryTest, AFourDigitYearIsThatYear) {
  EXPECT_EQ(add("G3A\r14\rc\r\r\r" "20dec2026\r" "1234\xbc" "\x1b" "Q"), 0);
  reopen_log();
  ASSERT_EQ(qsos().size(), 1u);
  EXPECT_EQ(qsos()[0].QSODATE, "261220");
  add("G3A\r14\rc\r\r\r" "20dec2026\r");  // waiting in the time field
  EXPECT_EQ(form(8, 8, 9), "20DEC26  ");    // shown back as DDMMMYY, nothing past the bar
}

TEST_F(EntryTest, ARefusedDateOrTimeSaysWhatTheFieldExpects) {
  struct Case {
    std::string keys;  // the keys run out while the field is edited again
    std::string word;
  } cases[] = {
      {"32Jan89\r", " Error: Date expected as DDMMMYY, for example 25Dec88 "},
      {"20dec202\r", " Error: Date expected as DDMMMYY, for example 25Dec88 "},  // 8 characters
      {"\r2400\r", " Error: Time expected as HHMM, for example 0930 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    LoggerTest::TearDown();
    LoggerTest::SetUp();
    add("G3A\r14\rc\r\r\r" + c.keys);
    EXPECT_EQ(screen(1, 25, static_cast<int>(c.word.size())), c.word);
  }
  // The next key takes the word away.
  LoggerTest::TearDown();
  LoggerTest::SetUp();
  add("G3A\r14\rc\r\r\r" "32Jan89\r" "0");
  EXPECT_EQ(screen(1, 25, 79), std::string(79, ' '));
}

TEST_F(EntryTest, TypingPastAFullFieldSaysSo) {
  add("ABCDEFGHIJKLMN");  // 14 characters into the call's 13
  EXPECT_EQ(screen(1, 25, 80).find(" Error: The field holds 13 characters "), 0u);
  EXPECT_EQ(form(7, 7, 13), "ABCDEFGHIJKLM");
}

TEST_F(EntryTest, EscLeavesWhileAFieldHoldsARefusedValue) {
  const char* refused[] = {
      "G3A\r" "2m\r" "\x1b",                        // band
      "G3A\r14\r" "x\r" "\x1b",                     // mode
      "G3A\r14\rc\r\r\r" "32Jan89\r" "\x1b",      // date
      "G3A\r14\rc\r\r\r\r" "2400\r" "\x1b",      // time
      "G3A\r14\rc\r\r\r\r\r" "x\r" "\x1b",      // QSL sent
      "G3A\r14\rc\r\r\r\r\r\r" "x\r" "\x1b",   // QSL received
  };
  for (const char* k : refused) {
    SCOPED_TRACE(k);
    LoggerTest::TearDown();
    LoggerTest::SetUp();
    add(k);
    EXPECT_EQ(screen(7, 23, 3), "Add");  // back in the main menu
    EXPECT_TRUE(qsos().empty());
  }
}

TEST_F(EntryTest, TheCursorWaitsInTheCallField) {
  // When Add opens, and when Up or Ctrl-E comes back to the call past the prefix lookups.
  for (const char* k : {"", "G3A\r\xc8", "G3A\r\x05"}) {
    SCOPED_TRACE(k);
    LoggerTest::TearDown();
    LoggerTest::SetUp();
    add(k);
    EXPECT_EQ(platform::cursor_x(), 7);  // column X of the call in the edit window's text area
    EXPECT_EQ(platform::cursor_y(), 7);
  }
}

TEST_F(EntryTest, StoredQsosHaveEveryKeyAndPassTheCheck) {
  EXPECT_EQ(add(qso("DL1ABC", "14", "c", "01Jan88", "1200") + qso("DL1ABC", "14", "c", "01Jan88", "1300") +
                    qso("G3ABC", "7", "s", "02Jan88", "0100", "Y", "N", "qsl via bureau") +
                    qso("JA1XYZ", "28", "a", "03Jan88", "2359", "P", "Y") + "\x1b" "Q"),
            0);
  reopen_log();
  const auto all = qsos();
  ASSERT_EQ(all.size(), 4u);
  expect_every_key_in_place();
  EXPECT_TRUE(index_has(logdb::WORKPREFIXINDEXFILE, "JA\\28\\ASK\\C", 4));
  EXPECT_TRUE(index_has(logdb::WORKPREFIXINDEXFILE, "G\\7\\SSB\\X", 3));
  EXPECT_TRUE(index_has(logdb::QSLPRINTINDEXFILE, "SENDGG3ABC", 3));
  EXPECT_EQ(find_note("G3ABC", "0100").note.NOTES, "QSL VIA BUREAU");
  logdb::CLEANUPDATABASE();
  expect_check_passes();
}

TEST_F(EntryTest, CtrlTTeachesATranslation) {
  add("\x14" "3da0xx\rzs\r" "\x14" "end\rdl\r" "3DA0XX\r");
  EXPECT_EQ(form(6, 1, 3), "ZS ");  // the new translation gives the candidate ZSX, shortened
  bool found = false;
  lookup::CHECKTRANSLATOR("3DA0X", found);
  EXPECT_TRUE(found);
  EXPECT_EQ(logdb::USEDRECS(logdb::TRANSDATF), 1);  // "END" stored nothing
}

TEST_F(EntryTest, CtrlTStoresNoEmptyStandardPrefixAndEscClosesIt) {
  // An empty standard prefix, then Esc in each of the two fields: nothing is stored, the window
  // closes, and the form goes on in the call field.
  add("\x14" "kh6\r\r" "\x14" "\x1b" "\x14" "kh6\r\x1b" "G3A\r");
  EXPECT_EQ(logdb::USEDRECS(logdb::TRANSDATF), 0);
  bool found = false;
  lookup::CHECKTRANSLATOR("KH6", found);
  EXPECT_FALSE(found);
  EXPECT_EQ(form(7, 7, 4), "G3A ");
  EXPECT_EQ(screen(5, 17, 20).find("Received Prefix"), std::string::npos);  // the window is gone
}

// The translation editor, or a second logger, writes the table beside this one: under its own
// lock and handles, one translation per received prefix "XA<n>".
void another_program_adds_translations(int n) {
  logdb::SetLock lock;
  ASSERT_EQ(logdb::lock_for_writing(lock, logdb::kReferenceSetName, "The prefix database").outcome,
            logdb::LockOutcome::kTaken);
  ASSERT_TRUE(logdb::mark_open(lock));
  logdb::DATAFILE data;
  logdb::INDEXFILE index;
  logdb::OPENFILE(data, logdb::kTransDataName, logdb::PREFIXTRANSREC::kSize);
  logdb::OPENINDEX(index, logdb::kTransIndexName, logdb::kPrefixKeyLength, logdb::DUPLICATES);
  for (int k = 0; k < n; ++k) {
    logdb::PREFIXTRANSREC t;
    std::string received = "XA";
    t.INPREFIX = received.append(std::to_string(k));
    t.OUTPREFIX = "DL";
    t.PREFIXTRANSCODE = logdb::translation_key(t.INPREFIX.view());
    int32_t r = 0;
    logdb::ADDREC(data, r, t);
    logdb::FXTRANSCODESTR key = logdb::translation_key(t);
    logdb::ADDKEY(index, r, key);
  }
  logdb::CLOSEFILE(data);
  logdb::CLOSEINDEX(index);
  logdb::mark_closed(lock);
}

TEST_F(EntryTest, CtrlTStoresBesideAnotherWriterOfTheTable) {
  EXPECT_EQ(add(""), -1);  // the logger on the entry form, the table open
  another_program_adds_translations(150);  // enough to split the index's root page
  keys("kh7\rkh6\r");
  runs_out_of_keys([] { TRANSLATEAPREFIX(1, 1); });
  EXPECT_EQ(logdb::USEDRECS(logdb::TRANSDATF), 151);
  logdb::CLEANUPDATABASE();
  expect_check_passes();
  logdb::OPENDATABASE();
  for (const char* received : {"XA0", "XA77", "XA149", "KH7"}) {
    bool found = false;
    lookup::CHECKTRANSLATOR(received, found);
    EXPECT_TRUE(found) << received;
  }
}

// The country the logger resolves a call to, through the form's own steps (the call field's
// candidate, then the prefix field), "" when it finds none.
std::string resolved_country(const std::string& call) {
  lookup::STR5 candidate;
  lookup::GETPREFIX(lookup::STR13(call), candidate);
  const lookup::PrefixView found = prefix_station(candidate.view());
  return found.found ? found.country : "";
}

TEST_F(EntryTest, LooksUpBesideAnotherProgramChangingTheReferenceFiles) {
  EXPECT_EQ(add(""), -1);  // the logger on the entry form, the reference files open
  ASSERT_EQ(resolved_country("DL1ABC"), "Fed. Rep. of Germany");
  constexpr int kPrefixes = 300;  // pages split and added many times over
  const pid_t writer = another_program_adds_prefixes(kPrefixes);
  ASSERT_GT(writer, 0);
  int lookups = 0, status = 0;
  for (bool done = false; !done; ++lookups) {
    done = ::waitpid(writer, &status, WNOHANG) == writer;
    // Each answer is right, or none for now (not written yet, or met half written).
    const int k = lookups % kPrefixes;
    for (const std::string& call : {new_prefix(k) + "AB", translated_call(k)}) {
      const std::string country = resolved_country(call);
      if (!country.empty()) {
        EXPECT_EQ(country, new_country(k)) << call;
      }
    }
    const std::string old = resolved_country("DL1ABC");
    if (!old.empty()) {
      EXPECT_EQ(old, "Fed. Rep. of Germany");
    }
    lookup::needed_on_band(new_prefix(k) + "AB", "14");
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program ended with " << status;
  ::usleep(2000);  // past the millisecond in which reads share one look at the files
  // Its work done, everything it stored is found, the old records beside it.
  for (int k = 0; k < kPrefixes; ++k) {
    EXPECT_EQ(resolved_country(new_prefix(k) + "AB"), new_country(k)) << k;
    EXPECT_EQ(resolved_country(translated_call(k)), new_country(k)) << k;
  }
  EXPECT_TRUE(lookup::needed_on_band("Q007AB", "14"));
  EXPECT_EQ(resolved_country("DL1ABC"), "Fed. Rep. of Germany");
  EXPECT_EQ(lookup::read_user_station().call, kUserCall);
  RecordProperty("lookups beside the writer", lookups);
}

TEST_F(EntryTest, CtrlTIsRefusedWhileAnotherProgramWritesTheTable) {
  logdb::SetLock editor;  // as the translation editor holds it for its whole run
  ASSERT_EQ(logdb::lock_for_writing(editor, logdb::kReferenceSetName, "The prefix database").outcome,
            logdb::LockOutcome::kTaken);
  ASSERT_TRUE(logdb::mark_open(editor));
  EXPECT_EQ(add("\x14"), -1);  // the keys run out at the message, before anything is typed
  const std::string line = screen(1, 25, 80);
  EXPECT_EQ(line.find(" Error: Nothing written: prefix database in use by logger_screen_test (process "), 0u)
      << line;
  EXPECT_EQ(logdb::USEDRECS(logdb::TRANSDATF), 0);
  logdb::release(editor);
  keys("kh7\rkh6\r");  // the window again: free now
  runs_out_of_keys([] { TRANSLATEAPREFIX(1, 1); });
  EXPECT_EQ(logdb::USEDRECS(logdb::TRANSDATF), 1);
}

TEST_F(EntryTest, TheNeedStatusIsPaddedButNeverCut) {
  add(qso("DL1ABC", "14", "c", "01Jan88", "1200") + "DL2XX\r21\rs\r");
  EXPECT_EQ(form(61, 1, 11), "Band & Mode");
}

TEST_F(EntryTest, CtrlTWithoutTheTranslationTableSaysSo) {
  write_config();
  make_reference_files();
  std::filesystem::remove(dir / "PFXTrans.DAT");
  std::filesystem::remove(dir / "PFXTrans.IXC");
  run_logger("NA" "\x14" "3da0xx\rzs\r");
  EXPECT_EQ(screen(1, 25, 54), " Error: At least one PFXTrans.xxx file failed to open ");
}

TEST_F(EntryTest, CtrlCEndsTheProgramAndClosesTheFiles) {
  write_config();
  make_reference_files();
  EXPECT_EXIT(
      {
        keys("NA" "DL1ABC\r\xbc" "G3\x03");
        tarvin_main();
      },
      ::testing::ExitedWithCode(0), "");
  logdb::RADIDEZIFILENAME = "TESTLOG";
  reopen_log();
  EXPECT_EQ(qsos().size(), 1u);
  expect_every_key_in_place();
}

class MainLoopTest : public EntryTest {};

TEST_F(MainLoopTest, SearchesOnAnEmptyLogAndEntriesNotBuiltYet) {
  struct Case {
    const char* keys;
    std::string bottom_row;
  } cases[] = {
      {"C", " Error: Database empty "},
      {"D", " Error: Database empty "},
      {"L", " Error: Database empty "},
      {"U", " Error: Not available yet "},
      {"\xcd\xcd\r", " Error: Database empty "},  // Right, Right, Enter: Date/Find
      {"Cx", std::string(30, ' ')},                // any key clears the line
      {"\x1b", std::string(30, ' ')},             // Esc does nothing in the menu
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    LoggerTest::TearDown();
    LoggerTest::SetUp();
    write_config();
    make_reference_files();
    EXPECT_EQ(run_logger(std::string("N") + c.keys), -1);
    EXPECT_EQ(screen(1, 25, static_cast<int>(c.bottom_row.size())), c.bottom_row);
  }
  // After the message the menu starts on Add again.
  EXPECT_EQ(toolkit::attr_at(6, 23), toolkit::attr(15, 2));
}

TEST_F(MainLoopTest, FindOnALogWithQsosCallsItsModule) {
  write_config();
  make_reference_files();
  int calls = 0;
  bool by_call = false;
  menu_actions.find = [&] {
    ++calls;
    by_call = CALLSIGNSEQUENCE;
  };
  run_logger("N" "A" "G3A\r\xbc\x1b" "C");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(by_call);
  platform::push_keys("D");
  runs_out_of_keys([] { main_loop(); });
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(by_call);
  platform::push_keys("L");
  runs_out_of_keys([] { main_loop(); });
  EXPECT_EQ(screen(1, 25, 26), " Error: Not available yet ");
}

TEST_F(MainLoopTest, QuitShowsTheBackupReminderAndClosesTheFiles) {
  write_config();
  make_reference_files();
  EXPECT_EQ(run_logger("N" "q"), 0);
  EXPECT_EQ(screen(12, 11, 36), " \"Always, Always Backup your files: ");
  EXPECT_EQ(screen(12, 12, 20), "          TESTLOG.*\"");
  EXPECT_FALSE(logdb::is_open(logdb::DATF));
  for (const char* ext : {".DAT", ".NOT", ".IXC", ".IXN", ".IXQ", ".IXW", ".ixt"})
    EXPECT_TRUE(std::filesystem::exists(dir / (std::string("TESTLOG") + ext))) << ext;
}

}  // namespace
}  // namespace logger::testing
