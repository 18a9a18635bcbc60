// The import from the command line: what is stored, with which keys, what the summary says, and
// how bad input is met.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "importer/import_fixture.h"
#include "logdb/logops.h"

namespace importer::testing {
namespace {

using logdb::IndexEntry;

// Records whose entries in `index` begin with `start`, the way the logger's find walks them.
std::vector<int32_t> found_from(logdb::INDEXFILE& index, const std::string& start) {
  std::vector<int32_t> out;
  // The start of a key is enough for the search: it lands on the first entry at or after it, which
  // the loop then tests.
  logdb::CODESTR key = std::string_view(start);
  int32_t r = 0;
  logdb::SEARCHKEY(index, r, key);
  // Entries come in key order, so the first one with another beginning ends the walk. The result
  // is therefore in key order too, not by record number.
  while (logdb::OK && key.view().starts_with(start)) {
    out.push_back(r);
    logdb::NEXTKEY(index, r, key);
  }
  return out;
}

// Six lines of a contest: each band once, CW and SSB reports, calls that need the prefix
// database in different ways.
std::vector<std::string> contest_lines() {
  // The report also decides the mode expected below: "599" gives CW, while "59 ", "579" and "589"
  // give SSB. The blank in "59 " is part of the three-column field and is kept in RSTRCVD.
  return {
      res_line("11/26/88", "1234", " 20", "DL1ABC", "599"),  // DL
      res_line("11/26/88", "1236", " 10", "W1AW", "59 "),    // W, counted under K
      res_line("11/26/88", "1240", " 15", "VE3XYZ", "579"),  // VE3, counted under VE
      res_line("11/26/88", "1301", " 40", "KG4AB", "599"),   // KG4 is translated to K
      res_line("11/27/88", "0002", " 80", "G3ABC/DL", "599"),  // a whole call in the table: not used
      res_line("11/27/88", "0105", "160", "XX9ABC", "589"),  // nowhere in the database
  };
}

// Takes the bulk path, since the log is new: the records go in first and the indexes are built
// afterwards, so the lookups here test that build.
TEST_F(StationTest, EveryLineBecomesAQsoWithAllItsKeys) {
  write_file("CQ88WWSB.RES", contest_lines());
  std::string out;
  ASSERT_EQ(run({"CONTEST", "CQ88WWSB.RES", "--qsl"}, &out), 0);
  EXPECT_EQ(out, "CONTEST is a new log\n6 QSOs from CQ88WWSB.RES stored in the log CONTEST\n");
  expect_check_passes("CONTEST");

  // Listed in file order, which is record order in a new log. Bands change from metres to MHz ("
  // 20" to "14", "160" to "1.8"), and the sent report follows the mode: "579" received as SSB is
  // answered with "59".
  const std::pair<const char*, QsoFields> want[] = {
      {"DL", {"DL1ABC", "881126", "1234", "14", "CW", "599", "599"}},
      {"K", {"W1AW", "881126", "1236", "28", "SSB", "59", "59 "}},
      {"VE", {"VE3XYZ", "881126", "1240", "21", "SSB", "59", "579"}},
      {"K", {"KG4AB", "881126", "1301", "7", "CW", "599", "599"}},
      {"DL", {"G3ABC/DL", "881127", "0002", "3.5", "CW", "599", "599"}},
      {"UNK", {"XX9ABC", "881127", "0105", "1.8", "SSB", "59", "589"}},
  };
  const std::vector<logdb::QSOREC> qsos = open_log("CONTEST");
  ASSERT_EQ(qsos.size(), std::size(want));
  for (std::size_t i = 0; i < qsos.size(); ++i) {
    const logdb::QSOREC& q = qsos[i];
    const auto& [prefix, w] = want[i];
    expect_fields(q, w, w.call);
    EXPECT_EQ(q.PREFIX.view(), prefix) << w.call;
    EXPECT_EQ(q.QSLSENT.view(), "Y") << w.call;
    EXPECT_EQ(q.QSLRCVD.view(), "N") << w.call;
    EXPECT_EQ(q.QSOCODE.view(), "") << w.call;
  }
  // Found as the logger finds: by call, and by date (and time).
  EXPECT_EQ(found_from(logdb::CALLINDEXFILE, "DL1ABC\\"), std::vector<int32_t>{1});
  // The backslash ends the call within the key, so a longer call with the same beginning would not
  // match.
  EXPECT_EQ(found_from(logdb::CALLINDEXFILE, "XX9ABC\\"), std::vector<int32_t>{6});
  // Both QSOs of that day, ordered by time: 0002 is record 5, 0105 is record 6.
  EXPECT_EQ(found_from(logdb::DATETIMEINDEXFILE, "881127"), (std::vector<int32_t>{5, 6}));
  // Date and time together, ten digits, narrow the search to the one QSO at 1240.
  EXPECT_EQ(found_from(logdb::DATETIMEINDEXFILE, "8811261240"), std::vector<int32_t>{3});
  EXPECT_EQ(found_from(logdb::WORKPREFIXINDEXFILE, "K\\"), (std::vector<int32_t>{2, 4}));  // "28" before "7"
  // The log must be closed before entries() reads the index straight from its file.
  logdb::CLEANUPDATABASE();

  // Every QSO has its card-to-print entry and nothing else is in the QSL index.
  std::set<IndexEntry> expected;
  // The key is cut to 19 characters to match the index entries. Record numbers start at 1 because
  // record 0 is the header, hence i + 1.
  for (std::size_t i = 0; i < qsos.size(); ++i)
    expected.insert({std::string(logdb::card_to_print_key(qsos[i]).view().substr(0, 19)), static_cast<int32_t>(i + 1)});
  const std::vector<IndexEntry> qsl = entries("CONTEST", logdb::kQslIndexExt);
  EXPECT_EQ(std::set<IndexEntry>(qsl.begin(), qsl.end()), expected);
  // The set comparison would hide an entry that occurs twice; the plain count does not.
  EXPECT_EQ(qsl.size(), qsos.size());
}

// The counterpart of the --qsl import: the records carry "N", and the QSL index must exist but
// hold no entry.
TEST_F(StationTest, WithoutQslNoQsoIsMarkedForALabel) {
  write_file("CQ88WWSB.RES", contest_lines());
  ASSERT_EQ(run({"CONTEST", "CQ88WWSB.RES", "--no-qsl"}), 0);
  for (const logdb::QSOREC& q : open_log("CONTEST")) {
    EXPECT_EQ(q.QSLSENT.view(), "N") << q.CALL.view();
    EXPECT_EQ(q.QSLRCVD.view(), "N") << q.CALL.view();
  }
  logdb::CLEANUPDATABASE();
  EXPECT_TRUE(entries("CONTEST", logdb::kQslIndexExt).empty());
  expect_check_passes("CONTEST");
}

// The first run fills an empty log in bulk; the second finds QSOs there and stores each one with
// its keys. Both ways must leave a log that passes the check.
TEST_F(StationTest, ASecondImportStoresEveryQsoAgainAndCountsThem) {
  write_file("CQ88WWSB.RES", contest_lines());
  ASSERT_EQ(run({"CONTEST", "CQ88WWSB.RES"}), 0);
  std::string out;
  ASSERT_EQ(run({"CONTEST", "CQ88WWSB.RES"}, &out), 0);
  EXPECT_EQ(out,
            "6 QSOs from CQ88WWSB.RES stored in the log CONTEST\n"
            "6 QSOs were in the log already (same call, date, time, band and mode): stored again\n");
  // Six from each run: without --skip-duplicates the duplicates are counted and stored.
  EXPECT_EQ(open_log("CONTEST").size(), 12u);
  logdb::CLEANUPDATABASE();
  expect_check_passes("CONTEST");

  // Left out on request; the summary still counts them.
  ASSERT_EQ(run({"CONTEST", "CQ88WWSB.RES", "--skip-duplicates"}, &out), 0);
  // Each call is now in the log twice, yet the count is 6 and not 12, because the search for a QSO
  // ends at its first match.
  EXPECT_EQ(out,
            "0 QSOs from CQ88WWSB.RES stored in the log CONTEST\n"
            "6 QSOs were in the log already (same call, date, time, band and mode): left out\n");
  EXPECT_EQ(open_log("CONTEST").size(), 12u);
  logdb::CLEANUPDATABASE();
  expect_check_passes("CONTEST");
}

TEST_F(StationTest, DuplicatesAreCountedAgainstTheQsosThatWereThereBefore) {
  // A log of two QSOs, the second deleted: its record is on the free list.
  logdb::INITTACCESS();
  logdb::RADIDEZIFILENAME = "CONTEST";
  // The log's name has to be set before this call, which opens the files by it.
  logdb::OPENDATABASE();
  logdb::QSOREC kept;
  // The fields are spelled as the import stores them, "14" for " 20" and "CW" for "599"; otherwise
  // the third line of the file would not match this QSO.
  kept.CALL = "G3XYZ";
  kept.PREFIX = "G";
  kept.QSODATE = "881126";
  kept.QSOTIME = "1200";
  kept.BAND = "14";
  kept.MODE = "CW";
  kept.QSLSENT = "N";
  kept.QSLRCVD = "N";
  logdb::add_qso(kept);
  logdb::QSOREC gone = kept;
  gone.CALL = "G4ABC";
  const int32_t r = logdb::add_qso(gone).record;
  // Record 1 stays and record 2 becomes free, while the file keeps its length of 3 with the
  // header. The log still holds a QSO, so the import does not run in bulk.
  logdb::delete_qso(r, gone);
  logdb::CLEANUPDATABASE();

  // The same new QSO twice, the first into the freed record, and one the log holds.
  write_file("TWICE.RES", {res_line("11/26/88", "1300", " 20", "DL1ABC", "599"),
                           res_line("11/26/88", "1300", " 20", "DL1ABC", "599"),
                           res_line("11/26/88", "1200", " 20", "G3XYZ", "599")});
  std::string out;
  ASSERT_EQ(run({"CONTEST", "TWICE.RES", "--skip-duplicates"}, &out), 0);
  // The second DL1ABC finds the first in record 2, but that record is known as reused by this
  // import, so it does not count. Only G3XYZ matches a QSO from before, record 1.
  EXPECT_EQ(out,
            "2 QSOs from TWICE.RES stored in the log CONTEST\n"
            "1 QSO was in the log already (same call, date, time, band and mode): left out\n");
  const auto qsos = open_log("CONTEST");
  // Records 1 and 2 and one appended: the freed place was filled before the file grew.
  ASSERT_EQ(qsos.size(), 3u);
  EXPECT_EQ(qsos[1].CALL.view(), "DL1ABC");  // the freed record, taken again
  EXPECT_EQ(qsos[2].CALL.view(), "DL1ABC");
  logdb::CLEANUPDATABASE();
  expect_check_passes("CONTEST");
}

TEST_F(StationTest, BadLinesAreSkippedWithTheirNumbersAndAnEmptyLineEndsTheImport) {
  write_file("BAD.RES", {
                            res_line("11/26/88", "1234", " 20", "DL1ABC", "599"),
                            res_line("11/26/88", "1235", " 12", "DL2ABC", "599"),
                            res_line("112688", "1236", " 20", "DL3ABC", "599"),
                            res_line("11/26/88", "12x7", " 20", "DL4ABC", "599"),
                            res_line("11/26/88", "1238", " 40", "DL5ABC", "59 "),
                            "",
                            res_line("11/26/88", "1239", " 20", "DL6ABC", "599"),
                        });
  std::string out;
  // Skipped lines and an early end are told in the summary but do not change the exit code.
  ASSERT_EQ(run({"CONTEST", "BAD.RES"}, &out), 0);
  EXPECT_EQ(out,
            "CONTEST is a new log\n"
            "2 QSOs from BAD.RES stored in the log CONTEST\n"
            "3 lines skipped:\n"
            "  line 2: band \" 12\" in columns 20-22 is not 10, 15, 20, 40, 80 or 160\n"
            "  line 3: date \"112688\" has no \"/\"\n"
            "  line 4: time \"12x7\" in columns 10-13 is not four digits HHMM\n"
            "line 6 is empty or holds no blank: the import ended there\n");
  const auto qsos = open_log("CONTEST");
  ASSERT_EQ(qsos.size(), 2u);
  EXPECT_EQ(qsos[0].CALL.view(), "DL1ABC");
  EXPECT_EQ(qsos[1].CALL.view(), "DL5ABC");
  EXPECT_EQ(qsos[1].BAND.view(), "7");  // not the band of a line before it
  logdb::CLEANUPDATABASE();
  expect_check_passes("CONTEST");
}

TEST_F(StationTest, CabrilloLogsAreReadByTheirQsoLines) {
  write_file("contest.log",
             {"START-OF-LOG: 3.0", "CONTEST: CQ-WW-CW", "CALLSIGN: N0CALL", "CATEGORY-OPERATOR: SINGLE-OP", "",
              "QSO: 14025 CW 2024-11-23 1203 N0CALL 599 04 DL1ABC 599 14",
              "QSO:  3795 PH 2024-11-23 1204 N0CALL 59 04 g3xyz 57 14",
              "QSO: 14085 RY 2024-11-23 1205 N0CALL 599 04 JA1XYZ 599 25",
              "QSO:    50 CW 2024-11-23 1206 N0CALL 599 04 W1AW 599 05",
              "X-QSO: 21025 CW 2024-11-23 1207 N0CALL 599 04 K1AR 599 05", "END-OF-LOG:",
              "QSO: 21025 CW 2024-11-23 1208 N0CALL 599 04 K1AR 599 05"},
             "\n");
  std::string out;
  ASSERT_EQ(run({"CONTEST", "contest.log", "--qsl"}, &out), 0);
  EXPECT_EQ(out,
            "CONTEST is a new log\n"
            "3 QSOs from contest.log stored in the log CONTEST (Cabrillo log)\n"
            "1 line skipped:\n"
            "  line 9: frequency \"50\" is not on one of the nine bands 1.8 to 28 MHz\n");
  const auto qsos = open_log("CONTEST");
  ASSERT_EQ(qsos.size(), 3u);
  EXPECT_EQ(qsos[0].MODE.view(), "CW");
  EXPECT_EQ(qsos[0].PREFIX.view(), "DL");
  EXPECT_EQ(qsos[1].CALL.view(), "G3XYZ");
  EXPECT_EQ(qsos[1].MODE.view(), "SSB");
  EXPECT_EQ(qsos[1].BAND.view(), "3.5");
  EXPECT_EQ(qsos[1].RSTSENT.view(), "59");
  EXPECT_EQ(qsos[1].RSTRCVD.view(), "57");
  // RY is stored as ASK, and the year loses its century: 2024-11-23 becomes "241123".
  EXPECT_EQ(qsos[2].MODE.view(), "ASK");
  EXPECT_EQ(qsos[2].QSODATE.view(), "241123");
  EXPECT_EQ(qsos[2].QSLSENT.view(), "Y");
  logdb::CLEANUPDATABASE();
  expect_check_passes("CONTEST");
}

// The contest file is opened before the log is created, so a failure there must leave none of the
// log's files behind.
TEST_F(StationTest, AMissingFileIsReportedAndNoLogIsMade) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run({"CONTEST", "NOSUCH.RES"}), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "resload: cannot open NOSUCH.RES: No such file or directory\n");
  std::filesystem::create_directory(dir_.path() / "ADIR.RES");
  ::testing::internal::CaptureStderr();
  // The directory itself opens without an error; the reason comes from the file type test in
  // LogFile::open.
  EXPECT_EQ(run({"CONTEST", "ADIR.RES"}), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "resload: cannot open ADIR.RES: it is a directory\n");
  for (const char* ext : {".DAT", ".NOT", ".IXC", ".IXN", ".IXQ", ".IXW", ".ixt"})
    EXPECT_FALSE(exists(std::string("CONTEST") + ext)) << ext;
}

