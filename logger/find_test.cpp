// Call/Find and Date/Find typed on the headless console: the search, paging both ways with
// wrap-around, Update, Rcvd/QSL and Delete, and after each the whole of every index compared
// with what the records call for.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "logdb/filecheck.h"
#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logdb/taccess.h"
#include "logger/find.h"
#include "logger/logger_fixture.h"
#include "logger/logrecs.h"
#include "logger/tarvin.h"
#include "toolkit/screen_probe.h"

namespace logger::testing {
namespace {

using logdb::QSOREC;

QSOREC qso(const char* call, const char* band, const char* mode, const char* date, const char* time,
           const char* sent = "N", const char* rcvd = "N") {
  QSOREC q;
  q.CALL = call;
  const std::string c = call;
  q.PREFIX = c.rfind("DL", 0) == 0 ? "DL" : c.rfind("JA", 0) == 0 ? "JA" : c.rfind("G", 0) == 0 ? "G" : "UNK";
  q.BAND = band;
  q.MODE = mode;
  q.QSODATE = date;
  q.QSOTIME = time;
  q.RSTSENT = "599";
  q.RSTRCVD = "579";
  q.QSLSENT = sent;
  q.QSLRCVD = rcvd;
  return q;
}

using Entries = std::multiset<std::pair<std::string, int32_t>>;

Entries entries_of(logdb::INDEXFILE& index) {
  Entries out;
  logdb::CLEARKEY(index);
  logdb::TAKEYSTR key;
  int32_t r = 0;
  for (logdb::NEXTKEY(index, r, key); logdb::OK; logdb::NEXTKEY(index, r, key)) out.emplace(key.str(), r);
  return out;
}

std::string cut(const std::string& key) { return key.substr(0, logdb::kLogKeyLength); }

using Notes = std::vector<std::tuple<std::string, std::string, std::string>>;  // call, time, text

class FindTest : public LoggerTest {
 protected:
  void SetUp() override {
    LoggerTest::SetUp();
    prepare();
  }

  // A log of these QSOs in this record order, with their notes. A QSO whose label was printed
  // and whose card has not come (QSLSENT "P", QSLRCVD "N") is on the outstanding list, as the
  // label printing leaves it.
  void make_log(const std::vector<QSOREC>& log, const Notes& notes = {}) {
    logdb::RADIDEZIFILENAME = "TESTLOG";
    logdb::OPENDATABASE();
    for (const QSOREC& q : log) {
      const int32_t r = logdb::add_qso(q).record;
      if (logdb::derived_qsl_entry(q) == logdb::QslEntry::kCardOutstanding) {
        logdb::CODESTR key = logdb::card_outstanding_key(q);
        logdb::ADDKEY(logdb::QSLPRINTINDEXFILE, r, key);
      }
    }
    for (const auto& [call, time, text] : notes) {
      QSOREC q;
      q.CALL = call;
      q.QSOTIME = time;
      logdb::NOTESREC n;
      n.NOTES = text;
      logdb::store_note(n, q);
    }
    if (damage) damage();
    logdb::CLEANUPDATABASE();
    logdb::reset_globvar();
  }
  // Runs on the log just built, before the logger starts.
  std::function<void()> damage;

  // A fresh station with this log, then the logger up to the main menu and `k` typed: "C" is
  // Call/Find, "D" Date/Find. The run stops where the keys run out, the files still open.
  void session(const std::vector<QSOREC>& log, const std::string& k, const Notes& notes = {}) {
    if (used_) {
      LoggerTest::TearDown();
      LoggerTest::SetUp();
      prepare();
    }
    used_ = true;
    make_log(log, notes);
    menu_actions.find = FIND;
    EXPECT_EQ(run_logger("N" + k), -1);
  }

