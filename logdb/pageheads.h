#pragma once
// Inside the record-file layer: the search form kept beside a copy of an index page above the
// leaves. A search of such a page would otherwise touch a cache line of the page for nearly
// every item it compares (an item is K + 9 bytes); the first eight key bytes of all items lie
// together here, so a bisection reads a few lines of this form and the page's own items only
// where two keys begin with the same eight bytes.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "logdb/codec.h"
#include "logdb/tabase.h"

namespace logdb::internal {

// Eight key bytes as one number that orders as the bytes do.
inline uint64_t load_be64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// The item count of the page, for item i (head[i - 1]) its first eight key bytes with zeros
// after the key's end, and the page under each item (child[0] = BCKWPAGEREF). Keys in order
// have heads in order, and a head below (above) another belongs to a key below (above) the
// other's; only equal heads leave the order open.
struct PageHeads {
  uint64_t count;
  uint64_t head[PAGESIZE];
  int32_t child[PAGESIZE + 1];
};

// Where the form lies after a kept copy of `reclen` bytes and `slack` bytes behind it.
constexpr std::size_t heads_offset(std::size_t reclen, std::size_t slack) {
  return (reclen + slack + alignof(PageHeads) - 1) / alignof(PageHeads) * alignof(PageHeads);
}

// The key length of the index whose pages are `reclen` bytes long, or -1 for no such length.
constexpr int key_length_of_page(std::size_t reclen) {
  for (int k = 1; k <= MAXKEYLEN; ++k)
    if (static_cast<std::size_t>(index_record_length(k)) == reclen) return k;
  return -1;
}

// The form of `page` (its file layout, key length `keyl`). A length byte above the key length
// counts as the key length, and bytes past a key's length count as zeros, as the search reads
// the page.
inline void make_heads(const uint8_t* page, int keyl, PageHeads& out) {
  const int m = page[0] > PAGESIZE ? PAGESIZE : page[0];
  out.count = static_cast<uint64_t>(m);
  out.child[0] = codec::get_i32(page + 1);
  const auto step = static_cast<std::size_t>(keyl + ITEMOVERHEAD);
  for (int i = 0; i < PAGESIZE; ++i) {
    uint64_t h = 0;
    int32_t below = 0;
    if (i < m) {
      const uint8_t* it = page + PAGEOVERHEAD + static_cast<std::size_t>(i) * step;
      below = codec::get_i32(it + 4);
      const std::size_t len = it[8] < keyl ? it[8] : static_cast<std::size_t>(keyl);
      uint8_t first[8] = {};
      std::memcpy(first, it + 9, len < sizeof first ? len : sizeof first);
      h = load_be64(first);
    }
    out.head[i] = h;
    out.child[i + 1] = below;
  }
}

}  // namespace logdb::internal
