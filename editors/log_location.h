#pragma once
// Which log a prefix rename keeps in step: the one Tarvin.Cfg in the current directory names
// (its path and log name), or "Rivodovu" in the current directory when there is no Tarvin.Cfg.
#include <string>

namespace editors {

inline constexpr char kDefaultLogName[] = "Rivodovu";

struct LogLocation {
  std::string base;     // path and name without extension; empty when no log can be named
  std::string problem;  // why not, for the error line
};

LogLocation configured_log();

}  // namespace editors
