/*
 * Runs a one-key menu that hands each choice to a report or to the station editor and is drawn
 * afresh when that returns. After the editor, SENDCODE refreshes the station globals shared with
 * the logger, retitles the frame window, passes the call to the packet link's hook and plays a
 * sign-off. The sign-off is first built whole as a list of tones and then handed to the platform
 * to play.
 */
#include "reports/vxutil.h"

#include <string>

#include "logger/loginit.h"
#include "logger/outpqso.h"
#include "logger/station.h"
#include "logger/tarvin.h"
#include "logger/windodef.h"
#include "lookup/pfxfind.h"
#include "platform/console.h"
#include "reports/logsheet.h"
#include "reports/prtqsl.h"
#include "reports/qsllist.h"
#include "reports/totals.h"
#include "toolkit/editln.h"
#include "toolkit/misctool.h"
#include "toolkit/video.h"
#include "toolkit/windowu.h"

namespace reports {
namespace {

constexpr int kMorseHz = 700;
constexpr int kDotMs = 50;
constexpr int kDashMs = 150;
constexpr int kElementGapMs = 50;
constexpr int kCharacterGapMs = 100;
constexpr std::size_t kSignOffCallLength = 4;

struct MenuLine {
  const char* key;
  const char* rest;
};
// These letters are display text alone; the switch in VXUTILITIES decides what a key does, so
// change both together. E has no case there and leaves through the default.
const MenuLine kMenuLines[] = {
    {"L)", "abels for QSL Cards"},          {"P)", "rint Log sheets"},
    {"C)", "hange User ID, Lat & Long"},    {"O)", "utstanding QSL listing"},
    {"T)", "otal Confirmed for DXCCs"},     {"E)", "xit and leave Utilities"},
};

// Letters and digits index their tables by distance from 'A' and '0', so the entries must stay in
// order. The result is null for a character without a sign, which the caller must test.
const char* morse_of(char c) {
  static const char* const kLetters[26] = {
      ".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",   ".---", "-.-",  ".-..", "--",
      "-.",   "---",  ".--.", "--.-", ".-.", "...",  "-",    "..-",  "...-", ".--",  "-..-", "-.--", "--.."};
  static const char* const kDigits[10] = {"-----", ".----", "..---", "...--", "....-",
                                          ".....", "-....", "--...", "---..", "----."};
  c = toolkit::upcase(c);
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  if (c == '/') return "-..-.";
  return nullptr;
}

void draw_menu() {
  toolkit::DISPLAYWINDOW(logger::VXUTILMENU);
  for (const MenuLine& line : kMenuLines) {
    platform::write("   ");
    platform::write(line.key);
    platform::write(line.rest);
    platform::line_feed();
  }
  platform::line_feed();
  platform::write("  Make a selection:");
  platform::line_feed();
}

}  // namespace

std::vector<platform::Tone> morse_tune(std::string_view text) {
  std::vector<platform::Tone> tune;
  for (char c : text) {
    const char* signs = morse_of(c);
    // A blank is skipped without adding a pause, so words run together.
    if (!signs) continue;
    for (const char* s = signs; *s; ++s) {
      tune.push_back({kMorseHz, *s == '.' ? kDotMs : kDashMs});
      tune.push_back({0, kElementGapMs});
    }
    // This adds to the gap already pushed after the last element, so characters stand 50 + 100 =
    // 150 ms apart.
    tune.push_back({0, kCharacterGapMs});
  }
  return tune;
}

void SENDCODE() {
  std::string call;
  lookup::INITUSER(call, logger::USERSLATITUDE, logger::USERSLONGITUDE);
  // USERID must be set before the title, the hook and the tune below, which all read it.
  logger::USERID = call;
  VXHEAD = logger::USERID.str() + " Tarvin Log";
  const bool colour = toolkit::STYPE == toolkit::COLOR;
  toolkit::NEWWINDOW(logger::FRAMEWINDOW, VXHEAD, 1, 1, 80, 22, 15, 0, colour ? 4 : 15, false);
  // A cluster's next login uses the call as it stands now.
  if (logger::port_opener.station_call) logger::port_opener.station_call(logger::USERID.view());
  // substr takes a shorter call whole; W9XYZ is sent as W9XY.
  platform::play_tune(morse_tune("TUDE" + logger::USERID.str().substr(0, kSignOffCallLength)));
}

void VXUTILITIES() {
  for (;;) {
    draw_menu();
    const uint8_t ch = toolkit::upcase(toolkit::read_key_code());
    switch (ch) {
      case 'C':
        // The editor runs first because SENDCODE reads back what is stored; after Esc it still
        // signs off, with the unchanged call.
        logger::INITFIND();
        SENDCODE();
        break;
      case 'L':
        PRINTQSLLABELSNOW();
        toolkit::ERASEWINDOW(logger::CARDWINDOW);
        break;
      case 'O':
        QSLLISTER();
        break;
      case 'P':
        PRINTLOGRIGHTNOW();
        break;
      case 'T':
        TOTAL();
        break;
      default:
        return;
    }
  }
}

}  // namespace reports
