#pragma once
// Inside the record-file layer: search, insertion and deletion in the B-tree of an index, after
// Wirth with n = 33 (every page but the root holds 33..66 items, all leaves at one depth, at
// most 4 levels). Items of a page ascend by key, bytes compared as unsigned characters with a
// proper prefix the smaller; in an index with duplicates equal keys ascend by DATAREF, so every
// pair (key, DATAREF) is unique. A tree found deeper than 4 levels is damage (fatal 100).
#include <climits>
#include <cstdint>
#include <string_view>

#include "logdb/bisect.h"
#include "logdb/pagecache.h"

namespace logdb::internal {

// The entry (key, ref) itself, and the lowest entry with the key.
inline Target target_for(const INDEXFILE& f, std::string_view key, int32_t ref) { return {key, ref, f.ALLOWDUPLKEYS}; }
inline Target lowest_for(const INDEXFILE& f, std::string_view key) { return {key, INT32_MIN, f.ALLOWDUPLKEYS}; }

// The page under item r (0 = BCKWPAGEREF).
inline int32_t child(const PageView& pg, int r) {
  if (pg.heads != nullptr) return pg.heads->child[r];
  return r == 0 ? pg.back() : pg.pageref(r);
}

[[noreturn]] void damaged(const INDEXFILE& f, int32_t page);

// Inserts x; false with `present` when the entry is already there (nothing changes).
bool insert_entry(INDEXFILE& f, const Target& x, bool& present);
// Removes x; false when it is not there. `ref` returns the record number of the entry removed.
bool remove_entry(INDEXFILE& f, const Target& x, int32_t& ref);
// True when adding x would need a fifth level.
bool tree_would_overflow(INDEXFILE& f, const Target& x);

}  // namespace logdb::internal
