#pragma once
// What a change of prefix in the prefix database carries into the other files: the translation
// table (the old prefix translates to the new one, and translations that led to the old prefix
// lead to the new one) and the log (each QSO counted under the old prefix is counted under the
// new one: its record, its worked-prefix key and its card-to-print key, logdb/prefix_move.h).
// Works on the global handles of GLOBVAR; writes nothing on the screen but the trace lines it
// hands to `trace`.
#include <cstdint>
#include <functional>
#include <string_view>

#include "logdb/prefix_move.h"

namespace editors {

using TraceLine = std::function<void(std::string_view line)>;

// Removes the translation filed under `prefix` (the first one): a prefix the database holds is
// no longer translated. True when there was one.
bool drop_translation_of(std::string_view prefix);

// Translations whose OUTPREFIX is `old_prefix` now give `new_prefix`, and a translation from
// the old prefix to the new one is added unless one is there already (a change finished after a
// kill runs this again). Returns how many were redirected.
int redirect_translations(std::string_view old_prefix, std::string_view new_prefix);

// The prefix record filed under `old_prefix` is filed under `new_prefix`, unless a record holds
// the new prefix already; the rest of the record stays. True when it moved.
bool rekey_prefix_record(std::string_view old_prefix, std::string_view new_prefix);

// The trace lines of the log's key moves ("fx 773 ...", and "FX 782", "fx 779", "fx 787",
// "fx 788" for each key moved).
logdb::PrefixMoveWatch trace_watch(const TraceLine& trace);

// Every worked-prefix key from the start: "fx 1152 D=", record number, "=temp=", key.
void list_worked_keys(const TraceLine& trace);

}  // namespace editors
