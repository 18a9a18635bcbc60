// ATLASED typed on the headless console: the form and how each key ends it, the count line,
// Add with a prefix already held, Find at both ends, paging with wrap-around, Update, the
// rename with its trace, Delete, the listing, and the files it finds missing. Every test that
// writes ends with the maintenance check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "editors/atlased.h"
#include "editors/editor_fixture.h"
#include "editors/record_editor.h"
#include "editors/record_listing.h"
#include "logdb/recfile.h"
#include "logdb/setlock.h"
#include "platform/system.h"
#include "toolkit/screen_probe.h"

namespace editors::testing {
namespace {

std::vector<PrefixRow> three_prefixes() {
  return {{"DL", "DL", "Fed. Rep. of Germany", "51.0", "-10.0"},
          {"G", "G", "England", "52.0", "1.0"},
          {"JA", "JA", "Japan", "36.0", "-138.0"}};
}

class AtlasedTest : public EditorTest {
 public:
 protected:
  int run_atlased(const std::string& keys) { return run(prefix_kind(), keys); }
  std::vector<std::string> prefix_keys() { return index_entries("PFXlog.IXC", 5, false); }
};

TEST_F(AtlasedTest, ScreenWindowsFormAndMenu) {
  make_prefixes(three_prefixes());
  run_atlased("");
  EXPECT_NE(screen(1, 1, 80).find("Prefix Database"), std::string::npos);
  EXPECT_NE(screen(10, 3, 62).find("Prefix Record"), std::string::npos);
  EXPECT_EQ(form(11, 1, 9), "Prefix:  ");
  EXPECT_EQ(form(10, 2, 10), "Country:  ");
  EXPECT_EQ(form(8, 4, 12), "Longitude:  ");
  EXPECT_EQ(toolkit::attr_at(11 + 19, 4), toolkit::attr(0, 15));  // the white box, X - 1 .. X + 5
  EXPECT_EQ(toolkit::attr_at(11 + 26, 4), toolkit::attr(15, 1));
  EXPECT_EQ(screen(57, 2, 15), "     3 records ");
  EXPECT_EQ(screen(12, 23, 4), " Add");
  EXPECT_EQ(toolkit::attr_at(12, 23), toolkit::attr(15, 2));
  EXPECT_EQ(screen(1, 24, 34), " Add a new record to the database ");
  EXPECT_EQ(toolkit::attr_at(1, 24), toolkit::attr(15, 1));
}

TEST_F(AtlasedTest, CountLineSingularOnlyForOne) {
  struct Case {
    int records;
    const char* text;
  };
  for (const Case& c : {Case{0, "     0 records "}, Case{1, "     1 record  "}, Case{2, "     2 records "}}) {
    std::vector<PrefixRow> rows = three_prefixes();
    rows.resize(static_cast<std::size_t>(c.records));
    make_prefixes(rows);
    logdb::INITTACCESS();
    run_atlased("");
    EXPECT_EQ(screen(57, 2, 15), c.text) << c.records;
    EXPECT_EQ(toolkit::attr_at(57, 2), toolkit::attr(15, 2));
  }
}

TEST_F(AtlasedTest, AddFoldsThePrefixOnlyAndEachKeyEndsTheFormAsItShould) {
  make_prefixes({});
  // Enter through the last field stores; F2 in the Country field stores; Tab in Longitude wraps
  // to the Prefix field without storing (the prefix typed then replaces it); Esc leaves Add and
  // drops what the form holds.
  run_atlased(std::string("A") + "ab1\rSome Land\r12.5\r-7.25\r" + "k2\rUsa" + kF2 + "zz9\r\r\r\t" +
              "w9\r" + kF2 + "xx1" + kEsc + "Q");
  const auto stored = prefixes();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].ACTUALPREFIX, "AB1");
  EXPECT_EQ(stored[0].PREFIXCODE, "AB1");
  EXPECT_EQ(stored[0].COUNTRY, "Some Land");
  EXPECT_EQ(stored[0].LATITUDE, "12.5");
  EXPECT_EQ(stored[0].LONGITUDE, "-7.25");
  EXPECT_EQ(stored[1].ACTUALPREFIX, "K2");
  EXPECT_EQ(stored[1].COUNTRY, "Usa");
  EXPECT_EQ(stored[1].LATITUDE, "");
  EXPECT_EQ(stored[2].ACTUALPREFIX, "W9");
  EXPECT_EQ(prefix_keys(), (std::vector<std::string>{"AB1=1", "K2=2", "W9=3"}));
  expect_check_passes();
}

