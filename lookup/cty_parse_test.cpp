/*
 * Exercises the country-file parser on a stored fixture and on a text built in place, then the
 * formatting of decimal positions. parse_cty returns entities and errors side by side, so a
 * damaged record is reported while its neighbours still come through. Entities are picked by
 * index, which ties the expectations to the order of records in the fixture.
 */
#include <gtest/gtest.h>

#include "lookup/cty.h"
#include "lookup/test_files.h"

namespace lookup {
namespace {

std::string fixture(const char* name) {
  return fixtures::read_file(fixtures::fixture_path(name));
}

TEST(CtyParse, SmallFixture) {
  const auto parsed = parse_cty(fixture("cty_small.dat"));
  ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front();
  ASSERT_EQ(parsed.entities.size(), 13u);

  const auto& dl = parsed.entities[0];
  EXPECT_EQ(dl.name, "Fed. Rep. of Germany");
  EXPECT_EQ(dl.primary, "DL");
  EXPECT_TRUE(dl.award);
  EXPECT_DOUBLE_EQ(dl.latitude, 51.0);
  // Longitude counts west as positive, so 10 degrees east is -10.
  EXPECT_DOUBLE_EQ(dl.longitude, -10.0);
  EXPECT_EQ(dl.prefixes.size(), 16u);
  EXPECT_EQ(dl.exact_calls, std::vector<std::string>{"DL0XYZ/LH"});
  EXPECT_EQ(dl.line, 1);

  const auto& usa = parsed.entities[1];
  EXPECT_EQ(usa.line, 3);
  EXPECT_EQ(usa.prefixes[5], "W");
  EXPECT_EQ(usa.prefixes[6], "W6");  // overrides (zone, position) dropped

  const auto& sicily = parsed.entities[7];
  EXPECT_EQ(sicily.primary, "IT9");
  EXPECT_FALSE(sicily.award);

  const auto& japan = parsed.entities[9];  // aliases over two lines
  EXPECT_EQ(japan.prefixes.size(), 6u);
  EXPECT_EQ(japan.exact_calls.size(), 1u);

  EXPECT_EQ(parsed.entities[10].primary, "3D2/c");
  EXPECT_TRUE(parsed.entities[10].prefixes.empty());
}

TEST(CtyParse, CarriageReturnsAndDamagedRecords) {
  const std::string text =
      "Monaco:  14:  27:  EU:   43.73:    -7.40:    -1.0:  3A:\r\n    3A,=3A/4Z5KJ/LH;\r\n"
      "Broken:  14:  27:  EU:   north:    -7.40:    -1.0:  XX:\r\n    XX;\r\n"
      "Short:  14:  27;\r\n"
      "Mauritius:  39:  53:  AF:  -20.35:   -57.50:    -4.0:  3B8:\r\n    3B8;\r\n"
      "Unended:  39:  53:  AF:  -20.35:   -57.50:    -4.0:  ZZ:\r\n    ZZ\r\n";
  const auto parsed = parse_cty(text);
  ASSERT_EQ(parsed.entities.size(), 2u);
  EXPECT_EQ(parsed.entities[0].prefixes, std::vector<std::string>{"3A"});
  EXPECT_EQ(parsed.entities[1].primary, "3B8");
  EXPECT_EQ(parsed.entities[1].line, 6);
  ASSERT_EQ(parsed.errors.size(), 3u);
  // rfind with position 0 matches only at the start, so the wording after the line number stays
  // free.
  EXPECT_EQ(parsed.errors[0].rfind("line 3:", 0), 0u) << parsed.errors[0];
  EXPECT_EQ(parsed.errors[1].rfind("line 5:", 0), 0u) << parsed.errors[1];
  EXPECT_EQ(parsed.errors[2].rfind("line 8:", 0), 0u) << parsed.errors[2];
}

TEST(CtyParse, ShortDecimalTexts) {
  EXPECT_EQ(short_decimal_text(51.0), "51.00");
  EXPECT_EQ(short_decimal_text(-114.23), "-114.23");
  EXPECT_EQ(short_decimal_text(-0.001), "0.00");
  // Two decimals would take eight characters; with one the text has seven, like -114.23 above.
  EXPECT_EQ(short_decimal_text(-1234.567), "-1234.6");
  EXPECT_EQ(short_decimal_text(12.346), "12.35");
}

}  // namespace
}  // namespace lookup
