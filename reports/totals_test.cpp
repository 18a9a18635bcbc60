// DXCC totals from the utilities menu: what counts where, the grid, the needs list, the
// printed pages, and the key after the last prompt.
#include "reports/totals.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace reports::testing
