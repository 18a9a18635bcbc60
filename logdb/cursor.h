#pragma once
// Inside the record-file layer: the current position of an index and the steps from it.
//
// PATH[1..PP] is the way down from the root: at every level but the last, ITEMARRINDEX is the
// child taken (0 = BCKWPAGEREF); at level PP it is the current item (from 1). PP = 0 is "no
// position". A page met on the way with no items, or a path deeper than 4, is damage (fatal).
#include <cstdint>
#include <optional>
#include <string_view>

#include "logdb/btree.h"

namespace logdb::internal {

// One step forward (from no position: to the first entry); false past the last entry.
bool step_next(INDEXFILE& f);
// One step back (from no position: to the last entry); false before the first entry.
bool step_prev(INDEXFILE& f);

// The entry at the position: its record number and key (valid until the next cache operation).
struct Entry {
  int32_t ref;
  std::string_view key;
};
Entry current(INDEXFILE& f);

// Positions on the first entry not below x. False (and no position) when there is none. With
// `then`, the target of a search about to follow: at the page where its way down leaves x's for
// the neighbouring child, the two children are read together when they lie side by side in the
// file and neither is at hand (read_adjacent_pages); the position is x's all the same.
bool lower_bound(INDEXFILE& f, const Target& x, const Target* then = nullptr);
// The same, and the same position, found from the position where it is near (one page read
// instead of a descent when the page of the position holds it).
bool lower_bound_near(INDEXFILE& f, const Target& x);

// Whether some entry is not below x and has a key below `below` (no bound when empty). Leaves
// the position alone, and stops at the first page that holds such an entry: when many entries
// lie in the range, the answer comes from the pages above the leaves.
bool any_in_range(INDEXFILE& f, const Target& x, std::optional<std::string_view> below);

}  // namespace logdb::internal