TEST_F(AtlasedTest, UpFromThePrefixFieldGoesToLongitude) {
  make_prefixes({});
  run_atlased(std::string("A") + "vk" + kUp + "140.0" + kUp + "-25.0" + kF2 + kEsc + "Q");
  const auto stored = prefixes();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].LONGITUDE, "140.0");
  EXPECT_EQ(stored[0].LATITUDE, "-25.0");
  expect_check_passes();
}

TEST_F(AtlasedTest, AddOfAPrefixHeldIsRefusedBeforeAnythingIsWritten) {
  make_prefixes(three_prefixes());
  const int bells = platform::bell_count();
  // G again: refused, the form stays; the operator makes it GM and stores. Then the empty
  // prefix twice: the second is refused too.
  run_atlased(std::string("A") + "g\rScotland" + kF2 + " " + "gm" + kF2 + kF2 + kF2 + " " + kEsc + "Q");
  EXPECT_GE(platform::bell_count(), bells + 2);
  const auto stored = prefixes();
  ASSERT_EQ(stored.size(), 5u);
  EXPECT_EQ(stored[3].ACTUALPREFIX, "GM");
  EXPECT_EQ(stored[3].COUNTRY, "Scotland");
  EXPECT_EQ(stored[4].ACTUALPREFIX, "");
  EXPECT_EQ(prefix_keys(), (std::vector<std::string>{"=5", "DL=1", "G=2", "GM=4", "JA=3"}));
  expect_check_passes();
}

TEST_F(AtlasedTest, RefusalShowsTheMessageAndKeepsTheForm) {
  make_prefixes(three_prefixes());
  run_atlased(std::string("A") + "dl\rElsewhere" + kF2);
  EXPECT_TRUE(error_shows("Call taken by another record")) << error_line();
  EXPECT_EQ(toolkit::attr_at(1, 25), toolkit::attr(15, 4));
  EXPECT_EQ(form(20, 2, 9), "Elsewhere");
  EXPECT_EQ(prefixes().size(), 3u);
}

TEST_F(AtlasedTest, FindAtBothEndsAndInBetween) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  for (const Case& c : {Case{"", "DL   Fed. Rep. of Germany"}, Case{"h", "JA   Japan"},
                        Case{"zz", "JA   Japan"}, Case{"g", "G    England"}}) {
    make_prefixes(three_prefixes());
    logdb::INITTACCESS();
    run_atlased(std::string("F") + c.typed + "\r");
    EXPECT_EQ(form(20, 1, 5) + form(20, 2, 20).substr(0, 20),
              std::string(c.shown).substr(0, 5) + (std::string(c.shown).substr(5) + std::string(20, ' ')).substr(0, 20))
        << c.typed;
  }
}

TEST_F(AtlasedTest, FindAndListOnAnEmptyDatabase) {
  run_atlased("F");
  EXPECT_TRUE(error_shows("Database empty")) << error_line();
  run_atlased("L");
  EXPECT_TRUE(error_shows("Database empty")) << error_line();
}