  // The QSO in the form as call, band and time; or the error row while it shows a message.
  std::string shown() {
    const std::string error = trimmed(screen(1, 25, 79));
    if (!error.empty()) return error;
    return trimmed(form(7, 7, 12)) + " " + trimmed(form(28, 7, 3)) + " " + form(25, 8, 4);
  }
  std::string note_shown() { return trimmed(form(47, 9, 25)); }
  static std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, s.find_first_not_of(' '));
    return s;
  }

  // Closes the files as the program does, checks them and opens them again for reading. The
  // call-sign, date-time and worked-prefix indexes must hold exactly one entry for every live
  // QSO and nothing else, the QSL index exactly `qsl` (record and key), and every note exactly
  // one notes entry.
  void expect_consistent(const std::vector<std::pair<int32_t, std::string>>& qsl) {
    logdb::CLEANUPDATABASE();
    expect_tool_check();
    reopen_log();
    Entries call, date_time, worked, want_qsl;
    logdb::for_each_live_qso([&](int32_t r, const QSOREC& q) {
      call.emplace(cut(logdb::call_sign_key(q).str()), r);
      date_time.emplace(logdb::date_time_key(q).str(), r);
      worked.emplace(logdb::worked_prefix_key(q).str(), r);
    });
    for (const auto& [r, key] : qsl) want_qsl.emplace(cut(key), r);
    EXPECT_EQ(entries_of(logdb::CALLINDEXFILE), call);
    EXPECT_EQ(entries_of(logdb::DATETIMEINDEXFILE), date_time);
    EXPECT_EQ(entries_of(logdb::WORKPREFIXINDEXFILE), worked);
    EXPECT_EQ(entries_of(logdb::QSLPRINTINDEXFILE), want_qsl);
    const Entries notes = entries_of(logdb::NOTEINDEXFILE);
    EXPECT_EQ(static_cast<int32_t>(notes.size()), logdb::USEDRECS(logdb::DATFNOTES));
    std::set<int32_t> note_records;
    for (const auto& e : notes) note_records.insert(e.second);
    EXPECT_EQ(note_records.size(), notes.size());
  }

  // The notes index as call-and-time keys with their texts.
  std::multiset<std::pair<std::string, std::string>> note_keys() {
    std::multiset<std::pair<std::string, std::string>> out;
    for (const auto& [key, r] : entries_of(logdb::NOTEINDEXFILE)) {
      logdb::NOTESREC n;
      logdb::GETREC(logdb::DATFNOTES, r, n);
      out.emplace(key, n.NOTES.str());
    }
    return out;
  }

  // The maintenance check on the closed files: structure, and every index in step.
  void expect_tool_check() {
    std::string report;
    for (const logdb::Problem& p : logdb::check_log_set("TESTLOG")) report += logdb::describe(p) + "\n";
    EXPECT_EQ(report, "");
  }

 private:
  void prepare() {
    reset_find();
    write_config();
    make_reference_files();
  }
  bool used_ = false;
};

std::string send(const QSOREC& q) { return logdb::card_to_print_key(q).str(); }
std::string outstanding(const QSOREC& q) { return logdb::card_outstanding_key(q).str(); }

// Records 1 to 4. Call order: DL1AA 14 (4), DL1AA 21 (3), G3XX (2), JA1ZZ (1); date order the
// other way round: JA1ZZ, G3XX, DL1AA 21, DL1AA 14.
const std::vector<QSOREC> kLog = {
    qso("JA1ZZ", "14", "CW", "880101", "1200"),
    qso("G3XX", "7", "SSB", "880102", "0900"),
    qso("DL1AA", "21", "CW", "880102", "1500"),
    qso("DL1AA", "14", "CW", "880103", "0800"),
};

struct Step {
  const char* keys;
  const char* shown;
};

