/*
 * Builds one line from the key scan, changing the string and its echo together so that they stay
 * in step.
 */
#include "toolkit/typed_line.h"

#include "platform/console.h"

namespace toolkit {

std::string read_typed_line(std::size_t max, KeyScan scan) {
  std::string line;
  for (;;) {
    const uint8_t ch = wait_for_key(scan);
    if (ch == CR) return line;
    if (ch == BS) {
      if (line.empty()) continue;
      line.pop_back();
      // Step back, blank the character, step back again.
      platform::write("\b \b");
    } else if (ch >= SPACE && ch < 127 && line.size() < max) {
      line += static_cast<char>(ch);
      platform::write_char(ch);
    }
  }
}

}  // namespace toolkit
