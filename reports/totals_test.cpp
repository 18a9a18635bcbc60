// DXCC totals from the utilities menu: what counts where, the grid, the needs list, the
// printed pages, and the key after the last prompt.
#include "reports/totals.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "logdb/reference_reads.h"
#include "reports/reports_fixture.h"

namespace reports::testing {
namespace {

// Countries of the station's prefix database: DL, G, JA, VE3, ZS (and USER).
const std::vector<QSOREC> kDxccLog = {
    qso("DL1AA", "DL", "14", "CW", "880101", "1200", "599", "599", "P", "Y"),
    qso("DL2BB", "DL", "21", "SSB", "880102", "1200", " 59", " 59", "P", "Y"),
    qso("G3AA", "G", "14", "CW", "880103", "1200", "599", "599", "P", "Y"),
    qso("G3BB", "G", "14", "SSB", "880104", "1200", " 59", " 59", "P", "Y"),
    qso("JA1AA", "JA", "24", "SSB", "880105", "1200", " 59", " 59", "P", "Y"),
    qso("VE3AA", "VE3", "14", "ASK", "880106", "1200", "599", "599", "P", "Y"),  // not in the grid
    qso("VE3BB", "VE3", "7", "CW", "880107", "1200", "599", "599", "P", "N"),    // no card yet
};

class TotalsTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    make_log(kDxccLog);
  }
  // SMALLERTOTALWINDOW: framed, its text from column 3 of row 8.
  std::string small(int line) { return trimmed(screen(3, 7 + line, 76)); }
};

TEST_F(TotalsTest, WhatCountsWhere) {
  logdb::RADIDEZIFILENAME = "TESTLOG";
  reopen_log();
  const DxccTotals t = count_dxcc();
  // Grid order: 1.8 CW, 1.8 SSB, 3.5 CW, 3.5 SSB, 7 CW, 7 SSB, 10 CW, 14 CW, 14 SSB, 18 CW,
  // 18 SSB, 21 CW, 21 SSB, 24 CW, 24 SSB, 28 CW, 28 SSB.
  EXPECT_EQ(t.cells, (std::array<int, kGridCells>{0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 1, 0, 1, 0, 0}));
  // G on both modes of 14 counts once there; VE3's unconfirmed 7 CW and its ASK count nowhere.
  EXPECT_EQ(t.bands, (std::array<int, kGridBands>{0, 0, 0, 0, 2, 0, 1, 1, 0}));
  EXPECT_EQ(t.cw, 2);     // DL, G
  EXPECT_EQ(t.ssb, 3);    // DL, G, JA (24 SSB only)
  EXPECT_EQ(t.mixed, 3);
  logdb::CLEANUPDATABASE();
}

TEST_F(TotalsTest, TheSummaryOnTheScreenAndTheKeyAfterItIsSwallowed) {
  EXPECT_EQ(session("UTnnn"), -1);  // no grid, no needs list, no printer
  EXPECT_TRUE(on_screen(" DXCC Totals from Tarvin "));
  EXPECT_EQ(small(1), "Mode     0   0   0   0   0   0   0   2   1   0   0   0   1   0   1   0   0");
  EXPECT_EQ(small(2), "Band        0       0       0   0       2       0       1       1       0");
  EXPECT_EQ(small(3), " Total CW Countries       2");
  EXPECT_EQ(small(4), " Total SSB Countries      3");
  EXPECT_EQ(small(5), " Total Mixed Countries    3");
  EXPECT_EQ(small(7), "Press Any Key To Continue");
  // The key after it goes nowhere: an E would have left the menu; the menu waits instead.
  EXPECT_EQ(staged({"UTnnn", "E"}), -1);
  EXPECT_TRUE(on_screen("  Make a selection:"));
}