TEST_F(AtlasedTest, NextAndPreviousWrapWithTheirMessages) {
  make_prefixes(three_prefixes());
  run_atlased("Fj\rN");
  EXPECT_TRUE(error_shows("Last Code in the database, wrap to beginning")) << error_line();
  run_atlased(std::string("Fj\rN") + " ");  // the message's key: the first prefix follows
  EXPECT_EQ(form(20, 1, 2), "DL");
  run_atlased(std::string("F\rP"));
  EXPECT_TRUE(error_shows("First code in the database, Wrap to End")) << error_line();
  run_atlased(std::string("F\rP") + " ");
  EXPECT_EQ(form(20, 1, 2), "JA");
  run_atlased(std::string("F\rNN"));
  EXPECT_EQ(form(20, 1, 2), "JA");
}

TEST_F(AtlasedTest, UpdateOfTheCountryOnlyDropsOnlyTheOwnTranslation) {
  make_prefixes(three_prefixes());
  make_translations({{"G", "G"}, {"GB", "G"}, {"Y2", "DL"}});
  make_log({{"G3ABC", "G", "14", "CW"}, {"DL1AA", "DL", "7", "SSB"}});
  const auto worked_before = index_entries("TESTLOG.IXW", 19, true);
  run_atlased(std::string("Fg\rU") + "\rGreat Britain" + kF2 + "EQ");
  const auto stored = prefixes();
  EXPECT_EQ(stored[1].COUNTRY, "Great Britain");
  EXPECT_EQ(stored[1].ACTUALPREFIX, "G");
  const auto trans = translations();
  ASSERT_EQ(trans.size(), 2u);
  EXPECT_EQ(trans[0].INPREFIX, "GB");
  EXPECT_EQ(trans[1].INPREFIX, "Y2");
  EXPECT_EQ(index_entries("TESTLOG.IXW", 19, true), worked_before);
  EXPECT_FALSE(screen_shows("fx Now"));
  expect_check_passes();
}

TEST_F(AtlasedTest, ARecordWhosePrefixStaysKeepsItsKey) {
  // The station record is filed under "USER" with an empty prefix field; VE3 is filed under a
  // code that is not its actual prefix, beside a record that is filed under that prefix.
  make_prefixes({{"USER", "", "K1ABC", "42.4", "71.1"},
                 {"VE", "VE", "Canada", "45.0", "75.0"},
                 {"VE3", "VE", "Ontario", "44.0", "79.0"}});
  run_atlased(std::string("Fuser\rU") + "\rK1XYZ" + kF2 + "E" + "Fve3\rU" + "\rOntario Prov" + kF2 + "EQ");
  EXPECT_EQ(prefix_keys(), (std::vector<std::string>{"USER=1", "VE=2", "VE3=3"}));
  const auto stored = prefixes();
  EXPECT_EQ(stored[0].COUNTRY, "K1XYZ");
  EXPECT_EQ(stored[0].PREFIXCODE, "USER");
  EXPECT_EQ(stored[2].COUNTRY, "Ontario Prov");
  EXPECT_EQ(stored[2].PREFIXCODE, "VE3");
  expect_check_passes();
}

TEST_F(AtlasedTest, UpdateToAPrefixHeldIsRefusedAndTheOldPrefixComesBack) {
  make_prefixes(three_prefixes());
  run_atlased(std::string("Fg\rU") + "dl" + kF2);
  EXPECT_TRUE(error_shows("Call taken by another record")) << error_line();
  run_atlased(std::string("Fg\rU") + "dl" + kF2 + " ");
  EXPECT_EQ(form(20, 1, 5), "G    ");
  EXPECT_EQ(prefix_keys(), (std::vector<std::string>{"DL=1", "G=2", "JA=3"}));
}

