// Log sheets from the utilities menu: ranges in the century window, day lines, pages to the
// printer, the .LOG file, the screen, and the answers that are refused or reported.
#include "reports/logsheet.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "reports/reports_fixture.h"

namespace reports::testing {
namespace {

// In time: DL1ABC and G3XYZ on 25 Dec 88, JA1ZZ and W1AW on 26 Dec 88, K1ZZ in 1995,
// VE3ABC in 2005; the records are in another order.
const std::vector<QSOREC> kSheetLog = {
    qso("G3XYZ", "G", "7", "SSB", "881225", "1430", " 59", " 57", "Y", "N"),
    qso("VE3ABC", "VE3", "10", "CW", "050606", "1200", "599", "599"),
    qso("DL1ABC", "DL", "14", "CW", "881225", "0800", "599", "579"),
    qso("JA1ZZ", "JA", "21", "CW", "881226", "0000", "579", "599", "N", "Y"),
    qso("K1ZZ", "K", "14", "SSB", "951231", "2300", " 57", " 55"),
    qso("W1AW", "K", "28", "CW", "881226", "2359", "599", "599"),
};

class LogSheetTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    make_log(kSheetLog, {}, {{"G3XYZ", "1430", "Card via buro"}});
  }
  // SUBSHEETSWINDOW: column 5, from row 5.
  std::string sheet(int line) { return trimmed(screen(5, 4 + line, 73)); }
  std::vector<std::string> sheet_lines() {
    std::vector<std::string> out;
    for (int i = 1; i <= 15 && !sheet(i).empty(); ++i) out.push_back(sheet(i));
    return out;
  }
};

TEST_F(LogSheetTest, EmptyAnswersListTheWholeLogIn1950To2049Order) {
  EXPECT_EQ(session("UP\r\rs"), -1);  // the keys run out at "Press any key to continue"
  EXPECT_EQ(trimmed(screen(5, 4, 73)), "Time     Call       Sent Rcvd Band Mode QSLSent QSLRcvd Notes");
  EXPECT_EQ(sheet_lines(), (std::vector<std::string>{
                               "25-Dec-88",
                               "0800 DL1ABC       599  579     14   CW    N    N",
                               "1430 G3XYZ         59   57      7  SSB    Y    NCard via buro",
                               "26-Dec-88",
                               "0000 JA1ZZ        579  599     21   CW    N    Y",  // no note carried on
                               "2359 W1AW         599  599     28   CW    N    N",
                               "31-Dec-95",
                               "2300 K1ZZ          57   55     14  SSB    N    N",
                               "06-Jun-05",
                               "1200 VE3ABC       599  599     10   CW    N    N",
                               "Press any key to continue",
                           }));
}

TEST_F(LogSheetTest, ARangeAcross2000AndOneDay) {
  EXPECT_EQ(session("UP01Jan95\r31dec05\rS"), -1);
  EXPECT_EQ(sheet(1), "31-Dec-95");
  EXPECT_EQ(sheet(3), "06-Jun-05");
  EXPECT_EQ(sheet(5), "Press any key to continue");
  EXPECT_EQ(session("UP25Dec88\r25Dec88\rS"), -1);  // 0000 to 2359 of one day, one day line
  EXPECT_EQ(sheet_lines(), (std::vector<std::string>{
                               "25-Dec-88",
                               "0800 DL1ABC       599  579     14   CW    N    N",
                               "1430 G3XYZ         59   57      7  SSB    Y    NCard via buro",
                               "Press any key to continue",
                           }));
}

TEST_F(LogSheetTest, ARefusedDateAndAReversedRangeAreAskedAgain) {
  // 32Dec88 is refused (a beep, no new prompt); the range 1995 to 1989 is reported and asked
  // again; then the 1988 days.
  EXPECT_EQ(session("UP32Dec88\r01Jan95\r31Dec89\r25Dec88\r26Dec88\rS"), -1);
  EXPECT_EQ(sheet(1), "25-Dec-88");
  EXPECT_EQ(sheet(6), "2359 W1AW         599  599     28   CW    N    N");
  EXPECT_EQ(session("UP01Jan95\r31Dec89\r"), -1);
  EXPECT_TRUE(on_screen("The beginning date is after the ending date."));
}

