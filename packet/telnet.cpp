#include "packet/telnet.h"

namespace packet {
namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;

void data_byte(TelnetDecoder& d, uint8_t byte, std::string& data) {
  if (d.after_cr && byte == 0) {  // CR NUL: a lone CR
    d.after_cr = false;
    return;
  }
  if (byte == kLf && !d.after_cr) data.push_back(static_cast<char>(kCr));
  data.push_back(static_cast<char>(byte));
  d.after_cr = byte == kCr;
}

}  // namespace

void telnet_receive(TelnetDecoder& d, uint8_t byte, std::string& data, std::string& reply) {
  using State = TelnetDecoder::State;
  switch (d.state) {
    case State::kData:
      if (byte == kIac)
        d.state = State::kCommand;
      else
        data_byte(d, byte, data);
      return;
    case State::kCommand:
      if (byte == kIac) {
        data_byte(d, byte, data);
        d.state = State::kData;
      } else if (byte >= kWill && byte <= kDont) {
        d.verb = byte;
        d.state = State::kOption;
      } else if (byte == kSb) {
        d.state = State::kSub;
      } else {
        d.state = State::kData;  // a command without an option: nothing to do
      }
      return;
    case State::kOption:
      if (d.verb == kDo) reply += {static_cast<char>(kIac), static_cast<char>(kWont), static_cast<char>(byte)};
      if (d.verb == kWill) reply += {static_cast<char>(kIac), static_cast<char>(kDont), static_cast<char>(byte)};
      d.state = State::kData;
      return;
    case State::kSub:
      if (byte == kIac) d.state = State::kSubCommand;
      return;
    case State::kSubCommand:
      // IAC SE ends it and IAC IAC is a 255 inside it. Any other command ends it too and is
      // acted on, so that a server that forgets the SE cannot swallow the rest of the session.
      if (byte == kIac) {
        d.state = State::kSub;
      } else if (byte == kSe) {
        d.state = State::kData;
      } else {
        d.state = State::kCommand;
        telnet_receive(d, byte, data, reply);
      }
      return;
  }
}

std::string telnet_send_form(uint8_t byte) {
  if (byte == kIac) return {static_cast<char>(kIac), static_cast<char>(kIac)};
  if (byte == kCr) return {static_cast<char>(kCr), static_cast<char>(kLf)};
  return std::string(1, static_cast<char>(byte));
}

}  // namespace packet
