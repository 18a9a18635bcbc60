/*
 * Polls the key sources in a fixed order: the packet link is drained, then a handed-back key is
 * taken, then the keyboard. EDITLINE and wait_logger_key both poll through here, so packet text
 * keeps arriving while a field waits.
 */
#include "logger/keyscan.h"

#include <optional>

#include "logger/settings.h"
#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/misctool.h"

namespace logger {
namespace {

struct State {
  std::optional<uint8_t> unread;
  void reset() { *this = State{}; }
};
State& state() {
  static State s;
  return s;
}

}  // namespace

uint8_t LOGGERSCANKEY() {
  if (PACKETON && packet_link.drain) packet_link.drain();
  auto& s = state();
  // The slot holds one key, so a second unread_key before the next scan replaces the first. A
  // handed-back key returns before the switch, so a Ctrl-T does not open its window twice.
  if (s.unread) {
    const uint8_t key = *s.unread;
    s.unread.reset();
    return key;
  }
  if (!platform::key_pressed()) return 0;
  const uint8_t key = platform::read_key();  // extended keys arrive as scan code + 128
  switch (key) {
    case toolkit::kCtrlC:
      toolkit::ABORT("Program terminated by user");
    case toolkit::kCtrlT:
      if (translation_window)
        translation_window(static_cast<uint8_t>(platform::cursor_x()),
                           static_cast<uint8_t>(platform::cursor_y()));
      break;
    case toolkit::ALTT:
      if (PACKETON && packet_link.enter_terminal) packet_link.enter_terminal();
      break;
    default:
      break;
  }
  return key;
}

void unread_key(uint8_t key) { state().unread = key; }

uint8_t wait_logger_key() { return toolkit::wait_for_key(LOGGERSCANKEY); }

void reset_keyscan() {
  state().reset();
  packet_link = PacketLink{};
  translation_window = nullptr;
}

}  // namespace logger
