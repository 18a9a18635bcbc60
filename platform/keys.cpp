// Escape sequences to PC key codes.
//
// Sequences understood (P = parameters, m = xterm modifier parameter 1 + shift 1 + alt 2 + ctrl 4):
//   ESC [ A/B/C/D, ESC O A/B/C/D, ESC [ 1;m A ...        arrows (modifiers ignored)
//   ESC [ H/F, ESC O H/F, ESC [ 1 ~ / 4 ~, 7 ~ / 8 ~     Home, End
//   ESC [ 2 ~, 3 ~, 5 ~, 6 ~                              Ins, Del, PgUp, PgDn
//   ESC O P..S, ESC [ 1;m P..S, ESC O m P..S              F1 .. F4 (xterm, tmux)
//   ESC [ [ A..E                                          F1 .. F5 (Linux console)
//   ESC [ 11..15 ~, 17..21 ~, 23 ~, 24 ~ (;m)             F1 .. F12
//   ESC [ Z                                               Shift-Tab
//   ESC O M, ESC O j..y, ESC O X                          keypad in application mode
//   ESC letter                                            Alt-letter
// '$' and '^' in place of '~' are rxvt's Shift and Ctrl forms. Every other complete sequence is
// dropped, as are UTF-8 characters beyond ASCII (no field of the programs takes them).
#include "platform/keys.h"

#include <cassert>

