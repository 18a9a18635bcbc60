// The outstanding QSL list from the utilities menu: what it lists and leaves out, the removal
// dialogue (from the question after the list and by Del during it), and the printed list.
#include "reports/qsllist.h"

#include <gtest/gtest.h>

#include "reports/qsl_log.h"

namespace reports::testing {
namespace {

using Index = std::vector<std::pair<std::string, int32_t>>;

const Index kStart = {{"SENDDLDL1ABC", 2}, {"SENDGG3XYZ", 1}, {"SENDJAJA1ZZ", 3},
                      {"SENDKW1AW", 5},    {"VE3ABCCW10", 6}, {"ZS6XXCW14", 7}};

class OutstandingTest : public QslTest {
 protected:
  // QSLSUBWINDOW's text area starts at column 3, row 3; the heading is on row 2.
  std::string listed(int line) { return trimmed(screen(3, 2 + line, 76)); }
  // QSLDELETEWINDOW's text area starts at column 10, row 9.
  std::string dialog(int line) { return trimmed(screen(10, 8 + line, 59)); }
};

TEST_F(OutstandingTest, ListsTheCardsNotInAndLeavesOutThoseReceivedOrNotWanted) {
  EXPECT_EQ(session("UOS"), -1);  // the keys run out at the question after the list
  EXPECT_EQ(trimmed(screen(3, 2, 76)), "     Call        QSO     Time  Band Mode Sent      Notes");
  EXPECT_TRUE(on_screen(" Unanswered QSL Listing "));
  // G3XYZ: a label queued and its card not in. VE3ABC: printed and awaited. DL1ABC (not
  // wanted), JA1ZZ, W1AW and ZS6XX (in; ZS6XX's entry is still there) are left out.
  EXPECT_EQ(listed(1), "G3XYZ          25Dec88   1430  7    SSB  Y         Card via buro");
  EXPECT_EQ(listed(2), "VE3ABC         05Jan88   1200  10   CW   P");
  EXPECT_EQ(listed(3), "Would you like to delete any entries?");
  EXPECT_EQ(listed(4), "If so press Y, otherwise press any key.");
  EXPECT_EQ(trimmed(row(25)), " SPACE - pause  Esc - Exit");

  EXPECT_EQ(staged({"UOS", "N", " "}), -1);  // no; the closing prompt; the menu again
  EXPECT_TRUE(on_screen("  Make a selection:"));
  EXPECT_EQ(qsl_index(), kStart);
}

TEST_F(OutstandingTest, EscStopsTheListAndTheQuestionStillFollows) {
  EXPECT_EQ(session("UOS\x1b"), -1);
  EXPECT_EQ(listed(1), "Would you like to delete any entries?");
}

TEST_F(OutstandingTest, DelDuringTheListOpensTheDialogueAndTheListGoesOn) {
  EXPECT_EQ(session("UOS\xd3"), -1);
  EXPECT_EQ(dialog(1), "Call of QSL to be deleted then press <CR>.");
  EXPECT_TRUE(on_screen(" Remove a QSL from this listing "));
  // Q leaves the dialogue; the list runs on to its end and asks its question.
  EXPECT_EQ(staged({"UOS\xd3", "VE3ABC\rQ"}), -1);
  EXPECT_TRUE(on_screen("Would you like to delete any entries?"));
  EXPECT_EQ(qsl_index(), kStart);
}

TEST_F(OutstandingTest, ACallNotInTheLogShowsTheNextCall) {
  EXPECT_EQ(session("UOS\x1bYh\r"), -1);  // typed in lower case
  EXPECT_EQ(dialog(1), "  Call           QSO     Time  Band Mode");
  EXPECT_EQ(dialog(2), "JA1ZZ          02/01/88  0900  21   CW");
  EXPECT_EQ(dialog(4), "D)elete  N)ext  P)revious  Q)uit");
}

TEST_F(OutstandingTest, DeleteTakesTheEntryOffAndAQueuedLabelWithIt) {
  struct Case {
    const char* call;
    Index left;
  };
  const Case cases[] = {
      {"VE3ABC", {{"SENDDLDL1ABC", 2}, {"SENDGG3XYZ", 1}, {"SENDJAJA1ZZ", 3}, {"SENDKW1AW", 5}, {"ZS6XXCW14", 7}}},
      {"G3XYZ", {{"SENDDLDL1ABC", 2}, {"SENDJAJA1ZZ", 3}, {"SENDKW1AW", 5}, {"VE3ABCCW10", 6}, {"ZS6XXCW14", 7}}},
      {"K1ZZ", kStart},  // not on the list: it says so and nothing changes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    TearDown();
    SetUp();
    EXPECT_EQ(staged({std::string("UOS\x1bY") + c.call + "\rD", "N", " EQ"}), 0);
    EXPECT_EQ(qsl_index(), c.left);
    reopen_log();
    EXPECT_EQ(qsos()[0].QSLSENT, "Y");  // the QSO records are never changed
    EXPECT_EQ(qsos()[5].QSLSENT, "P");
    logdb::CLEANUPDATABASE();
    expect_check_passes();
  }
}

TEST_F(OutstandingTest, AfterKillThePrintedListHoldsTheAwaitedCards) {
  // Labels to a file and K; then the list to the printer, no deletions, and out.
  EXPECT_EQ(staged({"ULFPLAIN\rN", "K", "OP", "N", "EQ"}), 0);
  EXPECT_EQ(read_file(platform::kDefaultPrinterFile), golden("outstanding_printer.prn"));
  expect_check_passes();
}

}  // namespace
}  // namespace reports::testing
