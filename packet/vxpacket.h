#pragma once
// VXPACKET: the packet terminal. While the logger waits for a key, every character the TNC has
// sent is shown in the small "Packet Network" window below the QSO form and written into an
// 80 x 25 screen image kept in memory; Alt-T shows that image full screen and sends what the
// operator types to the TNC, Esc or Alt-T goes back to the log exactly as it was left.
//
// Received characters, in both places:
//
//   code        small window                       full-screen terminal
//   0, 10       ignored                            ignored
//   12 (FF)     the small window is cleared        the screen is cleared, colours 2 on 15
//   13 (CR)     rest of the line cleared, cursor   the same; the image cursor goes to column 1
//               to the next line (scrolling)       of the next row in both cases
//   any other   written at the cursor in the received-text colours and put into the image
//
// Received bytes are outside input: they only ever become cells of the console (and of the
// image). What reaches the real terminal is drawn from those cells, so an escape sequence from
// the line shows as characters and does nothing else.
//
// Image scroll rule: whenever the image cursor has moved below row 25 the image scrolls up one
// row and the cursor stays on row 25, so the image always holds the last 25 rows of traffic
// with the newest at the bottom.
//
// Spots: every character shows as it comes; when a line ends (CR) and it is of the cluster's
// spot form (spot.h) with a country that is needed on its band, the cells its characters went
// to, in the window or the terminal and in the image, take the spot colours. Their characters
// stay as they are, and a cell that no longer holds its character (cleared, scrolled away, the
// terminal entered or left in the middle of the line) is left alone.
//
// This module does not know the logger: the logger lends it the windows, the small window's
// cursor and the received-text colours (LoggerSide) through the key scan's hooks.
#include <cstdint>
#include <functional>
#include <string_view>

#include "toolkit/editln.h"
#include "toolkit/video.h"
#include "toolkit/windowu.h"

namespace packet {

// The image of the full-screen terminal, kept up to date while the small window is in use.
inline toolkit::SCREENS LOGICALPACKETSCREEN{};
// The logging screen, kept while the full-screen terminal is shown.
inline toolkit::SCREENS LOGICALMAINSCREEN{};
// The image cursor: where the next received character goes in LOGICALPACKETSCREEN.
inline uint8_t FILLSCREENX = 1;
inline uint8_t FILLSCREENY = 1;
// The character just taken from the driver, or just typed in the full-screen terminal.
inline uint8_t PACKETCHARACTER = 0;
// A character was taken by the last ASYNC_BUFFER_CHECK.
inline bool ASYNC_BUFFER_SWITCH = false;
// True while the small window is where traffic shows; false while the terminal runs.
inline bool SMALLWINDOW = true;
// Cursor column and row of the window that was current when the key scan or the terminal
// started.
inline uint8_t EDITWINDOWX = 1;
inline uint8_t EDITWINDOWY = 1;

// What the logger lends the packet terminal; all of it lives for the whole run.
struct LoggerSide {
  const toolkit::WINDOWREC& PACKETWINDOW;  // the small "Packet Network" window
  const toolkit::WINDOWREC& MAINWINDOW;    // the whole screen, which the terminal writes into
  uint8_t& PACKETWINDOWX;                  // where the next character goes in the small window
  uint8_t& PACKETWINDOWY;
  uint8_t& FG;  // received-text colours: 15 on 2 on a colour display, 15 on 0 on a mono one
  uint8_t& BG;
  // Whether the country of a spotted call is needed on a band (the log's band text); empty:
  // no spot stands out.
  std::function<bool(std::string_view call, std::string_view band)> spot_needed = {};
};

// The spot colours: yellow on red on a colour display, black on white on a monochrome one.
inline constexpr uint8_t kSpotFg = 14, kSpotBg = 4;
inline constexpr uint8_t kSpotMonoFg = 0, kSpotMonoBg = 7;

// The serial half of start-up: ASYNC_INIT, then ASYNC_OPEN with these settings (one stop bit
// is what the logger asks for). False when the port did not open; the caller reports it.
bool open_port(int port, int baud, char parity, int word_length, int stop_bits);

// Every byte of LOGICALPACKETSCREEN (cells and cursor bytes) := 0x20.
void CLEARLOGICALPACKETSCREEN();

// The key scan's packet half: takes every character waiting in the driver and shows it in the
// small window and the image, then gives back the window, output area, colours and cursor that
// were current. With nothing waiting it costs one buffer check.
void drain_into_window(const LoggerSide& side);

// The key scan's Alt-T: when the small window is in use, its cursor := the image cursor and the
// full-screen terminal runs.
void enter_from_key_scan(const LoggerSide& side);

// A key of the terminal keyboard, or 0 when none is waiting; an extended key that arrives as a
// zero byte and its code comes back as code + 128. Never waits.
uint8_t terminal_key();

// The full-screen terminal: saves the logging screen, shows the image, runs PACKET, keeps the
// terminal's screen as the new image and restores the logging screen, window, output area,
// colours and cursor. Keys are read through `scan` (0: none yet).
void ENTERPACKETWINDOW(const LoggerSide& side, toolkit::KeyScan scan = terminal_key);

// The terminal loop: one received character and one key per pass. Esc and Alt-T end it and are
// not sent; every other key goes to the TNC with ASYNC_SEND (Ctrl-L first clears the screen
// and sends 0, Alt-C clears it and is sent).
void PACKET(const LoggerSide& side, toolkit::KeyScan scan = terminal_key);

// The globals above back to their start values (tests).
void reset_vxpacket();

}  // namespace packet
