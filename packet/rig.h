#pragma once
// The rig, through hamlib's network rig daemon (rigctld): its frequency and mode, read when the
// entry form wants to propose a band and a mode. TARVIN_RIG=HOST:PORT names the daemon; unset
// or empty, there is no rig.
//
// rigctld speaks one command a line: "f" is answered by the frequency in Hz, "m" by the mode
// and then the passband in Hz on the next line; a failed command by "RPRT n" with n < 0.
// One connection is kept between readings; a reading that runs out of time closes it, so the
// next one never takes the late answers of the last.
#include <string>
#include <string_view>

namespace packet {

// How long one reading of the rig may take, connecting included.
inline constexpr int kRigReadMs = 200;

struct RigReading {
  bool answered = false;  // the rig told its frequency and mode in time
  std::string band;       // the log's band for that frequency; "" outside the log's bands
  std::string mode;       // "CW", "SSB" or "ASK"; "" for a mode of the rig the log has not
  std::string failure;    // when not answered: what to tell the operator
};

// TARVIN_RIG as set ("" when unset).
std::string rig_setting();

// The rig's frequency and mode, within budget_ms.
RigReading read_rig(int budget_ms = kRigReadMs);

// The log's mode for a mode of the rig: CW and CWR are "CW"; the voice modes USB, LSB, AM and
// FM (and their narrow, wide and synchronous forms) "SSB"; RTTY, packet and the other data
// modes "ASK"; any other "".
std::string_view log_mode_of(std::string_view rig_mode);

// Forgets the connection (tests).
void reset_rig();

}  // namespace packet
