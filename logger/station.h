#pragma once
// The operator's own station as the "USER" record of the prefix database gives it.
#include "toolkit/str.h"

namespace logger {

inline toolkit::Str<20> USERID;        // the operator's call sign
inline double USERSLATITUDE = 0;       // degrees, positive north
inline double USERSLONGITUDE = 0;      // degrees, positive west

}  // namespace logger