TEST_F(FindTest, CallSearchShowsTheNearestCall) {
  const Step steps[] = {
      {"CDL1AA\r", "DL1AA 14 0800"},  // the call's first entry: bands in text order
      {"CDL\r", "DL1AA 14 0800"},
      {"CF5AB\r", "G3XX 7 0900"},     // not in the log: the next call in order
      {"CZZ9ZZ\r", "JA1ZZ 14 1200"},  // after every call: the last one
      {"C\r", "DL1AA 14 0800"},       // nothing typed: the first
      {"Cg3xx\xbc", "G3XX 7 0900"},   // folded to upper case; F2 ends the call too
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.keys);
    session(kLog, s.keys);
    EXPECT_EQ(shown(), s.shown);
    EXPECT_EQ(screen(3, 23, 6), "Update");  // the find menu waits, Update highlighted
    EXPECT_EQ(toolkit::attr_at(3, 23), toolkit::attr(15, 2));
  }
  expect_consistent({});
}

TEST_F(FindTest, CallSearchFindsTheCallTypedBeforeALongerOne) {
  // W1AWX and W1AW/P sort before W1AW's own keys ("X" and "/" before the separator).
  const std::vector<QSOREC> log = {
      qso("W1AWX", "14", "CW", "880101", "1200"),
      qso("W1AW/P", "7", "CW", "880101", "1300"),
      qso("W1AW", "21", "SSB", "880102", "0900"),
  };
  const Step steps[] = {
      {"CW1AW\r", "W1AW 21 0900"},
      {"C  w1aw \r", "W1AW 21 0900"},  // blanks around the call are dropped
      {"CW1AW/P\r", "W1AW/P 7 1300"},
      {"CW1A\r", "W1AW/P 7 1300"},     // a call the log does not hold: the nearest after it
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.keys);
    session(log, st.keys);
    EXPECT_EQ(shown(), st.shown);
  }
}

TEST_F(FindTest, TheUpdateFormShowsTheCountryOfItsOwnQso) {
  // An entry looks up England first; the update of DL1AA then shows DL's country, not England.
  session(kLog, "AG3A\r\x1b" "CDL1AA\r" "U\xc8");  // Up from the band: waiting in the notes
  EXPECT_EQ(trimmed(form(20, 1, 25)), "Fed. Rep. of Germany");
}

TEST_F(FindTest, EscAtTheSearchShowsNothing) {
  // Also with an emptied or a refused date or time in the field.
  for (const char* k : {"CDL\x1b", "D\x1b", "D\r\x1b", "D\x19\x1b", "D32Jan89\r\x1b",
                        "D\r2400\r\x1b"}) {
    SCOPED_TRACE(k);
    session(kLog, k);
    EXPECT_EQ(screen(7, 23, 3), "Add");  // back in the main menu
    EXPECT_EQ(trimmed(form(7, 7, 12)), "");
  }
}

TEST_F(FindTest, DateSearchByDateAloneOrDateAndTime) {
  const Step steps[] = {
      {"D02Jan88\t", "G3XX 7 0900"},          // Tab: the date alone, the day's first QSO
      {"D02Jan88\r1300\r", "DL1AA 21 1500"},  // Enter: then the time
      {"D02Jan88\r0900\r", "G3XX 7 0900"},
      {"D31Dec87\t", "JA1ZZ 14 1200"},        // before the first day
      {"D01Jan89\r\r", "DL1AA 14 0800"},      // after every QSO: the last one
      {"D32Jan88\r02jan88\t", "G3XX 7 0900"}, // a refused date is edited again
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.keys);
    session(kLog, s.keys);
    EXPECT_EQ(shown(), s.shown);
  }
  // Proposed: today's date and the clock's time, not corrected to UTC.
  write_config("-05:00");
  session(kLog, "D\r");
  EXPECT_EQ(form(8, 8, 7), "05Mar89");
  EXPECT_EQ(form(25, 8, 4), "1430");
  expect_consistent({});
}