TEST_F(LogSheetTest, PrinterPagesOfNineLinesWrittenByHand) {
  // "p" chooses the printer; a page of 9 lines holds 6 counted lines.
  EXPECT_EQ(staged({"UP\r\rp9\rY", " EQ"}), 0);
  EXPECT_EQ(read_file(platform::kDefaultPrinterFile), golden("logsheet_printer.prn"));
}

class SheetPageTest : public ReportsTest {};

TEST_F(SheetPageTest, APageOfTwentyLines) {
  std::vector<QSOREC> day;
  char time[16];
  for (int h = 0; h < 20; ++h) {
    std::snprintf(time, sizeof time, "%02d00", h);
    day.push_back(qso("DL1ABC", "DL", "14", "CW", "890101", time));
  }
  make_log(day);
  EXPECT_EQ(staged({"UP\r\rP20\rY", " EQ"}), 0);
  std::vector<std::string> lines;
  const std::string printed = read_file(platform::kDefaultPrinterFile);
  for (std::size_t at = 0, end; (end = printed.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(printed.substr(at, end - at));
  // Heading, 17 counted lines (the day and 16 QSOs), three empty lines; the next page repeats
  // the day line above the last four QSOs. No blank lines after the last page.
  ASSERT_EQ(lines.size(), 2u + 17 + 3 + 2 + 1 + 4);
  EXPECT_EQ(lines[0].substr(0, 33), "     Date        From the log of ");
  EXPECT_EQ(lines[2], "     01-Jan-89");
  EXPECT_EQ(lines[18].substr(0, 9), "     1500");
  for (int i : {19, 20, 21}) EXPECT_EQ(lines[i], "");
  EXPECT_EQ(lines[22].substr(0, 33), "     Date        From the log of ");
  EXPECT_EQ(lines[24], "     01-Jan-89");
  EXPECT_EQ(lines[25].substr(0, 9), "     1600");
  EXPECT_EQ(lines.back().substr(0, 9), "     1900");
}

TEST_F(LogSheetTest, TheLogFileWithTheDefaultPageAndABadPageLength) {
  write_file("SHEETS.LOG", "older\n");
  EXPECT_EQ(staged({"UP\r\rFsheets\rabc\r", " EQ"}), 0);
  EXPECT_EQ(read_file("sheets.LOG"), golden("logsheet_whole.LOG"));  // 66 kept, one page
  EXPECT_EQ(read_file("SHEETS.LOG"), "older\n");  // the name is taken as typed
  EXPECT_EQ(session("UP\r\rFsheets\rabc\r"), -1);
  EXPECT_TRUE(on_screen("Not a page length of 4 lines or more: 66 is kept."));
  EXPECT_EQ(session("UP\r\rFsheets\r2\r"), -1);
  EXPECT_TRUE(on_screen("Not a page length of 4 lines or more: 66 is kept."));
}

TEST_F(LogSheetTest, AFileOrPrinterThatFailsIsReported) {
  std::filesystem::create_directories(dir / "BUSY.LOG");
  EXPECT_EQ(session("UP\r\rFBUSY\r"), -1);
  EXPECT_EQ(row(25).substr(0, 44), " Error: Log sheet file: BUSY.LOG: Is a direc");
  setenv(platform::kPrinterVariable, "BUSY.LOG", 1);
  EXPECT_EQ(session("UP\r\rP\r"), -1);
  EXPECT_EQ(row(25).substr(0, 40), " Error: Printer failed: BUSY.LOG: Is a d");
}

}  // namespace
}  // namespace reports::testing
