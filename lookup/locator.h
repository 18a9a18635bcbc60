#pragma once
// Maidenhead grid locators as a position an operator types: a field of two letters A-R (20 by
// 10 degrees of longitude and latitude, counted from 180 W and 90 S), a square of two digits
// (2 by 1 degrees) and optionally a subsquare of two letters A-X (5 by 2.5 minutes). The
// position is the centre of the last pair given.
#include <string>
#include <string_view>

namespace lookup {

struct GridLocator {
  bool ok = false;
  double latitude = 0;   // of the centre, north positive
  double longitude = 0;  // of the centre, WEST positive, as the prefix database keeps it
  std::string text;      // as locators are written: "JO40", "FN31pr"
  std::string refusal;   // when not ok: what a locator is that the text is not
};

// A locator of 4 or 6 characters in any case, blanks around it allowed; anything else is
// refused with a word for the operator ("the third and fourth are digits").
GridLocator read_grid_locator(std::string_view text);

// Whether an operator's position text is meant as a locator rather than degrees: degrees begin
// with a digit, a sign or a point, a locator with a letter.
bool looks_like_locator(std::string_view text);

}  // namespace lookup
