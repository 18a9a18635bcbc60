/*
 * Checks the code page conversion from three sides: chosen bytes against their characters, bytes 1
 * to 255 for printable and distinct results, and whole strings as UTF-8.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace platform {
namespace {

TEST(Cp437, ShowsTheCharactersTheScreensUse) {
  const struct {
    uint8_t byte;
    char32_t shown;
  } cases[] = {
      {0xC9, U'╔'}, {0xBB, U'╗'}, {0xC8, U'╚'}, {0xBC, U'╝'}, {0xCD, U'═'}, {0xBA, U'║'},
      {0x18, U'↑'}, {0x19, U'↓'}, {0x1A, U'→'}, {0x1B, U'←'}, {0x11, U'◄'}, {0xC4, U'─'},
      {0xD9, U'┘'}, {0xB0, U'░'}, {0xB3, U'│'}, {0xDA, U'┌'}, {0xDB, U'█'}, {0xDF, U'▀'},
      {0x01, U'☺'}, {0x07, U'•'}, {0x0F, U'☼'}, {0x1F, U'▼'}, {0x7F, U'⌂'}, {0x80, U'Ç'},
      {0x81, U'ü'}, {0x9C, U'£'}, {0xA5, U'Ñ'}, {0xAF, U'»'}, {0xE0, U'α'}, {0xE1, U'ß'},
      {0xE3, U'π'}, {0xEA, U'Ω'}, {0xF8, U'°'}, {0xFD, U'²'}, {0xFE, U'■'}, {'A', U'A'},
      {' ', U' '}, {'~', U'~'}, {0x00, U' '},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437_to_unicode(c.byte), c.shown) << "byte " << int(c.byte);
  }
}

TEST(Cp437, EveryByteShowsItsOwnPrintableCharacter) {
  std::set<char32_t> seen;
  // Byte 0 is left out because it shows as a blank, which byte 0x20 would then repeat.
  for (int b = 1; b < 256; ++b) {
    const char32_t u = cp437_to_unicode(static_cast<uint8_t>(b));
    // Rules out both control ranges but admits 0xA0, the no-break space of byte 0xFF; below
    // 0x10000 a character needs at most three UTF-8 bytes.
    EXPECT_TRUE(u >= 0x20 && !(u >= 0x7F && u < 0xA0) && u < 0x10000) << "byte " << b;
    EXPECT_TRUE(seen.insert(u).second) << "byte " << b << " repeats another";
  }
}

TEST(Cp437, TextBecomesUtf8) {
  EXPECT_EQ(cp437_to_utf8("\xC9\xCD\xBB"), "╔═╗");
  EXPECT_EQ(cp437_to_utf8("Ok \x11\xC4\xD9 \x81"), "Ok ◄─┘ ü");
  EXPECT_EQ(cp437_to_utf8(""), "");
}

}  // namespace
}  // namespace platform