TEST_F(FindTest, PagingWrapsAtBothEndsInBothOrders) {
  const Step steps[] = {
      {"CJA\rN", "Error: Last Call in the database, wrap to beginning"},
      {"CJA\rN ", "DL1AA 14 0800"},
      {"CJA\rN N", "DL1AA 21 1500"},
      {"CJA\rN NP", "DL1AA 14 0800"},
      {"CJA\rN NPP", "Error: First code in the database, Wrap to End"},
      {"CJA\rN NPP ", "JA1ZZ 14 1200"},
      {"CJA\rN NPP P", "G3XX 7 0900"},
      {"D01Jan88\tP", "Error: First name in the database, Wrap to end"},
      {"D01Jan88\tP ", "DL1AA 14 0800"},
      {"D01Jan88\tP P", "DL1AA 21 1500"},
      {"D01Jan88\tP PNN", "Error: Last QSO in the database, wrap to beginning"},
      {"D01Jan88\tP PNN ", "JA1ZZ 14 1200"},
      {"D01Jan88\tP PNN N", "G3XX 7 0900"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.keys);
    session(kLog, s.keys);
    EXPECT_EQ(shown(), s.shown);
    if (std::string(s.shown).rfind("Error:", 0) == 0) {
      EXPECT_EQ(toolkit::attr_at(2, 25), toolkit::attr(15, 4));  // white on red, waiting
    }
  }
}

TEST_F(FindTest, EnterRepeatsTheLastAction) {
  const Step steps[] = {
      {"CDL\rN", "DL1AA 21 1500"},
      {"CDL\rN\r", "G3XX 7 0900"},
      {"CDL\rN\r\r", "JA1ZZ 14 1200"},
      {"CDL\rN\r\r\r", "Error: Last Call in the database, wrap to beginning"},
      {"CDL\rN\r\r\r \r", "DL1AA 21 1500"},
      {"CDL\r\xcd\xcd\xcd\r", "DL1AA 21 1500"},  // Right three times from Update is Next
      {"CDL\r\xcd\xcd\xcd\r\r", "G3XX 7 0900"},
      {"CDL\r\xcb\xcb\r", "Error: First code in the database, Wrap to End"},  // Left twice: Previous
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.keys);
    session(kLog, s.keys);
    EXPECT_EQ(shown(), s.shown);
  }
}

// The update form from the find menu: Enter through band, mode, both reports and the date to
// the time field.
constexpr char kToTime[] = "U\r\r\r\r\r";

TEST_F(FindTest, UpdateWithEscWritesNothingAndRepaints) {
  const Notes notes = {{"G3XX", "0900", "VIA BURO"}};
  session(kLog, std::string("CG3XX\r") + kToTime + "1000\r" "P\r" "Y\r\x1b", notes);
  EXPECT_EQ(shown(), "G3XX 7 0900");
  EXPECT_EQ(form(42, 8, 1), "N");
  EXPECT_EQ(note_shown(), "VIA BURO");
  EXPECT_EQ(screen(3, 23, 6), "Update");
  const QSOREC stored = read_qso(2);
  EXPECT_EQ(stored.QSOTIME, "0900");
  EXPECT_EQ(stored.QSLSENT, "N");
  EXPECT_EQ(stored.RSTRCVD, "579");
  expect_consistent({});
  EXPECT_EQ(note_keys(), (std::multiset<std::pair<std::string, std::string>>{{"G3XX0900", "VIA BURO"}}));
}

