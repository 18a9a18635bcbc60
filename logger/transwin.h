#pragma once
// The prefix translation window: opened by Ctrl-T from any key wait of the logger, it lets the
// operator teach the translation table one received prefix and the standard prefix to use.
#include <cstdint>

#include "toolkit/windowu.h"

namespace logger {

inline toolkit::WINDOWREC TRANSLATEAPREFIXWINDOW;

// Asks for the received and the standard prefix and stores the translation unless the received
// prefix is "END" (any case); then the window that was current, its colours and the cursor at
// X, Y are back.
void TRANSLATEAPREFIX(uint8_t X, uint8_t Y);

}  // namespace logger