namespace platform {
namespace {

constexpr int kMaxParamBytes = 16;

// PC scan codes of the letters A .. Z.
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

bool is_letter(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

uint8_t tilde_key(int n, Modifiers mods) {
  switch (n) {
    case 1: case 7: return kKeyHome;
    case 2: return kKeyIns;
    case 3: return kKeyDel;
    case 4: case 8: return kKeyEnd;
    case 5: return kKeyPgUp;
    case 6: return kKeyPgDn;
    case 11: case 12: case 13: case 14: case 15: return function_key_code(n - 10, mods);
    case 17: case 18: case 19: case 20: case 21: return function_key_code(n - 11, mods);
    case 23: case 24: return function_key_code(n - 12, mods);
    default: return 0;
  }
}

uint8_t cursor_key(uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return kKeyUp;
    case 'B': return kKeyDown;
    case 'C': return kKeyRight;
    case 'D': return kKeyLeft;
    case 'H': return kKeyHome;
    case 'F': return kKeyEnd;
    default: return 0;
  }
}

}  // namespace

uint8_t alt_letter_code(uint8_t letter) {
  if (!is_letter(letter)) return 0;
  const int index = (letter | 0x20) - 'a';
  return static_cast<uint8_t>(kLetterScan[index] + 128);
}

uint8_t function_key_code(int n, Modifiers mods) {
  if (n < 1 || n > 12) return 0;
  // F1 .. F10 are scan codes 59 .. 68, with Shift 84 .. 93, Ctrl 94 .. 103, Alt 104 .. 113.
  // F11 and F12 lie above 128 already: 133/134, Shift 135/136, Ctrl 137/138, Alt 139/140.
  if (n <= 10) {
    const int base = mods.alt ? 104 : mods.ctrl ? 94 : mods.shift ? 84 : 59;
    return static_cast<uint8_t>(base + n - 1 + 128);
  }
  const int base = mods.alt ? 139 : mods.ctrl ? 137 : mods.shift ? 135 : 133;
  return static_cast<uint8_t>(base + n - 11);
}

void KeyDecoder::feed(uint8_t byte) {
  switch (mode_) {
    case Mode::kGround: ground(byte); break;
    case Mode::kEscape: escape(byte); break;
    case Mode::kCsi:
    case Mode::kSs3: sequence(byte); break;
    case Mode::kUtf8:
      if ((byte & 0xC0) == 0x80) {
        if (--utf8_left_ == 0) mode_ = Mode::kGround;
      } else {
        mode_ = Mode::kGround;  // a broken character: drop what came and read this byte anew
        ground(byte);
      }
      break;
  }
}

void KeyDecoder::feed(std::string_view bytes) {
  for (char c : bytes) feed(static_cast<uint8_t>(c));
}

void KeyDecoder::ground(uint8_t byte) {
  if (byte == 0x1B) {
    mode_ = Mode::kEscape;
  } else if (byte == 0x7F || byte == 0x08) {
    emit(kKeyBackspace);
  } else if (byte < 0x80) {
    emit(byte);  // 0 (Ctrl-Space) is dropped by emit: 0 means "no key" to the key scans
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    utf8_left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    mode_ = Mode::kUtf8;
  }
  // stray continuation bytes and invalid lead bytes are dropped
}

void KeyDecoder::escape(uint8_t byte) {
  params_.clear();
  unusual_ = false;
  linux_fkey_ = false;
  if (byte == '[') {
    mode_ = Mode::kCsi;
  } else if (byte == 'O') {
    mode_ = Mode::kSs3;
  } else if (byte == 0x1B) {
    emit(kKeyEsc);  // Esc pressed twice, or Esc before a sequence: the second ESC starts anew
  } else if (is_letter(byte)) {
    emit(alt_letter_code(byte));
    mode_ = Mode::kGround;
  } else if (byte < 0x20) {
    emit(kKeyEsc);  // Esc followed at once by a control key: both count
    mode_ = Mode::kGround;
    ground(byte);
  } else {
    mode_ = Mode::kGround;  // Alt with a digit, a sign or a non-ASCII character: no PC code
    if (byte >= 0x80) ground(byte);
  }
}

void KeyDecoder::sequence(uint8_t byte) {
  if (mode_ == Mode::kCsi && byte == '[' && params_.empty() && !linux_fkey_ && !unusual_) {
    linux_fkey_ = true;
    return;
  }
  if (byte >= 0x30 && byte <= 0x3F) {  // parameter bytes
    if (byte != ';' && (byte < '0' || byte > '9')) unusual_ = true;  // private markers, ':'
    if (params_.size() < kMaxParamBytes) {
      params_ += static_cast<char>(byte);
    } else {
      unusual_ = true;
    }
    return;
  }
  // rxvt ends its Shift forms with '$', an intermediate byte by the standard.
  const bool rxvt_shift = byte == '$' && mode_ == Mode::kCsi && !params_.empty() && !unusual_;
  if (byte >= 0x20 && byte <= 0x2F && !rxvt_shift) {  // intermediate bytes
    unusual_ = true;
    return;
  }
  if ((byte >= 0x40 && byte <= 0x7E) || rxvt_shift) {  // final byte
    const bool csi = mode_ == Mode::kCsi;
    mode_ = Mode::kGround;
    if (unusual_) return;
    if (linux_fkey_) {
      if (byte >= 'A' && byte <= 'E' && params_.empty()) emit(function_key_code(byte - 'A' + 1, {}));
    } else if (csi) {
      finish_csi(byte);
    } else {
      finish_ss3(byte);
    }
    return;
  }
  // A control byte or a byte above 0x7E cuts the sequence short: drop it, take the byte anew.
  mode_ = Mode::kGround;
  ground(byte);
}

void KeyDecoder::timeout() {
  if (mode_ == Mode::kEscape) emit(kKeyEsc);
  if (mode_ == Mode::kSs3 && params_.empty()) emit(alt_letter_code('O'));
  mode_ = Mode::kGround;
}

uint8_t KeyDecoder::take_key() {
  assert(!keys_.empty());
  const uint8_t k = keys_.front();
  keys_.pop_front();
  return k;
}

void KeyDecoder::reset() {
  mode_ = Mode::kGround;
  params_.clear();
  unusual_ = linux_fkey_ = false;
  utf8_left_ = 0;
  keys_.clear();
}

std::vector<int> KeyDecoder::numbers() const {
  std::vector<int> out{0};
  for (char c : params_) {
    if (c == ';') {
      out.push_back(0);
    } else if (out.back() < 10000) {
      out.back() = out.back() * 10 + (c - '0');
    }
  }
  return out;
}

Modifiers KeyDecoder::modifiers(int param) const {
  if (param < 2) return {};
  const int bits = param - 1;
  return Modifiers{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

void KeyDecoder::finish_csi(uint8_t final_byte) {
  const std::vector<int> p = numbers();
  const int mod_param = p.size() > 1 ? p[1] : 0;
  if (uint8_t k = cursor_key(final_byte)) {
    emit(k);
    return;
  }
  switch (final_byte) {
    case 'a': emit(kKeyUp); return;  // rxvt's shifted arrows
    case 'b': emit(kKeyDown); return;
    case 'c': emit(kKeyRight); return;
    case 'd': emit(kKeyLeft); return;
    case 'Z': emit(kKeyShiftTab); return;
    case 'P': case 'Q': case 'R': case 'S':
      emit(function_key_code(final_byte - 'P' + 1, modifiers(mod_param)));
      return;
    case '~': emit(tilde_key(p[0], modifiers(mod_param))); return;
    case '$': emit(tilde_key(p[0], Modifiers{true, false, false})); return;
    case '^': emit(tilde_key(p[0], Modifiers{false, false, true})); return;
    default: return;
  }
}

void KeyDecoder::finish_ss3(uint8_t final_byte) {
  // Old xterms send the modifier as the only parameter: ESC O 2 P is Shift-F1.
  const std::vector<int> p = numbers();
  if (uint8_t k = cursor_key(final_byte)) {
    emit(k);
    return;
  }
  if (final_byte >= 'P' && final_byte <= 'S') {
    emit(function_key_code(final_byte - 'P' + 1, modifiers(p.back())));
  } else if (final_byte == 'M') {
    emit(kKeyEnter);
  } else if (final_byte >= 'p' && final_byte <= 'y') {
    emit(static_cast<uint8_t>('0' + final_byte - 'p'));
  } else if (final_byte >= 'j' && final_byte <= 'o') {
    emit(static_cast<uint8_t>("*+,-./"[final_byte - 'j']));
  } else if (final_byte == 'X') {
    emit('=');
  } else if (final_byte >= 'a' && final_byte <= 'd') {
    emit(cursor_key(static_cast<uint8_t>(final_byte - 'a' + 'A')));  // rxvt's Ctrl-arrows
  }
}

std::vector<uint8_t> decode_keys(std::string_view bytes) {
  KeyDecoder d;
  d.feed(bytes);
  d.timeout();
  std::vector<uint8_t> out;
  while (d.has_key()) out.push_back(d.take_key());
  return out;
}

}  // namespace platform
