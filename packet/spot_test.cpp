/*
 * Checks two steps that lead from a cluster line to a band of the log: parse_spot on whole lines,
 * good and bad, and band_of_frequency on values in kHz. Both tests walk a table and name the
 * failing row through SCOPED_TRACE.
 */
#include "packet/spot.h"

#include <gtest/gtest.h>

#include "packet/bandplan.h"

namespace packet {
namespace {

TEST(Spot, TheStandardFormIsReadAndAnythingElseIsNot) {
  struct Case {
    const char* line;
    bool spot;
    const char *spotter, *call, *comment, *time;
    double khz;
  };
  // Good rows cover a lower-case call, a locator after the time, a missing comment, tabs and
  // trailing blanks. The bad rows mostly spoil one part of a good line; 2460Z and 2400Z both fail
  // because hour 24 is out of range.
  const Case cases[] = {
      {"DX de W3LPL:     14025.0  DL1ABC       CQ up 2                     1234Z", true, "W3LPL",
       "DL1ABC", "CQ up 2", "1234", 14025.0},
      {"DX de K1TTT-#:   21074.0  vk2xyz       FT8 -12dB                   0915Z FN32", true,
       "K1TTT-#", "VK2XYZ", "FT8 -12dB", "0915", 21074.0},
      {"DX de G4ABC:      1830  ZS6/DL1ABC   2359Z", true, "G4ABC", "ZS6/DL1ABC", "", "2359", 1830},
      {"DX de G4ABC: 7005.5 OH2BH\tloud\t0000z   ", true, "G4ABC", "OH2BH", "loud", "0000", 7005.5},
      {"DX de W3LPL:     14025.0  DL1ABC       no time", false, "", "", "", "", 0},
      {"DX de W3LPL:     14025.0  DL1ABC       CQ 2460Z", false, "", "", "", "", 0},
      {"DX de W3LPL:     14025.0  DL1ABC       CQ 2400Z", false, "", "", "", "", 0},
      {"DX de W3LPL:     14025.0  CQ           1234Z", false, "", "", "", "", 0},  // no call
      {"DX de W3LPL:     14.025.  DL1ABC       1234Z", false, "", "", "", "", 0},
      {"DX de W3LPL:     fourteen DL1ABC       1234Z", false, "", "", "", "", 0},
      {"DX de W3 LPL:    14025.0  DL1ABC       1234Z", false, "", "", "", "", 0},
      {"DX de :          14025.0  DL1ABC       1234Z", false, "", "", "", "", 0},
      {"dx de W3LPL:     14025.0  DL1ABC       1234Z", false, "", "", "", "", 0},
      {"To ALL de W3LPL: 14025.0  DL1ABC       1234Z", false, "", "", "", "", 0},
      {"", false, "", "", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::optional<Spot> s = parse_spot(c.line);
    // A mismatch here ends the test, so later rows do not run; a wrong field below is reported and
    // the loop goes on.
    ASSERT_EQ(s.has_value(), c.spot);
    // Refused lines have no fields to compare, so the blanks and zeros in their rows are
    // placeholders.
    if (!s) continue;
    EXPECT_EQ(s->spotter, c.spotter);
    EXPECT_EQ(s->call, c.call);
    EXPECT_EQ(s->comment, c.comment);
    EXPECT_EQ(s->time, c.time);
    EXPECT_DOUBLE_EQ(s->khz, c.khz);
  }
}

TEST(BandPlan, FrequenciesToTheLogsBandsEdgesIncluded) {
  struct Case {
    double khz;
    const char* band;  // "" for none
  };
  // Edges belong to their band: 7300 still gives "7", while 7300.1 gives none. 5357 falls between
  // two bands, and 50125 and 0 lie beyond either end of the table.
  const Case cases[] = {
      {1799.9, ""},  {1800, "1.8"},   {2000, "1.8"},   {3500, "3.5"},  {3999.9, "3.5"},
      {5357, ""},    {7000, "7"},     {7300, "7"},     {7300.1, ""},   {10100, "10"},
      {10150, "10"}, {14000, "14"},   {14350, "14"},   {18068, "18"},  {18168, "18"},
      {21000, "21"}, {21450, "21"},   {24890, "24"},   {24990, "24"},  {28000, "28"},
      {29700, "28"}, {29700.1, ""},   {50125, ""},     {0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.khz);
    const auto band = band_of_frequency(c.khz);
    // A missing band is turned into an empty string, so one comparison serves both kinds of row.
    EXPECT_EQ(band ? std::string(*band) : std::string(), c.band);
  }
}

}  // namespace
}  // namespace packet
