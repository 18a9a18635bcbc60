/*
 * Turns a typed grid locator into the centre of its smallest given cell, or into a refusal text.
 * Pairs are checked in order and the first bad one ends the reading. Sums run in degrees east and
 * north, and the longitude changes sign only at the end. looks_like_locator tests just the first
 * character, so text it accepts may still be refused.
 */
#include "lookup/locator.h"

#include <cctype>

#include "toolkit/misctool.h"

namespace lookup {
namespace {

// The letter's place from 'A' when it lies within 'A'..last in either case, else -1.
int letter_index(char c, char last) {
  const char upper = toolkit::upcase(c);
  return upper >= 'A' && upper <= last ? upper - 'A' : -1;
}

int digit_index(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

GridLocator refused(std::string_view why) {
  GridLocator g;
  g.refusal = why;
  return g;
}

}  // namespace

GridLocator read_grid_locator(std::string_view text) {
  const std::string_view t = toolkit::trim_blanks(text);
  if (t.size() != 4 && t.size() != 6) return refused("4 or 6 characters (JO40, FN31pr)");
  const int field_lon = letter_index(t[0], 'R');
  const int field_lat = letter_index(t[1], 'R');
  if (field_lon < 0 || field_lat < 0) return refused("the first two are letters A to R");
  const int square_lon = digit_index(t[2]);
  const int square_lat = digit_index(t[3]);
  if (square_lon < 0 || square_lat < 0) return refused("the third and fourth are digits");

  GridLocator g;
  // South-west corner of the square: JO40 has indices 9, 14, 4 and 0, giving 8 east and 50 north;
  // the half square added below makes it 9 and 50.5.
  double east = -180.0 + 20.0 * field_lon + 2.0 * square_lon;
  double north = -90.0 + 10.0 * field_lat + 1.0 * square_lat;
  g.text = {static_cast<char>('A' + field_lon), static_cast<char>('A' + field_lat), t[2], t[3]};
  if (t.size() == 6) {
    const int sub_lon = letter_index(t[4], 'X');
    const int sub_lat = letter_index(t[5], 'X');
    // refused builds a new result, so the text already stored in g is not returned.
    if (sub_lon < 0 || sub_lat < 0) return refused("the fifth and sixth are letters A to X");
    east += sub_lon * (5.0 / 60.0) + 2.5 / 60.0;
    north += sub_lat * (2.5 / 60.0) + 1.25 / 60.0;
    g.text += static_cast<char>('a' + sub_lon);
    g.text += static_cast<char>('a' + sub_lat);
  } else {
    east += 1.0;
    north += 0.5;
  }
  g.ok = true;
  g.latitude = north;
  g.longitude = -east;
  return g;
}

bool looks_like_locator(std::string_view text) {
  const std::string_view t = toolkit::trim_blanks(text);
  // isalpha is undefined for negative char values, hence the cast.
  return !t.empty() && std::isalpha(static_cast<unsigned char>(t[0]));
}

}  // namespace lookup
