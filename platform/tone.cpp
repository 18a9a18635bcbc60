#include "platform/tone.h"

#include "platform/backend.h"
#include "platform/system.h"

namespace platform {
namespace {

std::vector<Tone>& played() {
  static std::vector<Tone> tones;
  return tones;
}

}  // namespace

void play_tune(const std::vector<Tone>& tune) {
  if (tune.empty()) return;
  if (!is_headless()) {
    // Seconds of silence between bells would only keep the operator waiting.
    backend_bell();
    return;
  }
  int total = 0;
  for (const Tone& t : tune) {
    played().push_back(t);
    total += t.ms > 0 ? t.ms : 0;
  }
  delay_ms(total);
}

const std::vector<Tone>& played_tones() { return played(); }
void clear_played_tones() { played().clear(); }

}  // namespace platform
