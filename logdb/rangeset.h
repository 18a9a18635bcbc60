#pragma once
// Several key ranges of one index asked at once: for each range whether the index holds an
// entry whose key is at least `from` and below `below` (no upper bound when `below` is empty),
// the answer any_key_in gives for it alone. The tree is walked once for all of them: a page on
// the way of several ranges is read and searched once, its items compared from where the range
// before ended, and each range goes only as deep as its own answer needs. Nothing else of the
// index changes (position, OK, the caller's texts).
#include <optional>
#include <span>
#include <string_view>

#include "logdb/tabase.h"

namespace logdb {

struct KeyRange {
  std::string_view from;
  std::optional<std::string_view> below;
};

// held[i] := whether ranges[i] holds an entry; `held` has at least as many elements as
// `ranges`. The ranges may come in any order and may overlap. An index that is not open holds
// nothing.
void any_keys_in(INDEXFILE& IDXF, std::span<const KeyRange> ranges, std::span<bool> held);

}  // namespace logdb