TEST_F(TotalsTest, TheNeedsListOnTheScreen) {
  EXPECT_EQ(session("UTny"), -1);  // stops at the printer question, the list still to come
  EXPECT_TRUE(on_screen("Print output? - Y/N?"));
  // Walked, the list stays on the screen only until the totals replace it; the printer keeps it.
  EXPECT_EQ(staged({"UTnyy", " "}), -1);
  const std::string printed = read_file(platform::kDefaultPrinterFile);
  EXPECT_NE(printed.find("         JA  CW\r\n"), std::string::npos) << printed;          // SSB only
  EXPECT_NE(printed.find("        VE3  SSB    CW\r\n"), std::string::npos) << printed;  // nothing
  EXPECT_NE(printed.find("         ZS  SSB    CW\r\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find(" DL "), std::string::npos);    // both modes: not needed
  EXPECT_EQ(printed.find("USER"), std::string::npos);
}

TEST_F(TotalsTest, PrintedGridAndNeedsListWrittenByHand) {
  EXPECT_EQ(staged({"UTyy", " EQ"}), 0);
  EXPECT_EQ(read_file(platform::kDefaultPrinterFile), golden("totals_grid.prn"));
  TearDown();
  SetUp();
  EXPECT_EQ(staged({"UTnyy", " EQ"}), 0);
  EXPECT_EQ(read_file(platform::kDefaultPrinterFile), golden("totals_needs.prn"));
}

TEST_F(TotalsTest, APrinterThatCannotBeOpenedIsReported) {
  std::filesystem::create_directories(dir / "lpt");
  setenv(platform::kPrinterVariable, "lpt", 1);
  EXPECT_EQ(session("UTyy"), -1);
  EXPECT_EQ(row(25).substr(0, 35), " Error: Printer failed: lpt: Is a d");
}

// The countries Q000X .. Q999X, each confirmed on 14 MHz CW, in the prefix database and the
// log; another program then adds Q000 .. Q299 (in between them), which the log holds confirmed
// on 21 MHz SSB.
class TotalsBesideAWriterTest : public ReportsTest {
 protected:
  static constexpr int kOld = 1000, kNew = 300;
  void SetUp() override {
    ReportsTest::SetUp();
    std::vector<std::string> codes, countries;
    for (int k = 0; k < kOld; ++k) {
      codes.push_back(logger::testing::new_prefix(k) + "X");
      countries.push_back("Old " + codes.back());
    }
    std::vector<logger::testing::PrefixRow> rows = logger::testing::standard_prefix_rows();
    for (int k = 0; k < kOld; ++k) rows.push_back({codes[k].c_str(), codes[k].c_str(), countries[k].c_str(), "1.0", "2.0"});
    make_reference_files(rows);
    std::vector<QSOREC> log;
    for (int k = 0; k < kOld; ++k) log.push_back(qso("A1A", codes[k].c_str(), "14", "CW", "880101", "1200", "599", "599", "P", "Y"));
    std::vector<std::string> added;
    for (int k = 0; k < kNew; ++k) added.push_back(logger::testing::new_prefix(k));
    for (const std::string& code : added) log.push_back(qso("A1B", code.c_str(), "21", "SSB", "880102", "1200", " 59", " 59", "P", "Y"));
    make_log(log);
  }
};

TEST_F(TotalsBesideAWriterTest, AWalkBesideAnotherProgramChangingThePrefixDatabase) {
  logdb::RADIDEZIFILENAME = "TESTLOG";
  reopen_log();
  logdb::watch_reference_files(true);  // as the logger reads them
  ASSERT_EQ(count_dxcc().cells[7], kOld);
  const pid_t writer = logger::testing::another_program_adds_prefixes(kNew);
  ASSERT_GT(writer, 0);
  int walks = 0, short_walks = 0, status = 0;
  for (bool done = false; !done; ++walks) {
    done = ::waitpid(writer, &status, WNOHANG) == writer;
    // A whole walk counts every old country once and what the other program added so far; a
    // walk given up while it writes is said to be short.
    const DxccTotals t = count_dxcc();
    if (!t.complete) {
      ++short_walks;
      continue;
    }
    EXPECT_EQ(t.cells[7], kOld) << "walk " << walks;
    EXPECT_LE(t.cells[12], kNew) << "walk " << walks;
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program ended with " << status;
  ::usleep(2000);  // past the millisecond in which reads share one look at the files
  const DxccTotals t = count_dxcc();
  EXPECT_TRUE(t.complete);
  EXPECT_EQ(t.cells[7], kOld);
  EXPECT_EQ(t.cells[12], kNew);
  RecordProperty("walks beside the writer", walks);
  RecordProperty("walks given up", short_walks);
  logdb::CLEANUPDATABASE();
}

// The leaf page of the prefix index that holds `code` overwritten with a page of 255 items: what
// a walk may meet while another program is half way through a change.
void damage_the_leaf_of(const std::string& code) {
  logdb::INDEXFILE x;
  logdb::OPENINDEX(x, logdb::kPrefixIndexName, logdb::kPrefixKeyLength, logdb::DUPLICATES);
  const int32_t root = x.RR;
  logdb::CLOSEINDEX(x);
  const std::string name(logdb::kPrefixIndexName);
  auto bytes = logdb::testing::file_bytes(name);
  const std::size_t page = logdb::index_record_length(logdb::kPrefixKeyLength);
  const std::string text(bytes.begin(), bytes.end());
  for (std::size_t at = text.find(code); at != std::string::npos; at = text.find(code, at + 1))
    if (static_cast<int32_t>(at / page) != root) {
      bytes[at / page * page] = 255;
      logdb::testing::write_bytes(name, bytes);
      return;
    }
  FAIL() << code << " is in no leaf";
}

TEST_F(TotalsBesideAWriterTest, AWalkGivenUpWhileAnotherProgramWritesIsSaidToBeShort) {
  damage_the_leaf_of("Q500X");
  logdb::SetLock editor;  // as atlased holds it for its whole run
  ASSERT_EQ(logdb::lock_for_writing(editor, logdb::kReferenceSetName, "The prefix database").outcome,
            logdb::LockOutcome::kTaken);
  ASSERT_TRUE(logdb::mark_open(editor));
  EXPECT_EQ(session("UTnnn"), -1);  // the logger goes on to the key after the totals
  EXPECT_TRUE(on_screen(" Incomplete: another program is changing the prefix database"));
  EXPECT_TRUE(on_screen("Press Any Key To Continue"));
  const DxccTotals t = count_dxcc();
  EXPECT_FALSE(t.complete);
  EXPECT_GT(t.cells[7], 0);  // the countries before the damaged page
  EXPECT_LT(t.cells[7], kOld);
  // Printed, the sheet says so below its totals.
  EXPECT_EQ(session("UTnny"), -1);
  const std::string printed = read_file(platform::kDefaultPrinterFile);
  EXPECT_NE(printed.find(" Total Mixed Countries "), std::string::npos) << printed;
  EXPECT_NE(printed.find(" Incomplete: another program is changing the prefix database\r\n"), std::string::npos)
      << printed;
}

}  // namespace
}  // namespace reports::testing
