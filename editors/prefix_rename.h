#pragma once
// What a change of prefix in the prefix database carries into the other files: the translation
// table (the old prefix translates to the new one, and translations that led to the old prefix
// lead to the new one) and the log (each QSO counted under the old prefix is counted under the
// new one: its record, its worked-prefix key and its card-to-print key). Works on the global
// handles of GLOBVAR; writes nothing on the screen but the trace lines it hands to `trace`.
#include <cstdint>
#include <functional>
#include <string_view>

namespace editors {

using TraceLine = std::function<void(std::string_view line)>;

// Removes the translation filed under `prefix` (the first one): a prefix the database holds is
// no longer translated. True when there was one.
bool drop_translation_of(std::string_view prefix);

// Translations whose OUTPREFIX is `old_prefix` now give `new_prefix`, and a translation from
// the old prefix to the new one is added. Returns how many were redirected.
int redirect_translations(std::string_view old_prefix, std::string_view new_prefix);

// Moves every QSO of the open log from `old_prefix` to `new_prefix` with the trace of each key
// move; returns how many worked-prefix keys moved. Each step re-positions on the old prefix's
// first key, so the walk reads only the keys it moves.
int move_log_prefix(std::string_view old_prefix, std::string_view new_prefix, const TraceLine& trace);

// Every worked-prefix key from the start: "fx 1152 D=", record number, "=temp=", key.
void list_worked_keys(const TraceLine& trace);

}  // namespace editors
