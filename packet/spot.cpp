/*
 * Turns a DX cluster's spot line into its fields, or into nothing when a part does not fit. The
 * fixed start and the colon give the spotter; the rest is cut into words, which are judged from
 * both ends: frequency and call in front, time at the back, with whatever lies between as the
 * comment. The small tests on characters and words keep no state, so lines can be parsed in any
 * order.
 */
#include "packet/spot.h"

#include <charconv>
#include <vector>

namespace packet {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The pieces are views into text, not copies, so the caller's characters must outlive them;
// parse_spot also relies on this to work out offsets. Trailing blanks add no empty word.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

bool read_khz(std::string_view w, double& khz) {
  if (w.empty() || !is_digit(w.front()) || !is_digit(w.back())) return false;
  for (char c : w)
    if (!is_digit(c) && c != '.') return false;
  // Two points pass the checks above, but from_chars stops at the second: "14.0.25" leaves ".25"
  // unread, so the end test refuses it.
  const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), khz);
  return ec == std::errc() && end == w.data() + w.size();
}

// Letters, digits and "/", with at least one letter and one digit (a call, not a word).
bool is_call(std::string_view w) {
  if (w.empty() || w.size() > 12) return false;
  bool letter = false, digit = false;
  for (char c : w) {
    if (is_letter(c))
      letter = true;
    else if (is_digit(c))
      digit = true;
    else if (c != '/')
      return false;
  }
  return letter && digit;
}

bool is_time(std::string_view w) {
  if (w.size() != 5 || (w[4] != 'Z' && w[4] != 'z')) return false;
  for (int i = 0; i < 4; ++i)
    if (!is_digit(w[i])) return false;
  // Hours run to 23 and minutes to 59: 2359Z passes, while 2400Z fails on its hour.
  return (w[0] - '0') * 10 + (w[1] - '0') < 24 && w[2] < '6';
}

bool is_locator(std::string_view w) {
  if (w.size() != 4 && w.size() != 6) return false;
  const auto field = [](char c) { c = upper(c); return c >= 'A' && c <= 'R'; };
  const auto sub = [](char c) { c = upper(c); return c >= 'A' && c <= 'X'; };
  return field(w[0]) && field(w[1]) && is_digit(w[2]) && is_digit(w[3]) &&
         (w.size() == 4 || (sub(w[4]) && sub(w[5])));
}

}  // namespace

std::optional<Spot> parse_spot(std::string_view line) {
  if (line.substr(0, kSpotStart.size()) != kSpotStart) return std::nullopt;
  line.remove_prefix(kSpotStart.size());
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  Spot spot;
  spot.spotter = std::string(line.substr(0, colon));
  if (spot.spotter.find_first_of(" \t") != std::string::npos) return std::nullopt;

  const std::string_view rest = line.substr(colon + 1);
  std::vector<std::string_view> w = words(rest);
  // A last word shaped like a locator is dropped only when a time stands before it. In "21074.0
  // vk2xyz FT8 -12dB 0915Z FN32" FN32 goes, and 0915Z becomes the last word, as the next check
  // needs.
  if (w.size() >= 4 && is_locator(w.back()) && is_time(w[w.size() - 2])) w.pop_back();
  if (w.size() < 3 || !read_khz(w[0], spot.khz) || !is_call(w[1]) || !is_time(w.back()))
    return std::nullopt;
  for (char c : w[1]) spot.call.push_back(upper(c));
  spot.time = std::string(w.back().substr(0, 4));
  if (w.size() > 3) {
    // The comment is cut from the line instead of being joined from words, so blanks inside it
    // survive. With three words there is none, and w[2] would be the time.
    const auto from = static_cast<std::size_t>(w[2].data() - rest.data());
    const auto to = static_cast<std::size_t>(w[w.size() - 2].data() - rest.data()) + w[w.size() - 2].size();
    spot.comment = std::string(rest.substr(from, to - from));
  }
  return spot;
}

}  // namespace packet
