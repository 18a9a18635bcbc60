#pragma once
// Telnet as a DX cluster speaks it, from the side of a client that wants none of its options.
//
// Received: IAC (255) starts a command. IAC WILL/WONT/DO/DONT option (251..254 and one byte)
// are negotiation: DO is answered WONT and WILL is answered DONT, so that every option stays
// off; WONT and DONT need no answer, since every option is off already. IAC SB ... IAC SE
// (250 ... 240) is a sub-negotiation and is dropped whole; the other commands (NOP, GA, ...)
// are dropped. IAC IAC is one data byte 255. None of these bytes is data.
//
// Line ends: CR NUL is a lone CR, so the NUL is dropped; an LF that follows no CR (a server
// that ends its lines in LF alone) gets the CR in front that the terminal's line table needs.
//
// Sent: a data byte 255 goes as IAC IAC; CR, the Enter key, goes as CR LF.
#include <cstdint>
#include <string>

namespace packet {

inline constexpr uint8_t kIac = 255;
inline constexpr uint8_t kDont = 254;
inline constexpr uint8_t kDo = 253;
inline constexpr uint8_t kWont = 252;
inline constexpr uint8_t kWill = 251;
inline constexpr uint8_t kSb = 250;
inline constexpr uint8_t kSe = 240;

struct TelnetDecoder {
  enum class State : uint8_t { kData, kCommand, kOption, kSub, kSubCommand };
  State state = State::kData;
  uint8_t verb = 0;           // WILL, WONT, DO or DONT waiting for its option byte
  bool after_cr = false;      // the last data byte was CR
};

// Takes one byte received from the line: the data it stands for is appended to `data`, the
// answer owed to the other side to `reply`.
void telnet_receive(TelnetDecoder& decoder, uint8_t byte, std::string& data, std::string& reply);

// The bytes that carry one typed byte to the other side.
std::string telnet_send_form(uint8_t byte);

}  // namespace packet