class AtlasedRenameTest : public AtlasedTest {
 protected:
  void SetUp() override {
    AtlasedTest::SetUp();
    make_prefixes({{"AB1", "AB1", "Abland", "10.0", "20.0"},
                   {"AB12", "AB12", "Abisle", "11.0", "21.0"},
                   {"K", "K", "United States", "40.0", "90.0"}});
    make_translations({{"AB1X", "AB1"}, {"AB1", "K"}, {"KX", "K"}});
    make_log({{"AB1AA", "AB1", "14", "CW", "Y", "N"},
              {"AB1BB", "AB1", "7", "SSB", "N", "Y"},
              {"AB12C", "AB12", "14", "CW"},
              {"K1ZZ", "K", "14", "CW", "Y", "N"}});
  }
  // Find AB1, Update, new prefix, stored with F2; then Enter at "fx Now" and Exit.
  std::string rename_keys(const std::string& to) { return std::string("Fab1\rU") + to + kF2; }
};

TEST_F(AtlasedRenameTest, RenameMovesTranslationsKeysRecordsAndCards) {
  run_atlased(rename_keys("ab2") + "\rEQ");
  const auto stored = prefixes();
  EXPECT_EQ(stored[0].ACTUALPREFIX, "AB2");
  EXPECT_EQ(stored[0].PREFIXCODE, "AB2");
  EXPECT_EQ(prefix_keys(), (std::vector<std::string>{"AB12=2", "AB2=1", "K=3"}));

  std::vector<std::string> trans;
  for (const auto& t : translations()) trans.push_back(t.INPREFIX.str() + ">" + t.OUTPREFIX.str());
  EXPECT_EQ(trans, (std::vector<std::string>{"AB1X>AB2", "AB1>K", "KX>K", "AB1>AB2"}));

  EXPECT_EQ(index_entries("TESTLOG.IXW", 19, true),
            (std::vector<std::string>{"AB12\\14\\CW\\X=3", "AB2\\14\\CW\\X=1", "AB2\\7\\SSB\\C=2",
                                      "K\\14\\CW\\X=4"}));
  const auto log = qsos();
  EXPECT_EQ(log[0].PREFIX, "AB2");
  EXPECT_EQ(log[1].PREFIX, "AB2");
  EXPECT_EQ(log[2].PREFIX, "AB12");
  EXPECT_EQ(index_entries("TESTLOG.IXQ", 19, true),
            (std::vector<std::string>{"SENDAB2AB1AA=1", "SENDKK1ZZ=4"}));
  expect_check_passes();
}

