#pragma once
// Inside the record-file layer: index pages and the cache that holds them. A cached page is
// kept in its file layout, packed to the key length of its index, so that a page entering or
// leaving the cache is one pread or pwrite of the whole page; the B-tree reads and changes it
// in place through PageView.
//
// Index page (one record of an index file, K = key length, items numbered from 1):
//
//   offset            size  field         meaning
//   0                 1     ITEMSONPAGE   items in use, 0..66
//   1                 4     BCKWPAGEREF   page of the keys below item 1; 0 in a leaf
//   5 + (i-1)*(K+9)   4     DATAREF       item i: data record number
//   9 + (i-1)*(K+9)   4     PAGEREF       item i: page of the keys between item i and i+1
//   13 + (i-1)*(K+9)  1+K   KEY           item i: length byte, then K bytes
//
// Unused item slots and key bytes past a key's length are written as zeros; readers ignore them.
// A changed page reaches its file when it is replaced in the cache, its index is flushed or
// closed, or the B-tree writes it at once (pages that gave or took items); a page freed by a
// merge leaves the cache at once, so no stale copy is ever written over its free-list link.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "logdb/codec.h"
#include "logdb/pageheads.h"
#include "logdb/tabase.h"

namespace logdb::internal {

inline constexpr int kPageBytes = 1862;  // the largest page and room to read its last key by eights
static_assert(kPageBytes >= PAGESIZE * (MAXKEYLEN + ITEMOVERHEAD) + PAGEOVERHEAD + 5,
              "room to read the last key of a page eight bytes at a time");

// A page in its file layout. An item's bytes are its DATAREF, PAGEREF, key length and K key
// characters (K + 9 bytes, `step`).
struct PageView {
  uint8_t* p;
  int keyl;
  int step;
  const PageHeads* heads = nullptr;  // the page's search form, when it is read from a kept copy

  int count() const { return p[0]; }
  void set_count(int n) const { p[0] = static_cast<uint8_t>(n); }
  int32_t back() const { return codec::get_i32(p + 1); }
  void set_back(int32_t v) const { codec::put_i32(p + 1, v); }
  uint8_t* item(int i) const { return p + PAGEOVERHEAD + (i - 1) * step; }
  int32_t dataref(int i) const { return codec::get_i32(item(i)); }
  int32_t pageref(int i) const { return codec::get_i32(item(i) + 4); }
  void set_pageref(int i, int32_t v) const { codec::put_i32(item(i) + 4, v); }
  // A length byte above the key length (a damaged page) reads as the key length.
  std::string_view key(int i) const {
    const uint8_t* it = item(i);
    return {reinterpret_cast<const char*>(it + 9), std::min<std::size_t>(it[8], static_cast<std::size_t>(keyl))};
  }
};

// One item carried between pages (the passed-up item of a split), in the layout above.
struct Item {
  uint8_t b[MAXKEYLEN + ITEMOVERHEAD];
  int32_t pageref() const { return codec::get_i32(b + 4); }
  void set_pageref(int32_t v) { codec::put_i32(b + 4, v); }
};

// A page copied out of the cache, changed by the caller and stored back.
struct PageBuf {
  alignas(8) uint8_t raw[kPageBytes];
};

inline PageView view_of(const INDEXFILE& f, uint8_t* raw) { return {raw, f.KEYL, f.KEYL + ITEMOVERHEAD}; }

inline void get_item(const PageView& pg, int i, Item& it) {
  std::memcpy(it.b, pg.item(i), static_cast<std::size_t>(pg.step));
}
inline void put_item(const PageView& pg, int i, const Item& it) {
  std::memcpy(pg.item(i), it.b, static_cast<std::size_t>(pg.step));
}
// Items si .. si+n-1 of `src` to di .. di+n-1 of `dst` (the same page allowed, overlapping).
inline void move_items(const PageView& dst, int di, const PageView& src, int si, int n) {
  if (n > 0)
    std::memmove(dst.item(di), src.item(si), static_cast<std::size_t>(n) * static_cast<std::size_t>(dst.step));
}

Item make_item(const INDEXFILE& f, std::string_view key, int32_t dataref, int32_t pageref);
// The written form of an item: its key length cut to K, key bytes past its length zero.
void normalize_item(uint8_t* it, int keyl);

// Drops every cached page and open index and makes room for `pages` pages.
void reset_cache(int pages);
// Makes room for `pages` pages while indexes are open: each changed page is written back, then
// every page is dropped; the open indexes stay known.
void resize_cache(int pages);
// An index joins the cache's bookkeeping when it is made or opened and leaves it when closed.
void register_index(const INDEXFILE& f);
void unregister_index(int fd);

// The cached page, read into the cache when it is not there; it becomes the most recently used.
// The bytes hold until the next cache operation. A page number outside the file, or a page
// with more than 66 items, is damage and takes the fatal path.
PageView page_view(INDEXFILE& f, int32_t page);
// The page when the cache or its kept copy holds it, without reading anything (p null when
// neither does); a cached page becomes the most recently used.
PageView held_page(INDEXFILE& f, int32_t page);
// Pages first .. first + n - 1 (n at most 4) read into slots of their own with one read of the
// file, for searches about to read each of them. Nothing is read when one of them is cached or
// kept, or lies outside the file; a page found damaged is dropped again, for its own read to
// report. Like any page taken in, each takes the slot of a page the cache can best spare.
void read_adjacent_pages(INDEXFILE& f, int32_t first, int n);
// The same, marked changed at once, for changing in place.
PageView page_mut(INDEXFILE& f, int32_t page);
// A copy of the cached page in `buf`; store_page puts a changed copy back.
PageView copy_page(INDEXFILE& f, int32_t page, PageBuf& buf);
void store_page(INDEXFILE& f, int32_t page, const PageView& pg);
// A new page (a free one of the index, or appended) holding `pg`; returns its number.
int32_t new_page(INDEXFILE& f, const PageView& pg);
// The page written to the file now when it is cached and changed: for an order of page writes
// that a kill half way cannot undo (btree.cpp).
void write_page_now(INDEXFILE& f, int32_t page);
// The pages changed between these two calls (one insertion or deletion) are not replaced in the
// cache, so not written, before the end: the B-tree writes them itself in a safe order, which a
// replacement half way through could break.
void begin_ordered_change();
void end_ordered_change();
// The page goes onto the index's free list and out of the cache.
void free_page(INDEXFILE& f, int32_t page);
// Writes this index's changed pages; drops them from the cache as well when `drop`. Returns
// how many were written.
int write_pages(int fd, bool drop);
// Drops this index's cached pages without writing any of them (a handle given up as stale).
void forget_pages(int fd);

int cached_page_count();
int changed_page_count();
// Whether the page is in the cache now (for the tests of what the cache keeps).
bool page_cached(int fd, int32_t page);

}  // namespace logdb::internal
