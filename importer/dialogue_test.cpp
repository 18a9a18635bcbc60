// The dialogue on the headless console: its texts as the screen shows them, the answers, the
// import loop's count and the key that stops it.
#include <gtest/gtest.h>

#include "importer/import_fixture.h"
#include "toolkit/screen_probe.h"

namespace importer::testing {
namespace {

constexpr char kEnter[] = "\r";

// Runs run_dialogue on keys queued beforehand and compares the screen it leaves. Expected and
// actual rows are both trimmed of trailing blanks, so they can be compared as whole lists.
class DialogueTest : public StationTest {
 protected:
  // Runs the dialogue on the scripted keys; -1 when they ran out before it ended.
  int dialogue(const std::string& keys) {
    // Leaving out the later answers is how a test halts the dialogue at a chosen question: the
    // exception ends it there and the screen stays as it was for inspection.
    platform::push_keys(keys);
    try {
      return run_dialogue();
    } catch (const platform::NoMoreKeys&) {
      return -1;
    }
  }

  // The screen's 25 rows as a line-by-line console leaves them after these lines: the last 25,
  // the cursor's empty row last.
  static std::vector<std::string> scrolled(std::vector<std::string_view> lines) {
    lines.push_back("");
    std::vector<std::string> out;
    // With 30 lines and the cursor's row there are 31, so from is 6 and the first six have
    // scrolled away.
    const std::size_t from = lines.size() > 25 ? lines.size() - 25 : 0;
    for (std::size_t i = from; i < lines.size(); ++i) {
      std::string l(lines[i]);
      l.erase(l.find_last_not_of(' ') + 1);  // the screen cannot show trailing blanks
      out.push_back(l);
    }
    // Shorter texts are filled up with empty rows, to match the 25 that screen_rows returns.
    out.resize(25);
    return out;
  }
  static std::vector<std::string> screen_rows() {
    std::vector<std::string> rows;
    // row_text counts rows from 1 and the vector from 0, so element 9 is screen row 10.
    for (int y = 1; y <= 25; ++y) {
      std::string r = toolkit::row_text(y);
      // On a blank row find_last_not_of gives npos, and adding 1 wraps it to 0, so the whole row
      // is erased.
      r.erase(r.find_last_not_of(' ') + 1);
      rows.push_back(r);
    }
    return rows;
  }
  // Joins printed texts and typed answers in the order they reach the screen. An answer is a part
  // of its own because Enter ends its row. The result holds views, so the texts must outlive it.
  static std::vector<std::string_view> operator_sees(std::initializer_list<std::vector<std::string_view>> parts) {
    std::vector<std::string_view> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  }
};

TEST_F(DialogueTest, AsksForTheLogTheFileAndTheQslChoiceInItsOwnWords) {
  EXPECT_EQ(dialogue(""), -1);
  EXPECT_EQ(screen_rows(), scrolled(introduction_lines()));
  // The literals pin the wording, spelling included; the comparison above takes its expected text
  // from introduction_lines() and would follow a change there.
  EXPECT_EQ(screen_rows()[0], "Ver Beta1, compatable with Tarvin ver Beta1 Only");
  EXPECT_EQ(screen_rows()[9], "files will be created.");
  // Checked on the text itself, since the screen rows lose their trailing blanks.
  EXPECT_EQ(qsl_choice_lines()[5], "eliminated from the Outstanding QSL Listing by selecting 'L' ");
  EXPECT_EQ(qsl_choice_lines()[11], "'Y' in the Send QSL field if you want a label printed.  ");

  EXPECT_EQ(dialogue(std::string("CONTESTX\b") + kEnter), -1);  // Backspace takes back the X
  EXPECT_EQ(logdb::RADIDEZIFILENAME.view(), "CONTEST");
  EXPECT_EQ(screen_rows(), scrolled(operator_sees({introduction_lines(), {"CONTEST"}, result_file_question()})));

  // Keys other than Y and N are passed over without an echo.
  platform::reset_console();
  // The result -1 shows that neither x nor 1 was taken as an answer: the dialogue was still
  // waiting when the keys ran out.
  EXPECT_EQ(dialogue(std::string("CONTEST") + kEnter + "CQ88WWSB" + kEnter + "x1"), -1);
  EXPECT_EQ(resload.FILENAME, "CQ88WWSB.RES");
  EXPECT_EQ(screen_rows(), scrolled(operator_sees({introduction_lines(), {"CONTEST"}, result_file_question(),
                                                   {"CQ88WWSB"}, qsl_choice_lines()})));
}

TEST_F(DialogueTest, ImportsShowingTheCountAndEndsWithTheSummary) {
  write_file("CQ88WWSB.RES", {res_line("11/26/88", "1234", " 20", "DL1ABC", "599"),
                              res_line("11/26/88", "1235", " 12", "DL2ABC", "599"),
                              res_line("11/26/88", "1236", "160", "G3XYZ", "59 ")});
  EXPECT_EQ(dialogue(std::string("CONTEST") + kEnter + "CQ88WWSB" + kEnter + "y"), 0);
  EXPECT_TRUE(resload.YESQSL);
  // The count is written over row 10 of the warning screen. The summary is not expected among
  // these rows but in parting_words().
  std::vector<std::string> want = scrolled(warning_lines());
  want[9] = "Processing QSO Number 3";
  EXPECT_EQ(screen_rows(), want);
  EXPECT_EQ(platform::parting_words(),
            "Processing QSO Number 3\n"
            "2 QSOs from CQ88WWSB.RES stored in the log CONTEST\n"
            "1 line skipped:\n"
            "  line 2: band \" 12\" in columns 20-22 is not 10, 15, 20, 40, 80 or 160");
  const auto qsos = open_log("CONTEST");
  // Three lines were counted but the one with band 12 was skipped, so the log's second QSO comes
  // from the third line, whose 160 is stored as 1.8. The assertion also guards the index below.
  ASSERT_EQ(qsos.size(), 2u);
  EXPECT_EQ(qsos[1].BAND.view(), "1.8");
  EXPECT_EQ(qsos[1].QSLSENT.view(), "Y");
  // Closes the log that open_log opened before the check goes over its files.
  logdb::CLEANUPDATABASE();
  expect_check_passes("CONTEST");
}

TEST_F(DialogueTest, AKeyStopsTheImportAfterTheQsoBeingStored) {
  std::vector<std::string> lines;
  // Only the time differs, 1200 to 1204, so each line is a QSO of its own.
  for (int i = 0; i < 5; ++i) lines.push_back(res_line("11/26/88", "120" + std::to_string(i), " 20", "DL1ABC", "599"));
  write_file("CQ88WWSB.RES", lines);
  // The k is already waiting when the import starts, yet the first of the five QSOs is still
  // stored; the stop comes after it, and the result is 0 as for a full import.
  EXPECT_EQ(dialogue(std::string("CONTEST") + kEnter + "CQ88WWSB" + kEnter + "n" + "k"), 0);
  EXPECT_EQ(platform::keys_left(), 1u);  // the key stays unread
  // 23 is the length of the expected text, so the rest of the row is not compared.
  EXPECT_EQ(toolkit::row_text(10, 1, 23), "Processing QSO Number 1");
  EXPECT_NE(platform::parting_words().find("stopped by a key after QSO number 1"), std::string::npos);
  EXPECT_EQ(open_log("CONTEST").size(), 1u);
  logdb::CLEANUPDATABASE();
  expect_check_passes("CONTEST");
}

TEST_F(DialogueTest, AnEmptyLogNameUsesTheDefaultLog) {
  write_file("CQ88WWSB.RES", {res_line("11/26/88", "1234", " 20", "DL1ABC", "599")});
  // Enter alone gives the empty name.
  EXPECT_EQ(dialogue(std::string(kEnter) + "CQ88WWSB" + kEnter + "N"), 0);
  for (const char* ext : {".DAT", ".NOT", ".IXC", ".IXN", ".IXQ", ".IXW", ".ixt"})
    EXPECT_TRUE(exists(std::string("RADIDEzi") + ext)) << ext;
  EXPECT_EQ(open_log("RADIDEzi").size(), 1u);
}

TEST_F(DialogueTest, AMissingFileStopsBeforeAnyLogFileIsMade) {
  // All three answers are given, so the missing file alone ends the run. The result 1 stands for
  // an error, unlike a stop by key.
  EXPECT_EQ(dialogue(std::string("CONTEST") + kEnter + "NOSUCH" + kEnter + "y"), 1);
  EXPECT_EQ(screen_rows()[3], "cannot open NOSUCH.RES: No such file or directory");
  EXPECT_EQ(platform::parting_words(), "resload: cannot open NOSUCH.RES: No such file or directory");
  EXPECT_FALSE(exists("CONTEST.DAT"));
  EXPECT_FALSE(exists("CONTEST.NOT"));
}

TEST_F(DialogueTest, ALogNameThatIsNoFileNameIsRefused) {
  // The result file exists, so only the log name can cause the refusal.
  write_file("CQ88WWSB.RES", {res_line("11/26/88", "1234", " 20", "DL1ABC", "599")});
  EXPECT_EQ(dialogue(std::string("../OTHER") + kEnter + "CQ88WWSB" + kEnter + "N"), 1);
  EXPECT_EQ(platform::parting_words(), "resload: the log name \"../OTHER\" holds a path separator");
  // Looks one level above the test's directory, where ../OTHER would have put the log.
  EXPECT_FALSE(std::filesystem::exists(dir_.path().parent_path() / "OTHER.DAT"));
}

TEST_F(DialogueTest, ResultFileNames) {
  // Of the names below only this one exists, which is why contest.cbr is kept while other.cbr gets
  // .RES added. The last case shows that a dot in a directory name does not count as an extension.
  write_file("contest.cbr", {"START-OF-LOG: 3.0"});
  const std::pair<const char*, const char*> cases[] = {
      {"CQ88WWSB", "CQ88WWSB.RES"},
      {"CQ88WWSB.RES", "CQ88WWSB.RES"},
      {"cq88wwsb.res", "cq88wwsb.res"},
      {"TEST.RES", "TEST.RES"},  // not TEST.RES.RES
      {"ARRL-DX-CW-1989", "ARRL-DX-CW-1989.RES"},  // longer than 12 characters, kept whole
      {"contest.cbr", "contest.cbr"},  // an existing file with an extension of its own
      {"other.cbr", "other.cbr.RES"},
      {"dir.v2/CQ88", "dir.v2/CQ88.RES"},
  };
  for (const auto& [typed, name] : cases) EXPECT_EQ(result_file_name(typed), name) << typed;
}

}  // namespace
}  // namespace importer::testing
