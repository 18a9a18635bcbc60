#include "lookup/pfxfind.h"

#include <gtest/gtest.h>

#include <optional>

#include "lookup/azsun.h"
#include "lookup/test_files.h"

namespace lookup {
namespace {

using fixtures::make_prefix_db;
using fixtures::make_translations;
using fixtures::ScratchDir;

TEST(CandidatePrefix, EveryFormOfCall) {
  struct Case {
    const char* call;
    const char* candidate;
  };
  const Case cases[] = {
      {"DL1ABC", "DL1AB"},   // no "/": the first five characters
      {"W1AW", "W1AW"},
      {"DL1ABC/P", "DL1AB"},  // portable and /A suffixes are dropped
      {"DL1ABC/A", "DL1AB"},
      {"DL1ABC/M", "M"},      // any other one-letter suffix is the shorter part
      {"F/DL1ABC", "F"},      // a country prefix in front
      {"K1ABC/VP9", "VP9"},   // or behind
      {"VP2E/W1AW", "VP2E"},  // equal lengths: the first part
      {"W1AW/VP2E", "W1AW"},
      {"DL/W1AW/P", "P"},     // three parts: the ordered tests, the last that holds wins
      {"VK9/W1AW/M", "M"},
      {"DL/W1AW/QRP", "DL"},
      {"W1AW/4/A", "A"},
      {"AB/CD/EF", "EF"},     // three equal parts: the third
      {"W1AW/4", "W4"},       // call-area digit after a digit in second place
      {"VE3ABC/2", "VE2"},    // after a digit in third place
      {"JA1ABC/1", "JA1"},
      {"PA/DL1ABC/3", "3"},   // the call's own second and third characters are no digits
      {"3/W1AW", "3"},
      {"ABCDEFGHIJKLMNOP", "ABCDE"},
      {"W1AW/", ""},
      {"/P", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(candidate_prefix(c.call).str(), c.candidate) << c.call;
    STR5 out = "junk";
    GETPREFIX(c.call, out);  // no translation table open: the same
    EXPECT_EQ(out.str(), c.candidate) << c.call;
  }
}

class PrefixDb : public ::testing::Test {
 protected:
  ScratchDir dir;
  void SetUp() override {
    make_prefix_db({
        {"DL", "DL", "Germany", "51.00", "-10.00"},
        {"K", "K", "United States", "37.60", "91.87"},
        {"KH6", "KH6", "Hawaii", "21.12", "157.48"},
        {"3V", "3V", "Tunisia", "35.40", "-9.32"},
        {"ZS", "ZS", "South Africa", "-29.08", "-22.17"},
        {"A", "A", "Somewhere", "1", "2"},
        {"Q", "Q", "Q-land", "3.5", "+4"},
        {"BAD", "BAD", "No position", "north", "12"},
        {"UA", "UA", "European Russia", "53.65", "-41.37"},
        {"VE3", "VE", "Canada", "45.00", "80.00"},  // a prefix counted under another
    });
    make_translations({
        {"KH7", "KH6"},
        {"TS", "3V"},
        {"3DA0ABC", "ZS"},  // a whole call (key "3DA0A")
        {"AB", "ABC"},      // leads back into itself: ABC is not held
        {"QQ", "QR"},       // two that lead into each other
        {"QR", "QQ"},
        {"U", "UA"},
    });
  }
  static std::string find(const char* text) {
    STR13 p = text;
    FINDTHEPREFIX(p);
    return p.str();
  }
  static std::string via_call(const char* call) {
    STR5 candidate;
    GETPREFIX(call, candidate);
    STR13 p = candidate;
    FINDTHEPREFIX(p);
    return p.str();
  }
};

TEST_F(PrefixDb, LongestBeginningHeld) {
  EXPECT_EQ(find("DL1AB"), "DL");
  EXPECT_EQ(pfxfind.PREFIXRECORD.COUNTRY, "Germany");
  EXPECT_EQ(find("KH6XX"), "KH6");
  EXPECT_EQ(find("K1ABC"), "K");
  EXPECT_EQ(find("DL"), "DL");
  EXPECT_EQ(find("XYZ"), "No Px");
  EXPECT_EQ(find(""), "No Px");
}

TEST_F(PrefixDb, TranslationsOnTheWayDown) {
  EXPECT_EQ(find("KH7AB"), "KH6");
  EXPECT_EQ(pfxfind.PREFIXRECORD.COUNTRY, "Hawaii");
  EXPECT_EQ(find("TS7N"), "3V");
  // A whole call held in the translation table: candidate "ZSX", the search drops the "X".
  STR5 candidate;
  GETPREFIX("3DA0ABC", candidate);
  EXPECT_EQ(candidate, "ZSX");
  EXPECT_EQ(pfxfind.STANDARDPREFIX, "ZSX");
  EXPECT_EQ(via_call("3DA0ABC"), "ZS");
  EXPECT_EQ(via_call("TS7N/P"), "3V");
}

TEST_F(PrefixDb, TranslationLoopsEnd) {
  // AB -> ABC, which is not held and shortens to AB again: followed once, then A is found.
  EXPECT_EQ(find("AB1XY"), "A");
  // QQ -> QR -> QQ: each followed once, then the shortening reaches Q.
  EXPECT_EQ(find("QQ1"), "Q");
  EXPECT_EQ(find("QR"), "Q");
}

TEST(WholeCallTranslation, MarkedStandardPrefixThatIsItselfHeldOrTranslated) {
  // The "X" after a whole call's standard prefix must not lead the search elsewhere: UA9X is a
  // received prefix of its own (to UA), and VK9X a prefix of the database.
  ScratchDir dir;
  make_prefix_db({
      {"UA", "UA", "European Russia", "53.65", "-41.37"},
      {"UA9", "UA9", "Asiatic Russia", "55.88", "-84.08"},
      {"VK9", "VK9", "Somewhere else", "-29.00", "-168.00"},
      {"VK9X", "VK9X", "Christmas Island", "-10.48", "-105.63"},
      {"ZS", "ZS", "South Africa", "-29.08", "-22.17"},
  });
  make_translations({{"RW0A", "UA9"}, {"UA9X", "UA"}, {"AX9", "VK9"}, {"3DA0A", "ZS"}});
  struct Case {
    const char* call;
    const char* candidate;
    const char* found;
    const char* standard;  // STANDARDPREFIX as the call's own translation lookup leaves it
  };
  const Case cases[] = {
      {"RW0A", "UA9", "UA9", "UA9X"},  // the marker UA9X would be translated to UA
      {"AX9", "VK9", "VK9", "VK9X"},   // the marker VK9X is held
      {"3DA0ABC", "ZSX", "ZS", "ZSX"},  // an ordinary marker stays
      {"UA9XAB", "UA9XA", "UA", ""},   // a call under the other translation keeps it
  };
  for (const Case& c : cases) {
    STR5 candidate;
    GETPREFIX(c.call, candidate);
    EXPECT_EQ(candidate.str(), c.candidate) << c.call;
    EXPECT_EQ(pfxfind.STANDARDPREFIX.str(), c.standard) << c.call;
    STR13 p = candidate;
    FINDTHEPREFIX(p);
    EXPECT_EQ(p.str(), c.found) << c.call;
  }
}

TEST_F(PrefixDb, PositionsAndCountry) {
  double lat = 0, lon = 0;
  GETLATLONG("DL1AB", lat, lon);
  EXPECT_DOUBLE_EQ(lat, 51.0);
  EXPECT_DOUBLE_EQ(lon, -10.0);
  STR5 prefix = "VE3AB";
  std::string country;
  GETLATLONG(prefix, lat, lon);
  GETPREFIXCOUNTRY(prefix, prefix, country);  // the form's call: prefix as both arguments
  EXPECT_EQ(prefix, "VE");
  EXPECT_EQ(country, "Canada");

  lat = lon = 5;
  GETLATLONG("XYZ", lat, lon);
  EXPECT_EQ(lat, kUnknownLatitude);
  EXPECT_EQ(lon, 5);  // unchanged
  GETPREFIXCOUNTRY("No Px", prefix, country);
  EXPECT_EQ(prefix, "No Px");
  EXPECT_EQ(country, "Prefix not in File");

  GETLATLONG("Q", lat, lon);  // "+4" reads as a number
  EXPECT_DOUBLE_EQ(lat, 3.5);
  EXPECT_DOUBLE_EQ(lon, 4);
  GETLATLONG("BAD", lat, lon);  // a found record whose position is not a number
  EXPECT_EQ(lat, kUnknownLatitude);
  EXPECT_EQ(pfxfind.PREFIXRECORD.COUNTRY, "No position");
}

TEST_F(PrefixDb, NoUserRecord) {
  std::string call = "junk";
  double lat = 1, lon = 1;
  INITUSER(call, lat, lon);
  EXPECT_EQ(call, "");
  EXPECT_EQ(lat, kUnknownLatitude);
  // "USER" would shorten to "U", which translates to UA: the operator is not put in Russia.
  GETLATLONG("USER", lat, lon);
  EXPECT_EQ(lat, kUnknownLatitude);
}

TEST_F(PrefixDb, TeachingATranslation) {
  EXPECT_FALSE(add_translation("end", "DL").stored);
  EXPECT_FALSE(add_translation("End", "").stored);
  EXPECT_EQ(find("XY1AB"), "No Px");

  const auto stored = add_translation("xy1abcdefghijklm", "dl");
  ASSERT_TRUE(stored.stored);
  EXPECT_EQ(stored.record.INPREFIX, "XY1ABCDEFGHIJ");
  EXPECT_EQ(stored.record.OUTPREFIX, "DL");
  EXPECT_EQ(stored.record.PREFIXTRANSCODE, "XY1AB");
  EXPECT_EQ(recalled_text(stored.record), "Menu 334 Recalled data:XY1ABCDEFGHIJ  DL");
  EXPECT_EQ(find("XY1AB"), "DL");
  EXPECT_EQ(via_call("XY1ABZ"), "DL");
}

TEST(PrefixNoFiles, EveryLookupFindsNothing) {
  ScratchDir dir;
  STR13 p = "DL1AB";
  FINDTHEPREFIX(p);
  EXPECT_EQ(p, "No Px");
  double lat = 0, lon = 0;
  GETLATLONG("DL", lat, lon);
  EXPECT_EQ(lat, kUnknownLatitude);
  std::string call;
  INITUSER(call, lat, lon);
  EXPECT_EQ(lat, kUnknownLatitude);
  EXPECT_FALSE(add_translation("KH7", "KH6").stored);
}

TEST(UserRecord, CallAndPosition) {
  ScratchDir dir;
  make_prefix_db({{"USER", "USER", "W1AW", "41.71", "72.73"}, {"DL", "DL", "Germany", "51", "-10"}});
  std::string call;
  double lat = 0, lon = 0;
  INITUSER(call, lat, lon);
  EXPECT_EQ(call, "W1AW");
  EXPECT_DOUBLE_EQ(lat, 41.71);
  EXPECT_DOUBLE_EQ(lon, 72.73);
  GETLATLONG("USER", lat, lon);
  EXPECT_DOUBLE_EQ(lat, 41.71);
}

TEST(PositionText, Numbers) {
  struct Case {
    const char* text;
    bool number;
    double value;
  };
  const Case cases[] = {{"51.00", true, 51},   {"-114.23", true, -114.23}, {" 7.5 ", true, 7.5},
                        {"+4", true, 4},       {"12.", true, 12},          {".5", true, 0.5},
                        {"1e1", true, 10},     {"", false, 0},             {"north", false, 0},
                        {"12,5", false, 0},    {"-", false, 0},            {"nan", false, 0},
                        {"inf", false, 0},     {"0x1A", false, 0},         {"1e", false, 0}};
  for (const auto& c : cases) {
    double v = -1;
    EXPECT_EQ(read_position_text(c.text, v), c.number) << c.text;
    if (c.number) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
}

TEST(PositionText, HemispheresAreReadInTheStoredConvention) {
  struct Case {
    const char* text;
    bool is_latitude;
    std::optional<double> value;  // latitude north, longitude west positive
  };
  const Case cases[] = {
      {"50.1N", true, 50.1},     {"33.9 s", true, -33.9},   {"-33.9", true, -33.9},
      {"8.7E", false, -8.7},     {"95.68W", false, 95.68},  {" 72.73 w ", false, 72.73},
      {"-8.7", false, -8.7},     {"180W", false, 180},      {"0E", false, 0},
      {"8.7E", true, {}},        {"50.1N", false, {}},      {"-8.7E", false, {}},
      {"+50N", true, {}},        {"N", true, {}},           {"91N", true, {}},
      {"180.5E", false, {}},     {"8.7EE", false, {}},      {"", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<double> v = read_operator_position(c.text, c.is_latitude);
    ASSERT_EQ(v.has_value(), c.value.has_value());
    if (v) {
      EXPECT_DOUBLE_EQ(*v, *c.value);
    }
  }
  EXPECT_EQ(position_as_understood(50.1, -8.7), "50.10 N 8.70 E");
  EXPECT_EQ(position_as_understood(-33.9, 95.68), "33.90 S 95.68 W");
}

}  // namespace
}  // namespace lookup
