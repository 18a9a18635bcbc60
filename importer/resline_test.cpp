/*
 * Runs the line parsers over tables of sample lines, one table per kind of outcome. Good lines are
 * compared field by field through expect_fields; for skipped lines a piece of the reason is looked
 * for, so the tables also pin down which check caught the fault. A wrong kind ends the test at
 * once, because ASSERT_EQ leaves the test body and the rows after it are not run.
 */
#include "importer/resline.h"

#include <gtest/gtest.h>

#include <string>

#include "importer/import_fixture.h"

namespace importer::testing {
namespace {

// The values in want stand in the order call, date, time, band, mode, report sent, report
// received.
struct ResCase {
  std::string line;
  QsoFields want;
};

// The rows cover the six bands of a result file and reports on both sides of "59 ", the text that
// parts CW from phone. The sent report is not read from the line but follows from the mode, so a
// received "579" goes with a sent "59".
TEST(ResultLine, FieldsFromTheirColumns) {
  const ResCase cases[] = {
      // The Part's example: 11/26/88 1234.
      {res_line("11/26/88", "1234", " 20", "DL1ABC", "599"), {"DL1ABC", "881126", "1234", "14", "CW", "599", "599"}},
      // Every part zero-padded: 1/05/89 is 890105, not 89105.
      {res_line("1/05/89", "0001", " 10", "G3XYZ", "579"), {"G3XYZ", "890105", "0001", "28", "SSB", "59", "579"}},
      {res_line("3/7/90", "2359", "160", "K1AR", "59 "), {"K1AR", "900307", "2359", "1.8", "SSB", "59", "59 "}},
      {res_line("12/31/88", "1200", " 40", "JA1XYZ", "589"), {"JA1XYZ", "881231", "1200", "7", "SSB", "59", "589"}},
      {res_line("12/31/88", "1200", " 40", "JA1XYZ", "5NN"), {"JA1XYZ", "881231", "1200", "7", "CW", "599", "5NN"}},
      {res_line("6/1/88", "1200", " 80", "VE3ABC", "599"), {"VE3ABC", "880601", "1200", "3.5", "CW", "599", "599"}},
      {res_line("6/1/88", "1200", " 15", "W1AW", "599"), {"W1AW", "880601", "1200", "21", "CW", "599", "599"}},
      // A call followed by blanks (and whatever stands after them) is stored without them; a
      // call longer than the record's 12 characters keeps 12; a long call is not cut to the
      // length of the date.
      {res_line("1/5/89", "1200", " 20", "VP2V/W6ABC", "599"), {"VP2V/W6ABC", "890105", "1200", "14", "CW", "599", "599"}},
      {res_line("1/5/89", "1200", " 20", "AB1CDEFGHIJKL", "599"), {"AB1CDEFGHIJK", "890105", "1200", "14", "CW", "599", "599"}},
      // A line ending in the report's columns: "59" alone is below "59 ".
      {res_line("1/5/89", "1200", " 20", "K1AR", "59"), {"K1AR", "890105", "1200", "14", "SSB", "59", "59"}},
  };
  for (const ResCase& c : cases) {
    const ParsedLine p = parse_result_line(c.line);
    // The reason is printed too, so that a row wrongly skipped shows which check refused it.
    ASSERT_EQ(p.kind, LineKind::kQso) << c.line << ": " << p.reason;
    expect_fields(p.qso, c.want, c.line);
  }
}

// The parser stops at its first complaint, so a row shows its own reason only when the fields
// before it are good: date, then time, band and call. The line that stops after the time therefore
// names the band, not the missing call.
TEST(ResultLine, LinesThatAreNoQsoAreSkippedWithTheReason) {
  const std::pair<std::string, const char*> cases[] = {
      {res_line("11/26/88", "1234", " 12", "DL1ABC", "599"), "band \" 12\""},
      {res_line("11/26/88", "1234", "   ", "DL1ABC", "599"), "band \"   \""},
      {res_line("11/26/88", "1234", " 6", "DL1ABC", "599"), "band \" 6 \""},
      {res_line("112688", "1234", " 20", "DL1ABC", "599"), "has no \"/\""},
      {res_line("13/26/88", "1234", " 20", "DL1ABC", "599"), "is not month/day/year"},
      {res_line("11/26", "1234", " 20", "DL1ABC", "599"), "is not month/day/year"},
      {res_line("11/26/1", "1234", " 20", "DL1ABC", "599"), "is not month/day/year"},
      {res_line("11/26/88", "12:3", " 20", "DL1ABC", "599"), "time \"12:3\""},
      {res_line("11/26/88", "2460", " 20", "DL1ABC", "599"), "time \"2460\""},
      {"11/26/88 1234", "band \"\""},  // a line that stops after the time
      {res_line("11/26/88", "1234", " 20", "", "599"), "no call sign"},
  };
  for (const auto& [line, reason] : cases) {
    const ParsedLine p = parse_result_line(line);
    ASSERT_EQ(p.kind, LineKind::kSkip) << line;
    // A part of the reason is enough, so the wording around it may change. The blanks inside the
    // quotes count: " 6 " shows that the three columns are quoted untrimmed.
    EXPECT_NE(p.reason.find(reason), std::string::npos) << line << " -> " << p.reason;
  }
}

// What counts is the missing blank, not the content: a lone valid date ends the import just as an
// empty line does.
TEST(ResultLine, ALineWithoutABlankEndsTheImport) {
  EXPECT_EQ(parse_result_line("").kind, LineKind::kEnd);
  EXPECT_EQ(parse_result_line("11/26/88").kind, LineKind::kEnd);
  EXPECT_EQ(parse_result_line("\x1a").kind, LineKind::kEnd);  // a DOS end-of-file mark
}

// The tag has to open the line, though a UTF-8 mark may stand before it; the last row has it
// further on.
TEST(Cabrillo, FirstLineTellsTheFormat) {
  EXPECT_TRUE(is_cabrillo("START-OF-LOG: 3.0"));
  EXPECT_TRUE(is_cabrillo("start-of-log: 3.0"));
  EXPECT_TRUE(is_cabrillo("\xEF\xBB\xBFSTART-OF-LOG: 3.0"));
  EXPECT_FALSE(is_cabrillo("11/26/88 1234      20 START-OF-LOG:"));
}

// The rows reach the nine bands and the three stored modes. The FT8 row sends -10 but stores
// "599", since the sent report comes from the mode, while the received -12 is kept as it stands.
// Its halves are two words long, those of the other rows three, so the call is found by halving
// and not at a fixed position.
TEST(Cabrillo, QsoLinesOfEachModeGroup) {
  struct Case {
    const char* line;
    QsoFields want;
  };
  const Case cases[] = {
      {"QSO: 14025 CW 2024-11-23 1203 N0CALL 599 05 DL1ABC 599 14",
       {"DL1ABC", "241123", "1203", "14", "CW", "599", "599"}},
      {"QSO:  3795 PH 2024-10-26 0001 N0CALL 59 05 g3xyz 57 14",
       {"G3XYZ", "241026", "0001", "3.5", "SSB", "59", "57"}},
      {"QSO: 21200 SSB 2024-10-26 0002 N0CALL 59 05 JA1XYZ 59 25",
       {"JA1XYZ", "241026", "0002", "21", "SSB", "59", "59"}},
      {"QSO: 28400 USB 2024-10-26 0003 N0CALL 59 05 K1AR 59 05",
       {"K1AR", "241026", "0003", "28", "SSB", "59", "59"}},
      {"QSO: 7150 LSB 2024-10-26 0004 N0CALL 59 05 VE3ABC 59 04",
       {"VE3ABC", "241026", "0004", "7", "SSB", "59", "59"}},
      {"QSO: 29600 FM 2024-10-26 0005 N0CALL 59 05 W1AW 59 05",
       {"W1AW", "241026", "0005", "28", "SSB", "59", "59"}},
      {"QSO: 1850 AM 2024-10-26 0006 N0CALL 59 05 W1AW 59 05",
       {"W1AW", "241026", "0006", "1.8", "SSB", "59", "59"}},
      {"QSO: 14085 RY 2024-09-28 1200 N0CALL 599 CA DL1ABC 599 DL",
       {"DL1ABC", "240928", "1200", "14", "ASK", "599", "599"}},
      {"QSO: 10140 DG 2024-09-28 1201 N0CALL 599 CA DL1ABC 589 DL",
       {"DL1ABC", "240928", "1201", "10", "ASK", "599", "589"}},
      {"QSO: 18100 FT8 2024-09-28 1202 N0CALL -10 DL1ABC -12",
       {"DL1ABC", "240928", "1202", "18", "ASK", "599", "-12"}},
      // A transmitter number at the end of a multi-transmitter log; a frequency with a fraction.
      {"QSO: 24895.5 CW 2024-09-28 1203 N0CALL 599 05 DL1ABC 599 14 1",
       {"DL1ABC", "240928", "1203", "24", "CW", "599", "599"}},
  };
  for (const Case& c : cases) {
    const ParsedLine p = parse_cabrillo_line(c.line);
    ASSERT_EQ(p.kind, LineKind::kQso) << c.line << ": " << p.reason;
    expect_fields(p.qso, c.want, c.line);
  }
}

// X-QSO: is passed over because the tag has to open the line. In the skipped rows the fields
// before the bad one are good, as the parser checks word count, frequency, mode, date and time in
// that order.
TEST(Cabrillo, OtherLinesAndBadQsoLines) {
  EXPECT_EQ(parse_cabrillo_line("CALLSIGN: N0CALL").kind, LineKind::kIgnore);
  EXPECT_EQ(parse_cabrillo_line("X-QSO: 14025 CW 2024-11-23 1203 N0CALL 599 DL1ABC 599").kind, LineKind::kIgnore);
  EXPECT_EQ(parse_cabrillo_line("").kind, LineKind::kIgnore);
  EXPECT_EQ(parse_cabrillo_line("END-OF-LOG:").kind, LineKind::kEnd);
  const std::pair<const char*, const char*> skipped[] = {
      {"QSO: 50 CW 2024-11-23 1203 N0CALL 599 DL1ABC 599", "frequency \"50\""},         // 6 m
      {"QSO: 144 PH 2024-11-23 1203 N0CALL 59 DL1ABC 59", "frequency \"144\""},
      {"QSO: 5357 CW 2024-11-23 1203 N0CALL 599 DL1ABC 599", "frequency \"5357\""},     // 60 m
      {"QSO: 14025 SSTVX 2024-11-23 1203 N0CALL 599 DL1ABC 599", "mode \"SSTVX\""},
      {"QSO: 14025 CW 23-11-2024 1203 N0CALL 599 DL1ABC 599", "date \"23-11-2024\""},
      {"QSO: 14025 CW 2024-11-23 12:03 N0CALL 599 DL1ABC 599", "time \"12:03\""},
      {"QSO: 14025 CW 2024-11-23 1203", "needs"},
  };
  for (const auto& [line, reason] : skipped) {
    const ParsedLine p = parse_cabrillo_line(line);
    ASSERT_EQ(p.kind, LineKind::kSkip) << line;
    EXPECT_NE(p.reason.find(reason), std::string::npos) << line << " -> " << p.reason;
  }
}

// Both ends of a range are inside it, so 2000 has a band and 2001 has none. The sign and the empty
// text are refused before a number is made.
TEST(Cabrillo, BandEdges) {
  EXPECT_EQ(band_of_khz("1800"), "1.8");
  EXPECT_EQ(band_of_khz("2000"), "1.8");
  EXPECT_EQ(band_of_khz("2001"), "");
  EXPECT_EQ(band_of_khz("14350"), "14");
  EXPECT_EQ(band_of_khz("14351"), "");
  EXPECT_EQ(band_of_khz("29700"), "28");
  EXPECT_EQ(band_of_khz("29701"), "");
  EXPECT_EQ(band_of_khz("-14025"), "");
  EXPECT_EQ(band_of_khz(""), "");
}

}  // namespace
}  // namespace importer::testing
