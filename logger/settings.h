#pragma once
// The program-wide settings that CONFIG reads from Tarvin.Cfg (the log name itself is
// logdb::RADIDEZIFILENAME). They sit apart from CONFIG so that the lowest modules of the logger
// (the windows, the key scan) can read them without standing on the welcome form.

#include "toolkit/str.h"

namespace logger {

inline toolkit::Str<30> PATH;
inline toolkit::Str<1> PACKETCHOICE;
inline bool PACKETON = false;
inline toolkit::Str<6> UTCOFFSET;

}  // namespace logger
