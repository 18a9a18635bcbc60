#pragma once
// Tunes: tones and pauses played in order (the Morse sign-off). A terminal has no tone
// generator, so there a tune is one ring of the bell and takes no time; the headless backend
// keeps every tone and pause, with its length, and lets that much virtual time pass.
#include <vector>

namespace platform {

struct Tone {
  int hz;  // 0: silence
  int ms;
  bool operator==(const Tone&) const = default;
};

void play_tune(const std::vector<Tone>& tune);

// Headless: every tone and pause played since the backend started or the last clear.
const std::vector<Tone>& played_tones();
void clear_played_tones();

}  // namespace platform
