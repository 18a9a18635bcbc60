/*
 * Feeds byte strings to the key decoder and compares the codes that come out. A table run through
 * decode_keys covers the sequences, including those that must yield nothing; since that call ends
 * with the escape timeout, the table can also hold unfinished input. Separate tests check the
 * Alt-letter codes and drive a decoder by hand, where the state between bytes is visible.
 */
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

using Codes = std::vector<uint8_t>;

// One row of the table, with the expected codes in order. For F1 to F10 with a modifier the code
// is base + n - 1 + 128: Shift-F1 is 84 + 128 = 212, Ctrl-F5 is 94 + 4 + 128 = 226, Alt-F10 is 104
// + 9 + 128 = 241.
struct Case {
  const char* what;
  // A std::string, since the Ctrl-Space case holds a zero byte, at which a C string would end.
  std::string bytes;
  Codes keys;
};

// What xterm, the Linux console, tmux/screen and rxvt send for the keys the programs use.
const Case kCases[] = {
    {"xterm up", "\x1b[A", {kKeyUp}},
    {"xterm down", "\x1b[B", {kKeyDown}},
    {"xterm right", "\x1b[C", {kKeyRight}},
    {"xterm left", "\x1b[D", {kKeyLeft}},
    {"application-mode arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {200, 208, 205, 203}},
    {"xterm home/end", "\x1b[H\x1b[F", {199, 207}},
    {"application-mode home/end", "\x1bOH\x1bOF", {199, 207}},
    {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {210, 211, 201, 209}},
    {"xterm F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {187, 188, 189, 190}},
    {"F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {191, 192, 193, 194, 195, 196}},
    {"F11 F12", "\x1b[23~\x1b[24~", {133, 134}},
    {"ctrl-up is up", "\x1b[1;5A", {kKeyUp}},
    {"ctrl-del is del", "\x1b[3;5~", {kKeyDel}},
    {"shift-F1 (xterm)", "\x1b[1;2P", {212}},
    {"shift-F1 (old xterm)", "\x1bO2P", {212}},
    {"ctrl-F5", "\x1b[15;5~", {226}},
    {"alt-F10", "\x1b[21;3~", {241}},
    {"shift-tab", "\x1b[Z", {kKeyShiftTab}},
    {"linux F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {187, 188, 189, 190, 191}},
    {"linux/tmux home end", "\x1b[1~\x1b[4~", {199, 207}},
    {"rxvt home end", "\x1b[7~\x1b[8~", {199, 207}},
    {"rxvt F1 and shift/ctrl forms", "\x1b[11~\x1b[3$\x1b[2^", {187, 211, 210}},
    {"rxvt shifted and ctrl arrows", "\x1b[a\x1bOd", {kKeyUp, kKeyLeft}},
    {"keypad enter and digits", "\x1bOM\x1bOp\x1bOy\x1bOk", {13, '0', '9', '+'}},
    {"alt letters", "\x1bq\x1bt\x1bT\x1bh\x1b" "c", {144, 148, 148, 163, 174}},
    {"control keys", "\x01\x03\x05\x14\x18\x19", {1, 3, 5, 20, 24, 25}},
    {"enter tab lf", "\r\t\n", {13, 9, 10}},
    {"both backspaces", "\x7f\x08", {8, 8}},
    {"lone esc", "\x1b", {27}},
    {"esc twice", "\x1b\x1b", {27, 27}},
    {"esc before a sequence", "\x1b\x1b[A", {27, kKeyUp}},
    {"esc then ctrl-c", "\x1b\x03", {27, 3}},
    {"esc O alone is alt-O", "\x1bO", {alt_letter_code('O')}},
    {"sequences run together", "ab\x1bOQcd\x1b[A\x1b[B", {'a', 'b', 188, 'c', 'd', 200, 208}},
    {"ctrl-space gives no key", std::string(1, '\0'), {}},
    // Never leak as characters:
    {"device attributes reply", "\x1b[?1;2c", {}},
    {"bracketed paste marks", "\x1b[200~x\x1b[201~", {'x'}},
    {"sgr mouse report", "\x1b[<0;10;5M", {}},
    {"keypad 5", "\x1b[E", {}},
    {"unknown tilde key", "a\x1b[99~b", {'a', 'b'}},
    {"unknown ss3 key", "\x1bOZ", {}},
    {"intermediate byte", "\x1b[1 q", {}},
    {"overlong parameters", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13~z", {'z'}},
    {"unfinished csi", "\x1b[", {}},
    {"unfinished parameters", "\x1b[1;5", {}},
    {"unfinished linux F-key", "\x1b[[", {}},
    {"control byte cuts a sequence", "\x1b[1\x03", {3}},
    {"alt with a digit", "\x1b" "5x", {'x'}},
    {"utf-8 letters are dropped", "a\xc3\xa9" "b\xe2\x82\xac", {'a', 'b'}},
    {"broken utf-8", "\xc3x\xa9y", {'x', 'y'}},
};

TEST(KeyDecoder, DecodesTerminalSequences) {
  for (const Case& c : kCases) {
    EXPECT_EQ(decode_keys(c.bytes), c.keys) << c.what;
  }
}

TEST(KeyDecoder, AltLettersFollowTheKeyboardRows) {
  // Scan codes rise by one along each row, so a letter's code is the row's first scan plus its
  // position plus 128: T is 16 + 4 + 128 = 148.
  const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  const int first_scan[] = {16, 30, 44};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; rows[r][i]; ++i) {
      const uint8_t letter = static_cast<uint8_t>(rows[r][i]);
      EXPECT_EQ(alt_letter_code(letter), first_scan[r] + i + 128) << rows[r][i];
      EXPECT_EQ(alt_letter_code(letter | 0x20), alt_letter_code(letter)) << rows[r][i];
    }
  }
  EXPECT_EQ(alt_letter_code('1'), 0);
}

TEST(KeyDecoder, WaitsForTheRestOfASequence) {
  KeyDecoder d;
  d.feed(0x1B);
  EXPECT_TRUE(d.pending());
  // ESC alone is ambiguous, so it is held until a further byte or the timeout decides.
  EXPECT_FALSE(d.has_key());
  d.feed('[');
  d.feed('1');
  EXPECT_FALSE(d.has_key());
  // The final byte completes the sequence, and parameter 1 with ~ means Home.
  d.feed('~');
  EXPECT_FALSE(d.pending());
  ASSERT_TRUE(d.has_key());
  EXPECT_EQ(d.take_key(), kKeyHome);

  d.feed(0x1B);
  d.timeout();  // nothing followed in time: the Esc key
  EXPECT_FALSE(d.pending());
  ASSERT_TRUE(d.has_key());
  EXPECT_EQ(d.take_key(), kKeyEsc);

  // Leaves a decoded x in the queue and a sequence half read, so that reset has to clear both.
  d.feed("x\x1b[");
  d.reset();
  EXPECT_FALSE(d.pending());
  EXPECT_FALSE(d.has_key());
}

}  // namespace
}  // namespace platform
