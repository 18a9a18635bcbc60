#pragma once
// The logger's key scan: every menu, form field and error line of the logger reads its keys
// through LOGGERSCANKEY. It serves the packet link first (when a TNC is attached and the link
// is installed), then looks at the keyboard once and returns the key, or 0 when none is
// waiting; it never waits. Ctrl-C ends the program, Ctrl-T opens the prefix translation
// window, Alt-T opens the packet terminal; each of these codes is still returned to the caller.
#include <cstdint>
#include <functional>

#include "toolkit/editln.h"
#include "toolkit/str.h"

namespace logger {

// What the packet module plugs in once its port is open. Each hook is optional; while
// PACKETON is false none of them is called.
struct PacketLink {
  std::function<void()> drain;           // shows every character waiting in the driver
  std::function<void()> enter_terminal;  // the full-screen terminal (Alt-T)
};
inline PacketLink packet_link;

// Ctrl-T: the prefix translation window (TRANSLATEAPREFIX), plugged in by the program. The
// window's error line reads its key through this scan, so the scan calls it through this hook
// rather than by name; unset, Ctrl-T is only returned to the caller.
inline std::function<void(uint8_t X, uint8_t Y)> translation_window;

// Where the next received character goes in the small packet window.
inline uint8_t PACKETWINDOWX = 1;
inline uint8_t PACKETWINDOWY = 1;

uint8_t LOGGERSCANKEY();

// LOGGERSCANKEY gives `key` again next time, before it looks at the keyboard (a wait for the
// first key of a field hands the key on to the editor this way).
void unread_key(uint8_t key);

// The field editor of the logger: keys through LOGGERSCANKEY, every key folded to upper case.
template <std::size_t N>
void EDITLINE(toolkit::Str<N>& S, uint8_t LEN, uint8_t X, uint8_t Y,
              const toolkit::CHARSET& LEGALCHARS, const toolkit::CHARSET& terminators, uint8_t& TC) {
  toolkit::edit_line(S, LEN, X, Y, LEGALCHARS, terminators, TC, LOGGERSCANKEY, true);
}

// Waits, through LOGGERSCANKEY, for a key and returns it.
uint8_t wait_logger_key();

// The hooks and the unread key back to none (tests).
void reset_keyscan();

}  // namespace logger
