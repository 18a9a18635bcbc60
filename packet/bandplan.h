#pragma once
// Which of the log's nine bands a frequency lies in, for spots from a cluster and for the rig.
#include <optional>
#include <string_view>

namespace packet {

// The band text of the log ("1.8", "3.5", "7", "10", "14", "18", "21", "24", "28") for a
// frequency in kHz, edges included; none for a frequency outside those bands.
std::optional<std::string_view> band_of_frequency(double khz);

}  // namespace packet