TEST_F(AtlasedRenameTest, TraceLinesThenTheProgramWaitsAtFxNow) {
  run_atlased(rename_keys("ab2"));
  const std::vector<std::string> expected = {
      "fx 769 temp=AB1",
      "fx 773 search key ok  Prefix found=AB1\\14\\CW\\X",
      "FX 782 INTO IF CYCLE",
      "fx 779 Key Deleted=AB1\\14\\CW\\X=",
      "fx 787 temp=AB2\\14\\CW\\X",
      "fx 788 Key Added=AB2\\14\\CW\\X=TRUE",
      "FX 782 INTO IF CYCLE",
      "fx 779 Key Deleted=AB1\\7\\SSB\\C=",
      "fx 787 temp=AB2\\7\\SSB\\C",
      "fx 788 Key Added=AB2\\7\\SSB\\C=TRUE",
      "fx Now"};
  // The record window scrolled: the trace ends on its last rows but one, the cursor on the
  // last, where the operator types.
  std::vector<std::string> rows;
  for (int y = 15 - static_cast<int>(expected.size()) + 1; y <= 15; ++y) {
    std::string text = form(1, y, 58);
    rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  EXPECT_EQ(rows, expected);
  // Everything reached the disk before the pause.
  EXPECT_EQ(qsos()[0].PREFIX, "AB2");
  expect_check_passes();
}

TEST_F(AtlasedRenameTest, XxxAtFxNowListsTheWorkedKeys) {
  run_atlased(rename_keys("ab2") + "XXX\r");  // the list stays until a key is pressed
  EXPECT_EQ(screen(1, 25, 23), "Hit any key to continue");
  EXPECT_TRUE(screen_shows("fx 1152 D=1=temp=AB2\\14\\CW\\X"));
  EXPECT_TRUE(screen_shows("fx 1152 D=4=temp=K\\14\\CW\\X"));
  expect_check_passes();
}

TEST_F(AtlasedRenameTest, WithoutALogTheRenameChangesThePrefixFilesAndSaysSo) {
  std::filesystem::remove(dir / "Tarvin.Cfg");  // the logger's default log LOGBOOK is not there
  run_atlased(rename_keys("ab2") + "\r");
  EXPECT_NE(error_line().find("no log LOGBOOK"), std::string::npos) << error_line();
  EXPECT_EQ(prefixes()[0].ACTUALPREFIX, "AB2");
  EXPECT_EQ(translations().back().INPREFIX, "AB1");
  EXPECT_EQ(qsos()[0].PREFIX, "AB1");  // the configured log was not the one to move
  expect_check_passes();
}

TEST_F(AtlasedRenameTest, WithoutTranslationFilesTheRenameSaysWhatItCouldNotDo) {
  std::filesystem::remove(dir / "PFXTrans.DAT");
  std::filesystem::remove(dir / "PFXTrans.IXC");
  run_atlased(rename_keys("ab2") + "\r");
  EXPECT_NE(error_line().find("no translation table"), std::string::npos) << error_line();
  EXPECT_FALSE(std::filesystem::exists(dir / "PFXTrans.DAT"));
  EXPECT_EQ(qsos()[0].PREFIX, "AB2");
  expect_check_passes();
}

TEST_F(AtlasedRenameTest, ARenameIntoAnEmptyTranslationTableAddsJustTheOne) {
  make_translations({});
  run_atlased(rename_keys("ab2") + "\rEQ");
  const auto trans = translations();
  ASSERT_EQ(trans.size(), 1u);
  EXPECT_EQ(trans[0].INPREFIX, "AB1");
  EXPECT_EQ(trans[0].OUTPREFIX, "AB2");
  expect_check_passes();
}

// The file behind `fd` (a lock file) fills up: every write to it from now on fails as on a full
// disk.
void fill_up(int fd) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) return;
  if (fd >= 0) ::dup2(full, fd);
  ::close(full);
}

// A change of prefix that the prefix database's lock file cannot name is not made: a kill half
// way through would leave it unfinished with nothing to say so.
TEST_F(AtlasedRenameTest, AChangeOfPrefixItsLockFileCannotNameIsNotMade) {
  // Full once the start's marks are written (the log's comes after the prefix database's).
  logdb::internal::set_write_watch([](int fd) {
    if (fd >= 0 && fd == logdb::log_lock().fd) fill_up(reference_lock().fd);
  });
  run_atlased(rename_keys("ab2"));
  logdb::internal::set_write_watch(nullptr);
  EXPECT_TRUE(error_shows("Nothing written: cannot write the lock file (No space left on device)")) << error_line();
  EXPECT_EQ(prefixes()[0].ACTUALPREFIX, "AB1");
  EXPECT_EQ(prefix_keys(), (std::vector<std::string>{"AB1=1", "AB12=2", "K=3"}));
  EXPECT_EQ(qsos()[0].PREFIX, "AB1");
  expect_check_passes();
}

