// The terminal key decoder.
//
// The input is what a terminal sends. It is decoded twice: once in one stream, and once with the
// escape delay running out after some bytes (chosen from the input), as when a terminal sends a
// sequence in pieces over a slow line. Besides the
// sanitizers' rules: no key is 0 (0 means "no key" to the key scans), a byte gives at most one
// key (ESC followed by a control key gives two from two bytes), nothing is held once the delay
// ran out, and a decoder after reset() decodes as a new one.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/keys.h"

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "keys fuzzer: %s\n", what);
  std::abort();
}

// Feeds the input; where `pauses` is set the terminal is silent for longer than the delay.
std::vector<uint8_t> decode(platform::KeyDecoder& d, const uint8_t* data, size_t size,
                            bool pauses) {
  std::vector<uint8_t> keys;
  auto drain = [&] {
    while (d.has_key()) keys.push_back(d.take_key());
  };
  for (size_t i = 0; i < size; ++i) {
    d.feed(data[i]);
    // A pause after about one byte in four, picked by value and position.
    if (pauses && ((data[i] * 31u + static_cast<unsigned>(i)) & 24u) == 24u) {
      d.timeout();
      if (d.pending()) fault("the decoder still holds bytes after the escape delay");
    }
    drain();
  }
  d.timeout();
  if (d.pending()) fault("the decoder still holds bytes after the escape delay");
  drain();
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool pauses : {false, true}) {
    platform::KeyDecoder d;
    const std::vector<uint8_t> keys = decode(d, data, size, pauses);
    for (uint8_t k : keys)
      if (k == 0) fault("a key code 0 came out");
    if (keys.size() > size) fault("more keys than bytes");

    // Interrupted half way through a sequence, then reset: as good as new.
    for (size_t i = 0; i < size / 2; ++i) d.feed(data[i]);
    d.reset();
    if (d.has_key() || d.pending()) fault("reset() left a key or a held byte");
    if (decode(d, data, size, pauses) != keys) fault("a reset decoder decodes differently");
  }
  return 0;
}
