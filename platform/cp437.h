#pragma once
// Code page 437, the character set of the PC text screen, as Unicode: how the terminal backend
// shows a cell's character byte, and how tests and tools turn screen text into readable UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Unicode character shown for a code page 437 byte. Byte 0 shows as a blank, as on the PC;
// the control range 0x01-0x1F and 0x7F are the PC's glyphs (smileys, arrows, the house).
char32_t cp437_to_unicode(uint8_t ch);

// The same text as UTF-8, byte by byte through the table above.
std::string cp437_to_utf8(std::string_view text);

}  // namespace platform
