#pragma once
// A key scan for tests, in the manner of the logger's: it can answer 0 ("nothing yet") a number
// of times before each key, notes where the cursor stood whenever it hands out a key, and can
// run something (draw on the screen, say) just before. When the script is used up it throws
// platform::NoMoreKeys, so a test never hangs.
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "platform/console.h"
#include "platform/system.h"

namespace toolkit {

struct ScriptedScan {
  std::deque<uint8_t> keys;
  int zeros_before_each = 0;  // empty answers before every key after the first
  int zeros_left = 0;         // empty answers still to give before the next key
  int calls = 0;
  std::vector<int> cursor_columns;  // cursor column (in the output area) as each key went out
  std::function<void()> before_key;

  void reset() { *this = ScriptedScan{}; }
};

inline ScriptedScan scripted_keys;

inline uint8_t scripted_scan() {
  ScriptedScan& s = scripted_keys;
  ++s.calls;
  if (s.zeros_left > 0) {
    --s.zeros_left;
    return 0;
  }
  if (s.keys.empty()) throw platform::NoMoreKeys();
  if (s.before_key) s.before_key();
  s.cursor_columns.push_back(platform::cursor_x());
  const uint8_t k = s.keys.front();
  s.keys.pop_front();
  s.zeros_left = s.zeros_before_each;
  return k;
}

}  // namespace toolkit
