#pragma once
// A change of prefix carried into the open log: each QSO counted under the old prefix is
// counted under the new one (its record, its worked-prefix key and its card-to-print key). Works
// on the log's handles of GLOBVAR (DATF, WORKPREFIXINDEXFILE, QSLPRINTINDEXFILE); the caller
// flushes. Run again on a log whose indexes agree with its records, it moves what is left, so a
// change that was cut short is finished by running it once more.
#include <cstdint>
#include <functional>
#include <string_view>

namespace logdb {

// What the walk tells its caller, when it wants to know: the first key at or after the old
// prefix, and each worked-prefix key moved (with whether the new key went in).
struct PrefixMoveWatch {
  std::function<void(std::string_view first_key)> found;
  std::function<void(std::string_view old_key, std::string_view new_key, bool added)> moved;
};

// Returns how many worked-prefix keys moved. Each step re-positions on the old prefix's first
// key, so the walk reads only the keys it moves (never those of a longer prefix such as AB12).
int move_log_prefix(std::string_view old_prefix, std::string_view new_prefix, const PrefixMoveWatch& watch = {});

}  // namespace logdb