// The log's lock file cannot name the change once the prefix database's part is done: the log
// stays as it is, the operator is told, and the prefix database's lock file goes on naming the
// change, so the next start of atlased moves the log's QSOs.
TEST_F(AtlasedRenameTest, ALogWhoseLockFileCannotNameTheChangeIsMovedByTheNextStart) {
  // The log's lock file full once the prefix database's names the change.
  logdb::internal::set_write_watch([](int fd) {
    if (fd == reference_lock().fd && reference_lock().prefix_rename) fill_up(logdb::log_lock().fd);
  });
  run_atlased(rename_keys("ab2") + "\r");
  logdb::internal::set_write_watch(nullptr);
  EXPECT_TRUE(error_shows("Prefix changed, not in step: the log TESTLOG's lock file not written")) << error_line();
  EXPECT_EQ(prefixes()[0].ACTUALPREFIX, "AB2");
  EXPECT_EQ(qsos()[0].PREFIX, "AB1");
  const std::string journal = logdb::testing::text_file(logdb::lock_file_name(logdb::kReferenceSetName));
  EXPECT_NE(journal.find("prefix-from=AB1\nprefix-to=AB2\n"), std::string::npos) << journal;

  run_atlased("Q");
  EXPECT_EQ(qsos()[0].PREFIX, "AB2");
  EXPECT_EQ(qsos()[1].PREFIX, "AB2");
  expect_check_passes();
}

// While the log's part of a change is left to the next start, a second change of prefix in the
// same session is refused with nothing of it written (naming it would put the first out of the
// prefix database's lock file, and the first change's QSOs would never move); an update that
// keeps its prefix is still made. The next start moves the first change's QSOs.
TEST_F(AtlasedRenameTest, ASecondChangeOfPrefixWaitsForTheLogPartOfTheFirst) {
  logdb::internal::set_write_watch([](int fd) {
    if (fd == reference_lock().fd && reference_lock().prefix_rename) fill_up(logdb::log_lock().fd);
  });
  // AB1 to AB2 (the log left), the error seen; K's country; then AB12 to AB3.
  run_atlased(rename_keys("ab2") + "\r" + " " + "E" + "Fk\rU" + "\rUSA" + kF2 + "E" + "Fab12\rU" + "ab3" + kF2);
  logdb::internal::set_write_watch(nullptr);
  EXPECT_TRUE(error_shows("Nothing written: log TESTLOG not yet in step; start atlased again")) << error_line();
  const auto stored = prefixes();
  EXPECT_EQ(stored[0].ACTUALPREFIX, "AB2");
  EXPECT_EQ(stored[1].ACTUALPREFIX, "AB12");
  EXPECT_EQ(stored[2].COUNTRY, "USA");
  EXPECT_EQ(prefix_keys(), (std::vector<std::string>{"AB12=2", "AB2=1", "K=3"}));
  EXPECT_EQ(translations().back().OUTPREFIX, "AB2");
  const std::string journal = logdb::testing::text_file(logdb::lock_file_name(logdb::kReferenceSetName));
  EXPECT_NE(journal.find("prefix-from=AB1\nprefix-to=AB2\n"), std::string::npos) << journal;

  run_atlased("Q");
  const auto moved = qsos();
  EXPECT_EQ(moved[0].PREFIX, "AB2");
  EXPECT_EQ(moved[1].PREFIX, "AB2");
  EXPECT_EQ(moved[2].PREFIX, "AB12");
  expect_check_passes();
}

TEST_F(AtlasedTest, DeleteShowsTheNextOrTheNewLastAndEndsWhenEmpty) {
  make_prefixes(three_prefixes());
  run_atlased("Fg\rD");
  EXPECT_EQ(form(20, 1, 2), "JA");
  EXPECT_EQ(screen(57, 2, 15), "     2 records ");
  run_atlased("Fj\rD");
  EXPECT_EQ(form(20, 1, 2), "DL");
  run_atlased("F\rD");
  EXPECT_TRUE(error_shows("The database is now empty")) << error_line();
  run_atlased("F\rD ");
  EXPECT_EQ(screen(12, 23, 4), " Add");  // back on the main menu
  EXPECT_TRUE(prefixes().empty());
  expect_check_passes();
}

