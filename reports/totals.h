#pragma once
// TOTALS: the countries confirmed for DXCC per band and mode, per band, per mode and in all,
// with the optional grid of every country or the list of what is still needed, on the screen
// and the printer.
#include <array>
#include <string>

#include "toolkit/windowu.h"

namespace reports {

inline toolkit::WINDOWREC SMALLERTOTALWINDOW;

inline constexpr int kGridCells = 17;
inline constexpr int kGridBands = 9;

// The counts of one run.
struct DxccTotals {
  std::array<int, kGridCells> cells{};      // grid order: 1.8 CW, 1.8 SSB, ... 28 SSB
  std::array<int, kGridBands> bands{};      // any mode: 1.8, 3.5, 7, 10, 14, 18, 21, 24, 28
  int cw = 0, ssb = 0, mixed = 0;
  // False when the walk ended short because another program was changing the prefix database
  // (read as a lookup reads it beside such a program): the counts then miss countries.
  bool complete = true;
};

// The whole run: the three questions, the walk, the totals, "Press Any Key To Continue".
void TOTAL();

// The counts of the open log over every country of the prefix database but "USER".
DxccTotals count_dxcc();

}  // namespace reports
