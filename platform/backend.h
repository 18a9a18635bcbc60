#pragma once
// What the console cells need of the active backend. Internal to platform/.
#include <cstdint>

namespace platform {

// Shows the cells (kCellBytes of them) with the cursor at screen column x, row y.
void backend_show(const uint8_t* cells, int x, int y, bool cursor_visible);
void backend_bell();

// What the headless backend records outside system.cpp, forgotten at each start_headless
// (defined by the module that records it, tone.cpp).
void clear_played_tones();

}  // namespace platform
