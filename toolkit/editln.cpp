// The key scan and the field line editor.
//
// Positions: P counts the characters before the cursor (0 = before the first, up to LEN), so
// the cursor stands in column X + P and the character under it is S[P].
#include "toolkit/editln.h"

#include <algorithm>
#include <cstring>

#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/misctool.h"

namespace toolkit {

namespace {

// How long a key scan that had nothing to give rests before it is asked again.
constexpr int kIdlePollMs = 5;

void write_blanks(int n) {
  for (int i = 0; i < n; ++i) platform::write_char(' ');
}

void write_from(const std::string& s, std::size_t from, std::size_t most) {
  if (from < s.size()) platform::write(std::string_view(s).substr(from, most));
}

}  // namespace

CHARSET charset_range(uint8_t first, uint8_t last) {
  CHARSET set;
  for (int c = first; c <= last; ++c) set.set(static_cast<std::size_t>(c));
  return set;
}

CHARSET charset_of(std::initializer_list<uint8_t> codes) {
  CHARSET set;
  for (uint8_t c : codes) set.set(c);
  return set;
}

uint8_t read_key_code() {
  uint8_t ch = platform::read_key();
  if (ch == kNullKey && platform::key_pressed()) {
    ch = platform::read_key();
    if (ch < 128) ch = static_cast<uint8_t>(ch + 128);
  }
  return ch;
}

uint8_t SCANKEY() {
  const uint8_t ch = read_key_code();
  if (ch == kCtrlC) ABORT("Program terminated by user");
  return ch;
}

uint8_t wait_for_key(KeyScan scan) {
  for (;;) {
    const uint8_t ch = scan();
    if (ch != kNullKey) return ch;
    platform::delay_ms(kIdlePollMs);
  }
}

namespace {

struct Notice {
  bool shown = false;
  uint8_t saved[platform::kCols * 2] = {};  // the row's cells before the notice
};
Notice& notice() {
  static Notice n;
  return n;
}

}  // namespace

void show_error_notice(std::string_view message) {
  Notice& n = notice();
  if (!n.shown) std::memcpy(n.saved, platform::display_cell(1, platform::kRows), sizeof n.saved);
  n.shown = true;
  const std::string text = " Error: " + std::string(message) + " ";
  for (int x = 1; x < platform::kCols; ++x) {  // the last cell of the screen is never written
    uint8_t* cell = platform::display_cell(x, platform::kRows);
    const std::size_t i = static_cast<std::size_t>(x - 1);
    cell[0] = i < text.size() ? static_cast<uint8_t>(text[i]) : n.saved[i * 2];
    cell[1] = i < text.size() ? 0x4F : n.saved[i * 2 + 1];  // white on red
  }
}

void clear_error_notice() {
  Notice& n = notice();
  if (!n.shown) return;
  std::memcpy(platform::display_cell(1, platform::kRows), n.saved, sizeof n.saved);
  n.shown = false;
}

void edit_text(std::string& S, std::size_t capacity, EditField field, const CHARSET& LEGALCHARS,
               const CHARSET& terminators, uint8_t& TC, KeyScan scan, bool fold_upper) {
  const int x = field.X;
  const int y = field.Y;
  const std::size_t width = field.LEN;
  const std::size_t limit = std::min(width, capacity);

  platform::set_cursor_visible(true);
  platform::move_cursor(x, y);
  platform::write(S);
  std::size_t p = 0;
  bool first = true;
  uint8_t ch = 0;
  for (;;) {
    platform::move_cursor(x + static_cast<int>(p), y);
    ch = wait_for_key(scan);
    clear_error_notice();
    if (fold_upper) ch = upcase(ch);
    if (terminators[upcase(ch)]) break;

    if (ch >= 32 && ch <= 126) {
      if (p < limit && LEGALCHARS[ch]) {
        if (first) {
          // The first character typed replaces the old value.
          write_blanks(static_cast<int>(width));
          S.erase(p);
          platform::move_cursor(x + static_cast<int>(p), y);
        }
        if (S.size() >= limit) S.resize(limit - 1);
        S.insert(S.begin() + static_cast<std::ptrdiff_t>(p), static_cast<char>(ch));
        write_from(S, p, width);
        ++p;
      } else {
        BEEP();
        if (p >= limit && LEGALCHARS[ch]) {
          // Typed past the end: say so rather than let the character vanish.
          show_error_notice("The field holds " + std::to_string(limit) + " characters");
        }
      }
    } else {
      switch (ch) {
        case kCtrlS:
        case LEFTKEY:
          if (p > 0) --p;
          break;
        case kCtrlD:
        case RIGHTKEY:
          if (p < S.size()) ++p;
          break;
        case kCtrlA:
        case HOMEKEY:
          p = 0;
          break;
        case kCtrlF:
        case ENDKEY:
          p = S.size();
          break;
        case kCtrlG:
        case DELKEY:
          if (p < S.size()) {
            S.erase(p, 1);
            write_from(S, p, width);
            platform::write_char(' ');
          }
          break;
        case BS:
          if (p > 0) {
            S.erase(p - 1, 1);
            platform::write_char('\b');
            write_from(S, p - 1, width);
            platform::write_char(' ');
            --p;
          }
          break;
        case kCtrlY:
          write_blanks(static_cast<int>(width > p ? width - p : 0));
          if (p < S.size()) S.erase(p);
          break;
        default:
          break;  // Ins, Ctrl-T, Alt-T and the rest do nothing here
      }
    }
    first = false;
  }
  p = S.size();
  platform::move_cursor(x + static_cast<int>(p), y);
  write_blanks(static_cast<int>(width > p ? width - p : 0));
  TC = upcase(ch);
}

void move_by_key(int& f, uint8_t key, int last) {
  switch (key) {
    case kCtrlE:
    case UPKEY:
      f = f == 0 ? last : f - 1;
      break;
    case TAB:
    case CR:
    case kCtrlX:
    case DOWNKEY:
      f = f == last ? 0 : f + 1;
      break;
    default:
      break;
  }
}

bool form_done(int f, uint8_t key) {
  return (key == CR && f == 0) || key == F2 || key == ESC;
}

}  // namespace toolkit