TEST_F(FindTest, UpdateMovingTheTimeMovesTheDateTimeKeyAndTheNote) {
  const Notes notes = {{"G3XX", "0900", "VIA BURO"}, {"JA1ZZ", "1200", "OTHER"}};
  struct Case {
    std::string keys;
    const char* note;
  } cases[] = {
      {std::string(kToTime) + "1000\xbc", "VIA BURO"},                   // F2 before the notes
      {std::string(kToTime) + "1000\r\r\r\r", "VIA BURO"},                // through the notes
      {std::string(kToTime) + "1000\r\r\rTNX QSO\r", "TNX QSO"},          // a new text
      {std::string("U\r\r\r\r02Feb88\r1000\xbc"), "VIA BURO"},            // date and time
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    session(kLog, "CG3XX\r" + c.keys, notes);
    EXPECT_EQ(shown(), "G3XX 7 1000");
    EXPECT_EQ(note_shown(), c.note);  // the QSO read back shows its note under the new time
    expect_consistent({});
    EXPECT_EQ(read_qso(2).QSOTIME, "1000");
    EXPECT_EQ(note_keys(), (std::multiset<std::pair<std::string, std::string>>{
                           {"G3XX1000", c.note}, {"JA1ZZ1200", "OTHER"}}));
    EXPECT_EQ(logdb::USEDRECS(logdb::DATFNOTES), 2);
  }
  EXPECT_EQ(read_qso(2).QSODATE, "880202");
}

TEST_F(FindTest, UpdateOfBandModeAndQslMovesEveryKey) {
  // G3XX: 7 SSB becomes 14 CW, its card to be sent and its card received.
  session(kLog, "CG3XX\rU14\rc\r\r\r\r\rY\rY\xbc");
  EXPECT_EQ(shown(), "G3XX 14 0900");
  QSOREC now = read_qso(2);
  EXPECT_EQ(now.MODE, "CW");
  expect_consistent({{2, send(now)}});
  EXPECT_EQ(logdb::worked_prefix_key(now), "G\\14\\CW\\C");
}

TEST_F(FindTest, RcvdQslPutsTheQsoOnAndOffThePrintList) {
  std::vector<QSOREC> log = kLog;
  log[1] = qso("G3XX", "7", "SSB", "880102", "0900", "N", "N");
  log[0] = qso("JA1ZZ", "14", "CW", "880101", "1200", "Y", "N");
  log[2] = qso("DL1AA", "21", "CW", "880102", "1500", "P", "N");  // on the outstanding list
  struct Case {
    const char* keys;
    int32_t record;
    const char* rcvd;
    bool card_to_print, card_outstanding;
  } cases[] = {
      {"CG3XX\rRY", 2, "Y", true, false},    // a card came, none sent yet: print one
      {"CG3XX\rRxqY", 2, "Y", true, false},  // other keys are not taken
      {"CG3XX\rRYRN", 2, "N", false, false}, // and off again
      {"CG3XX\rRYRD", 2, "D", false, false},
      {"CJA\rRY", 1, "Y", true, false},      // a card to be sent stays on the list
      {"CJA\rRN", 1, "N", true, false},
      {"CDL\rNRY", 3, "Y", false, false},    // the outstanding card came in
      {"CDL\rNRD", 3, "D", false, false},
      {"CDL\rNRN", 3, "N", false, true},     // still outstanding
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    session(log, c.keys);
    EXPECT_EQ(form(62, 8, 1), c.rcvd);
    EXPECT_EQ(screen(3, 23, 6), "Update");
    std::vector<std::pair<int32_t, std::string>> qsl;
    for (int32_t r = 1; r <= 4; ++r) {
      const QSOREC q = read_qso(r);
      if (r != c.record && q.QSLSENT == "Y") qsl.emplace_back(r, send(q));
      if (r != c.record && q.QSLSENT == "P") qsl.emplace_back(r, outstanding(q));
    }
    const QSOREC q = read_qso(c.record);
    EXPECT_EQ(q.QSLRCVD, c.rcvd);
    if (c.card_to_print) qsl.emplace_back(c.record, send(q));
    if (c.card_outstanding) qsl.emplace_back(c.record, outstanding(q));
    expect_consistent(qsl);
    EXPECT_EQ(logdb::worked_prefix_key(read_qso(c.record)).str().back(), c.rcvd == std::string("Y") ? 'C' : 'X');
  }
}

