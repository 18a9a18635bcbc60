#pragma once
// Terminal input decoded into the system's one-byte key codes. Terminals send extended keys as
// escape sequences, and each family spells them its own way; KeyDecoder knows the sequences of
// xterm, the Linux console, tmux/screen and rxvt and turns them into the PC codes the programs
// expect: characters as themselves, extended keys as PC scan code + 128, Alt-letters as the
// letter's scan code + 128, control keys as their codes. Nothing else escapes from here: an
// unknown sequence is swallowed whole, never seen as characters.
//
// The decoder is pure: it is fed bytes and told when the escape delay ran out, so that a lone
// ESC (the Esc key) can be told from the start of a sequence. The terminal backend does the
// reading and the timing.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Extended keys: PC scan code + 128.
inline constexpr uint8_t kKeyF1 = 187;  // F2 .. F10 follow: 188 .. 196
inline constexpr uint8_t kKeyF11 = 133;
inline constexpr uint8_t kKeyF12 = 134;
inline constexpr uint8_t kKeyHome = 199;
inline constexpr uint8_t kKeyUp = 200;
inline constexpr uint8_t kKeyPgUp = 201;
inline constexpr uint8_t kKeyLeft = 203;
inline constexpr uint8_t kKeyRight = 205;
inline constexpr uint8_t kKeyEnd = 207;
inline constexpr uint8_t kKeyDown = 208;
inline constexpr uint8_t kKeyPgDn = 209;
inline constexpr uint8_t kKeyIns = 210;
inline constexpr uint8_t kKeyDel = 211;
inline constexpr uint8_t kKeyShiftTab = 143;
inline constexpr uint8_t kKeyBackspace = 8;
inline constexpr uint8_t kKeyEnter = 13;
inline constexpr uint8_t kKeyEsc = 27;

// How long to wait after ESC for the rest of a sequence before taking it as the Esc key.
inline constexpr int kEscapeDelayMs = 25;

// The code of Alt with a letter (either case): the letter's PC scan code + 128, so Alt-Q is 144,
// Alt-T 148, Alt-H 163, Alt-C 174. 0 for anything that is not a letter.
uint8_t alt_letter_code(uint8_t letter);

// The code of F1 .. F12 with Shift, Ctrl or Alt (the PC's own codes for those), or plain.
struct Modifiers {
  bool shift = false, alt = false, ctrl = false;
};
uint8_t function_key_code(int n, Modifiers mods);

class KeyDecoder {
 public:
  void feed(uint8_t byte);
  void feed(std::string_view bytes);
  // The escape delay ran out with no further byte: a lone ESC becomes the Esc key, ESC O
  // becomes Alt-O, and any other unfinished sequence is dropped.
  void timeout();
  // Bytes of an unfinished sequence are held: the reader should wait at most kEscapeDelayMs
  // for more and then call timeout().
  bool pending() const { return mode_ != Mode::kGround; }
  bool has_key() const { return !keys_.empty(); }
  uint8_t take_key();  // the oldest decoded key; has_key() must be true
  void reset();

 private:
  enum class Mode { kGround, kEscape, kCsi, kSs3, kUtf8 };
  void ground(uint8_t byte);
  void escape(uint8_t byte);
  void sequence(uint8_t byte);
  void finish_csi(uint8_t final_byte);
  void finish_ss3(uint8_t final_byte);
  void emit(uint8_t code) {
    if (code != 0) keys_.push_back(code);
  }
  std::vector<int> numbers() const;  // the parameters, empty ones as 0
  Modifiers modifiers(int param) const;

  Mode mode_ = Mode::kGround;
  std::string params_;     // parameter bytes of the sequence being read
  bool unusual_ = false;   // private markers or intermediates: a sequence we do not decode
  bool linux_fkey_ = false;  // "ESC [ [": the Linux console's F1 .. F5
  int utf8_left_ = 0;
  std::deque<uint8_t> keys_;
};

// Feeds `bytes` to a fresh decoder, lets the escape delay run out and returns every key.
std::vector<uint8_t> decode_keys(std::string_view bytes);

}  // namespace platform
