#pragma once
// VXUTIL: the utilities menu of the logger, a list of lettered lines in a window chosen by one
// key, and the sign-off after the station record has been changed.
#include <string>
#include <string_view>
#include <vector>

#include "platform/tone.h"

namespace reports {

inline std::string VXHEAD;  // the frame window's title after a change of the station record

// Runs the menu until a key other than C, L, O, P or T is pressed; the caller redraws the form.
void VXUTILITIES();
// Re-reads the station record, gives the frame window the title "<call> Tarvin Log" and
// sounds "TU DE" and the first four characters of the operator's call in Morse.
void SENDCODE();

// The Morse of `text` at 700 Hz: dot 50 ms, dash 150 ms, each followed by 50 ms of silence and
// every character by 100 ms more. Characters without a Morse sign are left out.
std::vector<platform::Tone> morse_tune(std::string_view text);

}  // namespace reports
