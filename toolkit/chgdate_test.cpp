#include "toolkit/chgdate.h"

#include <gtest/gtest.h>

#include "platform/system.h"

namespace toolkit {
namespace {

TEST(DateConversionTest, StoredToWordAndBack) {
  struct Case {
    const char* num;
    const char* word;
  } cases[] = {
      {"880101", "01Jan88"}, {"991231", "31Dec99"}, {"881225", "25Dec88"},
      {"260704", "04Jul26"}, {"050615", "15Jun05"},
  };
  for (const Case& c : cases) {
    Str<7> word;
    NUMTOWORDDATE(Str<6>(c.num), word);
    EXPECT_EQ(word, c.word);
    Str<6> num;
    WORDDATETONUM(num, word);
    EXPECT_EQ(num, c.num);
  }
}

TEST(DateConversionTest, MonthNamesInAnyCase) {
  for (const char* word : {"25DEC88", "25dec88", "25Dec88", "25dEc88"}) {
    Str<6> num;
    WORDDATETONUM(num, word);
    EXPECT_EQ(num, "881225") << word;
  }
}

TEST(DateConversionTest, DamagedMonthsStayVisible) {
  EXPECT_EQ(num_to_word_date("881325"), "25???88");
  EXPECT_EQ(num_to_word_date("88xx25"), "25???88");
  EXPECT_EQ(num_to_word_date("880025"), "25???88");
  EXPECT_EQ(word_date_to_num("25Dex88"), "88??25");
  EXPECT_EQ(num_to_word_date(""), "???");
}

class CheckTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::start_headless(); }
  // A check reports its verdict and beeps exactly once when, and only when, it fails.
  static void expect_check(void (*check)(std::string_view, bool&), const char* text, bool want) {
    const int before = platform::bell_count();
    bool error = !want;
    check(text, error);
    EXPECT_EQ(error, want) << text;
    EXPECT_EQ(platform::bell_count() - before, want ? 1 : 0) << text;
  }
};

TEST_F(CheckTest, Dates) {
  struct Case {
    const char* text;
    bool error;
  } cases[] = {
      {"25Dec88", false}, {"25DEC88", false}, {"25dec88", false}, {"31Feb88", false},
      {"01Jan00", false}, {"31Dec99", false},
      {"00Jan88", true},  // day below "01"
      {"32Jan88", true},  // day above "31"
      {"4Jan88", true},   // a one-digit day compares as text: "4J" > "31"
      {"25Dex88", true},  // month
      {"25Dec8", false},  // "8" lies between "00" and "99" as text
      {"25Dec", true},    // empty year is below "00"
      {"25Dec8A", false}, // "8A" is below "99"
      {"25Dec9A", true},  // "9A" is above "99"
      {"", true},
  };
  for (const Case& c : cases) expect_check(CHECKDATE, c.text, c.error);
}

TEST_F(CheckTest, Times) {
  struct Case {
    const char* text;
    bool error;
  } cases[] = {
      {"0000", false}, {"2359", false}, {"1430", false},
      {"2400", true},  {"1260", true},
      {"930", true},   // hour "93" above "23"
      {"2460", true},  // both parts wrong: still one beep
      {"12", true},    // empty minute
      {"", true},
      {"1a00", false}, // "1a" lies between "00" and "23" as text
  };
  for (const Case& c : cases) expect_check(CHECKTIME, c.text, c.error);
}

TEST_F(CheckTest, ChecksLeaveTheTextAlone) {
  Str<7> date = "25dec88";
  bool error = true;
  CHECKDATE(date, error);
  EXPECT_FALSE(error);
  EXPECT_EQ(date, "25dec88");
}

}  // namespace
}  // namespace toolkit