// The summary names the file as it is spelled on disk, not as it was typed.
TEST_F(StationTest, TheFileIsFoundWithoutRegardToCase) {
  write_file("CQ88WWSB.RES", contest_lines());
  std::string out;
  ASSERT_EQ(run({"CONTEST", "cq88wwsb.res"}, &out), 0);
  EXPECT_NE(out.find("6 QSOs from CQ88WWSB.RES"), std::string::npos) << out;
}

// Wrong usage ends with 2, a file that cannot be opened with 1. A.RES does not exist here, so a 2
// also shows that the arguments are judged before the file is looked for.
TEST_F(StationTest, WrongUsageIsRefused) {
  const std::vector<std::vector<std::string>> cases = {
      {"CONTEST"},
      {"CONTEST", "A.RES", "B.RES"},
      {"CONTEST", "A.RES", "--qsl", "--no-qsl"},
      {"CONTEST", "A.RES", "--fast"},
      {"--qsl"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "A.RES"},  // 31 characters
      {"../CONTEST", "A.RES"},
      {"", "A.RES"},
      {"-C"},
  };
  for (const auto& args : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run(args), 2) << args.front();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("resload: "), std::string::npos);
  }
  // Several cases name CONTEST as the log, and none of them may have created it.
  EXPECT_FALSE(exists("CONTEST.DAT"));
}

// Help goes to standard output with exit code 0. Only fragments are compared, so the rest of the
// wording can change freely.
TEST_F(StationTest, HelpDescribesBothWays) {
  std::string out;
  EXPECT_EQ(run({"--help"}, &out), 0);
  EXPECT_NE(out.find("usage: resload\n"), std::string::npos);
  EXPECT_NE(out.find("resload [-C DIR] LOG FILE [--qsl | --no-qsl] [--skip-duplicates]"), std::string::npos);
  EXPECT_NE(out.find("Cabrillo"), std::string::npos);
}

}  // namespace
}  // namespace importer::testing