TEST_F(FindTest, RcvdQslTakesOnlyYNOrDAndEscLeavesTheCardAsItWas) {
  std::vector<QSOREC> log = kLog;
  log[1] = qso("G3XX", "7", "SSB", "880102", "0900", "N", "N");
  std::string every_extended_key;
  for (int code = 128; code <= 255; ++code) every_extended_key += static_cast<char>(code);
  struct Case {
    std::string keys;
    const char* rcvd;
  } cases[] = {
      {"CG3XX\rR" + every_extended_key + "\tY", "Y"},  // nothing but the Y is taken
      {"CG3XX\rR\r", "N"},                              // Enter keeps the value shown
      {"CG3XX\rRY" "R\x1b", "Y"},                       // Esc: as it was, nothing written
      {"CG3XX\rR\xbc\xd0\x1b", "N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.substr(0, 12));
    session(log, c.keys);
    EXPECT_EQ(form(62, 8, 1), c.rcvd);
    EXPECT_EQ(screen(3, 23, 6), "Update");  // back in the find menu
    EXPECT_EQ(read_qso(2).QSLRCVD, c.rcvd);
    if (c.rcvd == std::string("Y")) {
      expect_consistent({{2, send(read_qso(2))}});  // a card came: one to send goes on the list
    } else {
      expect_consistent({});
    }
  }
  session(log, "CG3XX\rR\xbc\xd0\t");  // still waiting: the cell shows the value, no glyph
  EXPECT_EQ(form(62, 8, 1), "N");
}

TEST_F(FindTest, AnEditKeepsAnOutstandingCardOnTheList) {
  std::vector<QSOREC> log = kLog;
  log[2] = qso("DL1AA", "21", "CW", "880102", "1500", "P", "N");
  session(log, "CDL\rNU28\xbc");  // the band changes, the card is still outstanding
  const QSOREC now = read_qso(3);
  EXPECT_EQ(now.BAND, "28");
  expect_consistent({{3, outstanding(now)}});
}

TEST_F(FindTest, DeleteTakesEveryKeyAndTheRecord) {
  std::vector<QSOREC> log = kLog;
  log[2] = qso("DL1AA", "21", "CW", "880102", "1500", "P", "N");  // on the outstanding list
  log[1] = qso("G3XX", "7", "SSB", "880102", "0900", "Y", "N");   // a card to print
  const Notes notes = {{"DL1AA", "1500", "NOTE STAYS"}};
  session(log, "CDL\rND", notes);
  EXPECT_EQ(screen(61, 2, 10), "QSOs     3");
  EXPECT_EQ(shown(), "G3XX 7 0900");  // what stood after it
  expect_consistent({{2, send(read_qso(2))}});
  EXPECT_EQ(logdb::USEDRECS(logdb::DATF), 3);
  EXPECT_EQ(note_keys().size(), 1u);  // the note is left in the notes file
  session(log, "CG3XX\rD");
  expect_consistent({{3, outstanding(read_qso(3))}});
}

TEST_F(FindTest, DeleteOfACallWithABlankTakesTheKeysItWasStoredUnder) {
  // The entry form takes blanks in a call; its keys are built from the whole call.
  std::vector<QSOREC> log = kLog;
  log.push_back(qso("DL1AA X", "14", "CW", "880104", "0700", "Y", "N"));
  session(log, "CDL1AA X\rD");
  EXPECT_EQ(screen(61, 2, 10), "QSOs     4");
  expect_consistent({});
  EXPECT_EQ(logdb::USEDRECS(logdb::DATF), 4);
}

TEST_F(FindTest, DeleteGoesOnWhenAKeyIsMissing) {
  struct Case {
    const char* keys;
    int32_t damaged;
    bool worked_key;  // the worked-prefix key is missing, else the call-sign key
  } cases[] = {
      {"CDL\rND", 3, true},
      {"D02Jan88\tD", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    damage = [&c] {
      int32_t r = c.damaged;
      const QSOREC q = read_qso(r);
      if (c.worked_key) {
        logdb::CODESTR key = logdb::worked_prefix_key(q);
        logdb::DELETEKEY(logdb::WORKPREFIXINDEXFILE, r, key);
      } else {
        logdb::TARVINCALLBANDMODE key = logdb::call_sign_key(q);
        logdb::DELETEKEY(logdb::CALLINDEXFILE, r, key);
      }
      ASSERT_TRUE(logdb::OK);
    };
    session(kLog, c.keys);
    EXPECT_EQ(screen(61, 2, 10), "QSOs     3");
    expect_consistent({});
    EXPECT_EQ(logdb::USEDRECS(logdb::DATF), 3);
  }
}

TEST_F(FindTest, DeletingTheLastQsoEmptiesTheLog) {
  const std::vector<QSOREC> one = {qso("DL1AA", "14", "CW", "880103", "0800", "P", "N")};
  session(one, "CDL\rD");
  EXPECT_EQ(shown(), "Error: The database is now empty");
  EXPECT_EQ(screen(61, 2, 10), "QSOs     0");
  session(one, "CDL\rD ");
  EXPECT_EQ(screen(7, 23, 3), "Add");  // the dialogue has ended
  EXPECT_EQ(trimmed(form(7, 7, 12)), "");
  expect_consistent({});
  EXPECT_EQ(logdb::USEDRECS(logdb::DATF), 0);
}

TEST_F(FindTest, NextAndPreviousGoOnFromTheQsoJustChanged) {
  const Step steps[] = {
      // Call order. The update runs the worked-before lookup on the call-sign index.
      {"CDL\rNU\r\r\xbcN", "G3XX 7 0900"},
      {"CDL\rNU\r\r\xbcP", "DL1AA 14 0800"},
      {"CDL\rNU10\xbcN", "DL1AA 14 0800"},  // now DL1AA 10, the first of the log
      {"CDL\rNU10\xbcP", "Error: First code in the database, Wrap to End"},
      {"CDL\rNU\x1bN", "G3XX 7 0900"},
      {"CDL\rNRYN", "G3XX 7 0900"},
      {"CDL\rNRYP", "DL1AA 14 0800"},
      {"CDL\rND", "G3XX 7 0900"},
      {"CDL\rNDP", "DL1AA 14 0800"},
      {"CDL\rNDN", "JA1ZZ 14 1200"},
      {"CJA\rD", "DL1AA 14 0800"},  // the last of the order deleted: the first is shown
      // Date order: JA1ZZ, G3XX, DL1AA 21, DL1AA 14.
      {"D02Jan88\tU\r\r\r\r\r1600\xbcN", "DL1AA 14 0800"},  // G3XX now after DL1AA 21
      {"D02Jan88\tU\r\r\r\r\r1600\xbcP", "DL1AA 21 1500"},
      {"D02Jan88\tU\r\r\r\r\r1600\xbcPP", "JA1ZZ 14 1200"},
      {"D02Jan88\tU\x1bN", "DL1AA 21 1500"},
      {"D02Jan88\tRYN", "DL1AA 21 1500"},
      {"D02Jan88\tRYP", "JA1ZZ 14 1200"},
      {"D02Jan88\tD", "DL1AA 21 1500"},
      {"D02Jan88\tDP", "JA1ZZ 14 1200"},
      {"D02Jan88\tDN", "DL1AA 14 0800"},
      {"D03Jan88\tD", "JA1ZZ 14 1200"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.keys);
    session(kLog, s.keys);
    EXPECT_EQ(shown(), s.shown);
    // A card received on a QSO without a card sent puts it on the print list.
    std::vector<std::pair<int32_t, std::string>> qsl;
    logdb::for_each_live_qso([&](int32_t r, const QSOREC& q) {
      if (q.QSLRCVD == "Y") qsl.emplace_back(r, send(q));
    });
    expect_consistent(qsl);
  }
}

}  // namespace
}  // namespace logger::testing
