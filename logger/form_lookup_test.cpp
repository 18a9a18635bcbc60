// The entry form against the command-line lookup: for the same files and date, the prefix,
// country, bearing, distance and sun times in the form's cells are the fields of the lookup's
// line, and the QSO stores the prefix the line names. Stations with and without a usable
// "USER" record, calls with a known prefix, an unknown one and one whose record has no position.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "logger/logger_fixture.h"
#include "lookup/callview.h"

namespace logger::testing {
namespace {

struct Station {
  const char* name;
  std::vector<PrefixRow> rows;
  bool user_position;  // the "USER" record gives a position
};
void PrintTo(const Station& s, std::ostream* os) { *os << s.name; }

std::vector<PrefixRow> with_rows(std::vector<PrefixRow> rows, std::vector<PrefixRow> more) {
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

std::vector<PrefixRow> without_user() {
  std::vector<PrefixRow> rows;
  for (const PrefixRow& r : standard_prefix_rows())
    if (std::string(r.code) != "USER") rows.push_back(r);
  return rows;
}

const PrefixRow kNoPosition{"XX", "XX", "Nowhere Island", "abc", "10.0"};

std::vector<Station> stations() {
  std::vector<PrefixRow> bad_user = without_user();
  bad_user.push_back({"USER", "", kUserCall, "north", "71.1"});
  return {
      {"WithUser", with_rows(standard_prefix_rows(), {kNoPosition}), true},
      {"NoUserRecord", with_rows(without_user(), {kNoPosition}), false},
      {"UserPositionNotANumber", with_rows(bad_user, {kNoPosition}), false},
  };
}

struct Call {
  const char* call;
  const char* stored;    // the prefix the QSO keeps
  bool position;         // the prefix's record gives a position
};
const Call kCalls[] = {
    {"DL1ABC", "DL", true},    {"ZS6AB", "ZS", true},  {"JA1XYZ", "JA", true},
    {"G3A/P", "G", true},      {"QQ1ABC", "UNK", false},  // no record matches
    {"XX1A", "XX", false},     // a record whose latitude is not a number
};

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
  while (fields.size() < 8) fields.emplace_back();  // trailing empty fields
  return fields;
}

std::string trimmed(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

class FormLookupTest : public LoggerTest, public ::testing::WithParamInterface<Station> {};

TEST_P(FormLookupTest, TheFormShowsWhatTheLookupPrints) {
  const Station& station = GetParam();
  for (const Call& c : kCalls) {
    SCOPED_TRACE(c.call);
    LoggerTest::TearDown();
    LoggerTest::SetUp();
    write_config();
    make_reference_files(station.rows);
    // The call, Enter through the computed fields to the band, F2 stores; the next entry then
    // waits for its first key with this one still on the form.
    EXPECT_EQ(run_logger(std::string("N" "A") + c.call + "\r\xbc"), -1);

    const std::vector<std::string> line =
        split_tabs(lookup::lookup_line(c.call, lookup::view_call(c.call, "890305")));
    EXPECT_EQ(line[0], c.call);
    EXPECT_EQ(line[2], c.stored);
    EXPECT_EQ(trimmed(form(6, 1, 5)), line[2]);    // Pfx
    EXPECT_EQ(trimmed(form(20, 1, 25)), line[3]);  // Cntry
    EXPECT_EQ(trimmed(form(51, 1, 3)), line[4]);   // Az
    EXPECT_EQ(trimmed(form(46, 2, 5)), line[5]);   // Miles
    EXPECT_EQ(trimmed(form(7, 2, 4)), line[6]);    // Rise
    EXPECT_EQ(trimmed(form(20, 2, 4)), line[7]);   // Set

    // Bearing and distance need both positions, the sun times only the station's.
    const bool bearing = station.user_position && c.position;
    EXPECT_EQ(line[4].empty(), !bearing);
    EXPECT_EQ(line[5].empty(), !bearing);
    EXPECT_EQ(line[6].empty(), !c.position);
    EXPECT_EQ(line[7].empty(), !c.position);

    const auto all = qsos();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].PREFIX, c.stored);
  }
}

INSTANTIATE_TEST_SUITE_P(Stations, FormLookupTest, ::testing::ValuesIn(stations()),
                         [](const ::testing::TestParamInfo<Station>& param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace logger::testing