TEST_F(AtlasedTest, ListingsInKeyOrderAndInFileOrderWithoutDeletedRecords) {
  make_prefixes({{"JA", "JA", "Japan", "36.0", "-138.0"},
                 {"DL", "DL", "Fed. Rep. of Germany", "51.0", "-10.0"},
                 {"VE3", "VE3", "Ontario", "44.0", "79.0"}});
  // Delete DL, then the unsorted listing on the screen.
  run_atlased(std::string("Fdl\rDE") + "LSU");
  // Each column padded to its width with at least one blank: 8, 25, 7, 7.
  EXPECT_EQ(screen(3, 2, 47), std::string("JA      ") + "Japan                    " + "36.0   " + "-138.0 ");
  EXPECT_EQ(screen(3, 3, 47), std::string("VE3     ") + "Ontario                  " + "44.0   " + "79.0   ");
  EXPECT_EQ(screen(3, 4, 10), std::string(10, ' '));
  EXPECT_EQ(screen(1, 25, 23), "Hit any key to continue");

  setenv("TARVIN_LPT1", (dir / "printed.txt").c_str(), 1);
  logdb::INITTACCESS();
  run_atlased("LPUQ");
  unsetenv("TARVIN_LPT1");
  // Five blanks, then 5, 20, 7, 7; in file order without the deleted record.
  EXPECT_EQ(read_file("printed.txt"), std::string(5, ' ') + "JA   " + "Japan               " + "36.0   " + "-138.0 \r\n" +
                                          std::string(5, ' ') + "VE3  " + "Ontario             " + "44.0   " + "79.0   \r\n");
  expect_check_passes();
}

TEST_F(AtlasedTest, PrinterListingGoesToTheStationPrinterAndAFailureIsReported) {
  make_prefixes(three_prefixes());
  setenv("TARVIN_LPT1", (dir / "printed.txt").c_str(), 1);
  run_atlased("LPPQ");
  EXPECT_EQ(read_file("printed.txt"), "     DL   Fed. Rep. of Germany 51.0   -10.0  \r\n"
                                       "     G    England             52.0   1.0    \r\n"
                                       "     JA   Japan               36.0   -138.0 \r\n");
  setenv("TARVIN_LPT1", dir.c_str(), 1);  // a directory cannot be printed to
  logdb::INITTACCESS();
  run_atlased("LPP");
  unsetenv("TARVIN_LPT1");
  EXPECT_NE(error_line().find(" Error: Printer: "), std::string::npos) << error_line();
  expect_check_passes();
}

TEST_F(AtlasedTest, ListingPausesOnSpaceAndStopsOnEsc) {
  make_prefixes(three_prefixes());
  run_atlased("LSP ");
  EXPECT_EQ(screen(1, 25, 30), " SPACE - continue  Esc - Exit ");
  EXPECT_EQ(toolkit::attr_at(1, 25), toolkit::attr(0, 15));
  EXPECT_EQ(toolkit::attr_at(20, 25), toolkit::attr(15, 4));
  run_atlased(std::string("LSP") + kEsc);
  EXPECT_EQ(screen(1, 25, 23), "Hit any key to continue");
}

TEST_F(AtlasedTest, TheEmptyOrderSlotDoesNothingAndExitGoesBackToTheDevices) {
  make_prefixes(three_prefixes());
  run_atlased(std::string("LS") + kRight + "\r");
  EXPECT_EQ(screen(1, 24, 10), std::string(10, ' '));  // still the order menu, slot 2 lit
  EXPECT_TRUE(screen_shows("Prefix"));
  run_atlased(std::string("LS") + kRight + "\rE");
  EXPECT_EQ(screen(10, 23, 8), " Screen ");
  EXPECT_NE(toolkit::char_at(1, 1), ' ');  // the frame corner is left alone
}

TEST_F(AtlasedTest, AMissingPrefixIndexIsRebuiltFromTheRecords) {
  make_prefixes(three_prefixes());
  std::filesystem::remove(dir / "PFXlog.IXC");
  run_atlased("");
  EXPECT_NE(error_line().find("PFXlog.IXC was missing: rebuilt from PFXlOG.DAT"), std::string::npos)
      << error_line();
  run_atlased(" Q");
  EXPECT_EQ(prefix_keys(), (std::vector<std::string>{"DL=1", "G=2", "JA=3"}));
  expect_check_passes();
}

