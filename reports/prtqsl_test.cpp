// QSL labels from the utilities menu: the closings, the printer, the two kinds of label file
// and the screen, keeping and emptying the queue, and the runs that are given up.
#include "reports/prtqsl.h"

#include <gtest/gtest.h>

#include "reports/qsl_log.h"

namespace reports::testing {
namespace {

using Index = std::vector<std::pair<std::string, int32_t>>;

const Index kQueued = {{"SENDDLDL1ABC", 2},   {"SENDGG3XYZ", 1}, {"SENDJAJA1ZZ", 3},
                       {"SENDKW1AW", 5},      {"VE3ABCCW10", 6}, {"ZS6XXCW14", 7}};

class LabelsTest : public QslTest {};

TEST(LabelTexts, ClosingsByCardState) {
  struct Case {
    const char *sent, *rcvd, *closing;
  };
  const Case cases[] = {
      {"Y", "N", " Pse QSL   73"}, {"P", "N", " Pse QSL   73"}, {"Y", "D", "  73"}, {"Y", "Y", "  73"},
      {"P", "D", "  73"},           {"P", "Y", "  73"},          {"N", "Y", ""},     {"N", "N", ""},
      {"N", "D", ""},               {"", "", ""},
  };
  for (const Case& c : cases) {
    QSOREC q = qso("G3XYZ", "G", "7", "SSB", "881225", "1430", " 59", " 57", c.sent, c.rcvd);
    EXPECT_EQ(label_closing(q), c.closing) << c.sent << c.rcvd;
  }
  const QSOREC q = qso("G3XYZ", "G", "7", "SSB", "881225", "1430", " 59", " 57", "Y", "N");
  EXPECT_EQ(screen_label(q)[1], " Confirming QSO of 25Dec88");
}

TEST_F(LabelsTest, PrinterLabelsWithTheTestPatternAndTheBureauLabelAndSKeepsTheQueue) {
  // P, test pattern Y, align again N; then S keeps the queue, E and Q end the program.
  EXPECT_EQ(staged({"ULPYN", "S", "EQ"}), 0);
  EXPECT_EQ(read_file(platform::kDefaultPrinterFile), golden("labels_printer.prn"));
  EXPECT_EQ(qsl_index(), kQueued);
  expect_check_passes();
}

TEST_F(LabelsTest, FormattedFileTwiceWithPrintAgainThenUnformattedAndKill) {
  write_file("MYLABELS.QSL", "an older file of this name\n");
  // F, the name, formatted; P prints them again (the file made afresh), then S.
  EXPECT_EQ(staged({"ULFmylabels\rY", "P", "FMYLABELS\rY", "S", "E"}), -1);
  EXPECT_EQ(read_file("MYLABELS.QSL"), golden("labels_formatted.QSL"));
  EXPECT_EQ(read_file("mylabels.QSL"), golden("labels_formatted.QSL"));
  EXPECT_EQ(qsl_index(), kQueued);
}

TEST_F(LabelsTest, KillMarksTheQueueSentAndPutsTheAwaitedCardsOnTheOutstandingList) {
  EXPECT_EQ(staged({"ULFPLAIN\rN", "K", "EQ"}), 0);
  EXPECT_EQ(read_file("PLAIN.QSL"), golden("labels_unformatted.QSL"));
  // G3XYZ's card had not come in: it is awaited now. DL1ABC (not wanted), JA1ZZ and W1AW (in)
  // are not; VE3ABC and ZS6XX were there before and stay.
  EXPECT_EQ(qsl_index(), (Index{{"G3XYZSSB7", 1}, {"VE3ABCCW10", 6}, {"ZS6XXCW14", 7}}));
  reopen_log();
  const std::vector<QSOREC> all = qsos();
  for (int r : {1, 2, 3, 5}) EXPECT_EQ(all[r - 1].QSLSENT, "P") << r;
  EXPECT_EQ(all[3].QSLSENT, "N");  // K1ZZ was not queued
  logdb::CLEANUPDATABASE();
  expect_check_passes();

  // A second run has nothing queued: the bureau label alone.
  EXPECT_EQ(staged({"ULFPLAIN\rN", "S", "EQ"}), 0);
  std::string bureau;
  for (const std::string& line : bureau_label()) bureau += line + "\n";
  EXPECT_EQ(read_file("PLAIN.QSL"), bureau);
}

TEST_F(LabelsTest, ScreenOnlyShowsEachLabelAndTheChoices) {
  EXPECT_EQ(session("ULS"), -1);  // the keys run out at the choice
  for (const char* text : {"     W1AW", " Confirming QSO of 04Jan88", " 1100Z 28MHz CW 599", "Tnx for QSO   73",
                           "End of Print QSL Labels", "Press first letter of choice.",
                           "Save file to print these labels again?", "Kill file - Will not need to print",
                           "            these labels again?", "Print them again"})
    EXPECT_TRUE(on_screen(text)) << text;
  EXPECT_FALSE(on_screen("American Radio Relay League"));  // not on the screen
  EXPECT_FALSE(std::filesystem::exists(dir / platform::kDefaultPrinterFile));
}

TEST_F(LabelsTest, ARunThatCannotWriteIsReportedAndChangesNothing) {
  std::filesystem::create_directories(dir / "BUSY.QSL");
  struct Case {
    const char* keys;
    const char* printer;
    const char* message;
  };
  const Case cases[] = {
      {"ULFBUSY\rN", nullptr, " Error: Label file: BUSY.QSL: Is a directory"},
      {"ULF\rN", nullptr, " Error: No name given for the label file"},
      {"ULP", "|false", " Error: Printer failed: printer command ended with status 1"},
      {"ULP", "lpt-dir", " Error: Printer failed: lpt-dir: Is a directory"},
  };
  std::filesystem::create_directories(dir / "lpt-dir");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    if (c.printer) setenv(platform::kPrinterVariable, c.printer, 1);
    // "|false" opens; the pattern question comes first and is answered N.
    const std::string k = std::string(c.keys) + (c.printer && c.printer[0] == '|' ? "N" : "");
    EXPECT_EQ(session(k), -1);  // the keys run out at the error line
    EXPECT_EQ(row(25).substr(0, std::string(c.message).size()), c.message);
    // A key takes the message away and the utilities menu is back; a K there leaves it.
    EXPECT_EQ(staged({k, " K", "EQ"}), 0);
    EXPECT_EQ(qsl_index(), kQueued);
    expect_check_passes();
    unsetenv(platform::kPrinterVariable);
  }
}

TEST_F(LabelsTest, AQueueEntryThatDoesNotMatchItsRecordEndsTheProgramWithTheFilesClosed) {
  // A queue entry for K1ZZ under another prefix: its record gives a key that is not there.
  logdb::RADIDEZIFILENAME = "TESTLOG";
  reopen_log();
  logdb::TARVINCALLBANDMODE key = "SENDXXK1ZZ";
  logdb::ADDKEY(logdb::QSLPRINTINDEXFILE, 4, key);
  logdb::CLEANUPDATABASE();
  logdb::reset_globvar();
  EXPECT_EXIT(staged({"ULS", "K"}), ::testing::ExitedWithCode(0), "");
  // The labels before it were marked and the files closed on the way out.
  logdb::RADIDEZIFILENAME = "TESTLOG";
  reopen_log();
  const std::vector<QSOREC> all = qsos();
  ASSERT_EQ(all.size(), 7u);
  for (int r : {1, 2, 3, 5}) EXPECT_EQ(all[r - 1].QSLSENT, "P") << r;
  logdb::CLEANUPDATABASE();
}

}  // namespace
}  // namespace reports::testing
