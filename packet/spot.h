#pragma once
// The spot line of a DX cluster: "DX de SPOTTER:   FREQ  CALL  comment  HHMMZ", the frequency
// in kHz. Some clusters add the spotter's grid locator after the time; that is read as well.
#include <optional>
#include <string>
#include <string_view>

namespace packet {

inline constexpr std::string_view kSpotStart = "DX de ";

struct Spot {
  std::string spotter;
  double khz = 0;
  std::string call;  // in capitals
  std::string comment;
  std::string time;  // HHMM
};

// The spot a received line (without its line end) stands for; none when it is not of that form.
std::optional<Spot> parse_spot(std::string_view line);

}  // namespace packet