TEST_F(AtlasedTest, AnIndexRebuiltAtStartHasItsPagesFilled) {
  // Prefixes filed in no order: put in one at a time they leave many pages part full (41 of
  // them here against the 31 a bottom-up build fills).
  constexpr int kPrefixes = 2000;
  std::vector<std::string> codes;
  for (int k = 0; k < kPrefixes; ++k) {
    char code[8];
    std::snprintf(code, sizeof code, "P%04d", (k * 7919) % kPrefixes);
    codes.push_back(code);
  }
  std::vector<PrefixRow> rows;
  for (const std::string& code : codes) rows.push_back({code.c_str(), code.c_str(), "Land", "1.0", "2.0"});
  make_prefixes(rows);
  std::filesystem::remove(dir / "PFXlog.IXC");
  run_atlased(" Q");
  const std::vector<std::string> keys = prefix_keys();
  ASSERT_EQ(keys.size(), static_cast<std::size_t>(kPrefixes));
  std::sort(codes.begin(), codes.end());
  for (std::size_t k = 0; k < keys.size(); ++k) ASSERT_EQ(keys[k].substr(0, keys[k].find('=')), codes[k]);
  const auto pages = std::filesystem::file_size(dir / "PFXlog.IXC") / logdb::index_record_length(5) - 1;
  EXPECT_LE(pages, kPrefixes / 66 + 2u) << "leaves of 66 items and the root";
  EXPECT_FALSE(std::filesystem::exists(dir / "PFXlog.IXC.new"));
  expect_check_passes();
}

TEST_F(AtlasedTest, ARebuiltIndexKeepsTheFirstRecordOfAPrefixHeldTwice) {
  std::vector<PrefixRow> rows = three_prefixes();
  rows.push_back({"G", "G", "England again", "52.0", "1.0"});  // record 4
  make_prefixes(rows);
  std::filesystem::remove(dir / "PFXlog.IXC");
  run_atlased("");
  EXPECT_NE(error_line().find("PFXlog.IXC was missing: rebuilt from PFXlOG.DAT, 1 records with a key h"),  // cut at 79
            std::string::npos)
      << error_line();
  run_atlased(" Q");
  EXPECT_EQ(prefix_keys(), (std::vector<std::string>{"DL=1", "G=2", "JA=3"}));
}

TEST_F(AtlasedTest, FilesAnotherProgramWritesRefuseTheStart) {
  make_prefixes(three_prefixes());
  make_log({{"G3ABC", "G", "14", "CW"}});
  struct Case {
    std::string set, what;
  };
  for (const Case& c : {Case{"PFXlog", "The prefix database"}, Case{"TESTLOG", "The log"}}) {
    logdb::SetLock other;  // as another program holds it
    ASSERT_EQ(logdb::lock_for_writing(other, c.set, c.what).outcome, logdb::LockOutcome::kTaken);
    logdb::INITTACCESS();
    EXPECT_EQ(run_atlased(""), 1) << c.set;
    EXPECT_NE(start_refusal().find(c.what + ""), std::string::npos) << start_refusal();
    EXPECT_NE(start_refusal().find("is in use by"), std::string::npos) << start_refusal();
    logdb::release(other);
  }
  EXPECT_EQ(run_atlased("Q"), 0);  // free again: it starts
  expect_check_passes();
}

TEST_F(AtlasedTest, CtrlCEndsTheProgramWithTheFilesClosed) {
  make_prefixes(three_prefixes());
  EXPECT_EXIT(
      {
        platform::push_keys(std::string("A") + "zz" + "\x03");
        run_editor(prefix_kind());
      },
      ::testing::ExitedWithCode(0), "");
  expect_check_passes();
}

}  // namespace
}  // namespace editors::testing
