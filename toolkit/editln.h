#pragma once
// EDITLN: key codes, the key scan and the field line editor.
//
// A key is one byte: ordinary keys give their character code, extended keys their PC scan code
// + 128, control keys their control code.
//
// The editor edits one text in place inside a field of LEN cells until a terminator is read.
// The first printable key replaces the old value; typed characters are always inserted (there
// is no overwrite mode), and a full field drops its last character to make room. A character
// that is not legal, or typed with the cursor after the field's last cell, beeps.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "toolkit/str.h"

namespace toolkit {

// ---- key codes ------------------------------------------------------------------------------
inline constexpr uint8_t kNullKey = 0;  // the key table's NULL (that name belongs to C)
inline constexpr uint8_t BS = 8;
inline constexpr uint8_t TAB = 9;
inline constexpr uint8_t LF = 10;
inline constexpr uint8_t CR = 13;
inline constexpr uint8_t ESC = 27;
inline constexpr uint8_t SPACE = 32;

inline constexpr uint8_t F1 = 187;
inline constexpr uint8_t F2 = 188;
inline constexpr uint8_t F3 = 189;
inline constexpr uint8_t F4 = 190;
inline constexpr uint8_t F5 = 191;
inline constexpr uint8_t F6 = 192;
inline constexpr uint8_t F7 = 193;
inline constexpr uint8_t F8 = 194;
inline constexpr uint8_t F9 = 195;
inline constexpr uint8_t F10 = 196;
inline constexpr uint8_t HOMEKEY = 199;
inline constexpr uint8_t UPKEY = 200;
inline constexpr uint8_t PGUPKEY = 201;
inline constexpr uint8_t LEFTKEY = 203;
inline constexpr uint8_t RIGHTKEY = 205;
inline constexpr uint8_t ENDKEY = 207;
inline constexpr uint8_t DOWNKEY = 208;
inline constexpr uint8_t PGDNKEY = 209;
inline constexpr uint8_t INSKEY = 210;
inline constexpr uint8_t DELKEY = 211;

inline constexpr uint8_t ALTT = 148;
inline constexpr uint8_t ALTH = 163;
inline constexpr uint8_t ALTC = 174;

inline constexpr uint8_t kCtrlA = 1;
inline constexpr uint8_t kCtrlC = 3;
inline constexpr uint8_t kCtrlD = 4;
inline constexpr uint8_t kCtrlE = 5;
inline constexpr uint8_t kCtrlF = 6;
inline constexpr uint8_t kCtrlG = 7;
inline constexpr uint8_t kCtrlS = 19;
inline constexpr uint8_t kCtrlT = 20;
inline constexpr uint8_t kCtrlX = 24;
inline constexpr uint8_t kCtrlY = 25;

// ---- character sets -------------------------------------------------------------------------
using CHARSET = std::bitset<256>;

CHARSET charset_range(uint8_t first, uint8_t last);
CHARSET charset_of(std::initializer_list<uint8_t> codes);

// The pair every form uses: what may be typed, and what ends a field.
inline const CHARSET PRINTABLE = charset_range(32, 127);
inline const CHARSET TERM = charset_of({kCtrlE, TAB, CR, kCtrlX, ESC, F2, UPKEY, DOWNKEY});

// ---- key scans ------------------------------------------------------------------------------
// Waits for a key. An extended key that still arrives as a zero byte and its scan code comes
// back as one code, the scan code + 128.
uint8_t read_key_code();
// read_key_code, but Ctrl-C does not return: the program ends with "Program terminated by user".
uint8_t SCANKEY();

// A key scan the editor and the menus read through. It may return 0 for "no key yet"; it is
// then asked again until a key comes.
using KeyScan = uint8_t (*)();

// Asks `scan` until it gives a key, resting a moment between empty answers.
uint8_t wait_for_key(KeyScan scan);

// ---- a word on the error line -------------------------------------------------------------------
// " Error: MESSAGE " on the bottom row in white on red, waiting for nothing: the field editor
// takes it away with the next key, and the row shows again what it held before. Written straight into the screen cells, whatever window is current.
void show_error_notice(std::string_view message);
void clear_error_notice();

// ---- travel between the fields of a form ------------------------------------------------------
// Moves `field` by the key that ended it: Up and Ctrl-E back, Tab, Enter, Ctrl-X and Down on,
// both wrapping over 0..last; other keys stay.
void move_by_key(int& field, uint8_t key, int last);
// The form ends on Enter carrying the cursor back to the first field, or on F2 or Esc.
bool form_done(int field, uint8_t key);

// ---- the field editor -----------------------------------------------------------------------
struct EditField {
  uint8_t LEN;   // field width and longest value
  uint8_t X, Y;  // first cell of the field in the current output area
};

// The one editor. `capacity` is what the caller's text can hold; a value never grows past it
// or past LEN. With `fold_upper` every key is folded to upper case as soon as it is read (the
// logger's forms store upper case only); otherwise typed letters are stored as typed. TC gets
// the terminating key, folded to upper case.
void edit_text(std::string& S, std::size_t capacity, EditField field, const CHARSET& LEGALCHARS,
               const CHARSET& terminators, uint8_t& TC, KeyScan scan, bool fold_upper);

// The editor on a Str, keys read through `scan`. The logger's EDITLINE is this with its own
// key scan and fold_upper = true.
template <std::size_t N>
void edit_line(Str<N>& S, uint8_t LEN, uint8_t X, uint8_t Y, const CHARSET& LEGALCHARS,
               const CHARSET& terminators, uint8_t& TC, KeyScan scan, bool fold_upper) {
  std::string value = S.str();
  edit_text(value, N, EditField{LEN, X, Y}, LEGALCHARS, terminators, TC, scan, fold_upper);
  S = value;
}

// The editor of every program but the logger: keys from SCANKEY, stored as typed.
template <std::size_t N>
void EDITLINEREG(Str<N>& S, uint8_t LEN, uint8_t X, uint8_t Y, const CHARSET& LEGALCHARS,
                 const CHARSET& terminators, uint8_t& TC) {
  edit_line(S, LEN, X, Y, LEGALCHARS, terminators, TC, SCANKEY, false);
}

}  // namespace toolkit
