/*
 * Scans a constant table of kHz ranges and returns the text of the first that holds the frequency.
 */
#include "packet/bandplan.h"

namespace packet {
namespace {

struct BandEdges {
  double low_khz, high_khz;
  std::string_view band;
};
constexpr BandEdges kBands[] = {
    {1800, 2000, "1.8"},    {3500, 4000, "3.5"},    {7000, 7300, "7"},
    {10100, 10150, "10"},   {14000, 14350, "14"},   {18068, 18168, "18"},
    {21000, 21450, "21"},   {24890, 24990, "24"},   {28000, 29700, "28"},
};

}  // namespace

std::optional<std::string_view> band_of_frequency(double khz) {
  // NaN fails both comparisons, so it falls through to none.
  for (const BandEdges& b : kBands)
    if (khz >= b.low_khz && khz <= b.high_khz) return b.band;
  return std::nullopt;
}

}  // namespace packet
