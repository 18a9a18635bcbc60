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

// For item i (head[i - 1]) its first eight key bytes with zeros after the key's end, all ones
// past the page's last item; the heads of items 8, 16, .., 64 again in one cache line (`group`);
// the page under each item (child[0] = BCKWPAGEREF) and the item count. Keys in order have
// heads in order, and a head below (above) another belongs to a key below (above) the other's;
// only equal heads leave the order open. A search reads the group line and one line of eight
// heads.
struct alignas(64) PageHeads {
  static constexpr int kGroup = 8;
  static constexpr int kGroups = (PAGESIZE + kGroup - 1) / kGroup;  // the last one partly used
  uint64_t group[kGroups - 1];
  uint64_t head[kGroups * kGroup];
  int32_t child[PAGESIZE + 1];
  int32_t count;
};
static_assert(PageHeads::kGroups - 1 == 8 && offsetof(PageHeads, head) == 64, "the group heads fill one cache line");

// The bytes a copy of `reclen` bytes, `slack` bytes after it and its form take, and where in
// them the form lies (the copy's buffer need not be aligned to a cache line).
constexpr std::size_t bytes_with_heads(std::size_t reclen, std::size_t slack) {
  return reclen + slack + alignof(PageHeads) - 1 + sizeof(PageHeads);
}
inline PageHeads* heads_in(uint8_t* copy, std::size_t reclen, std::size_t slack) {
  const auto at = reinterpret_cast<std::uintptr_t>(copy + reclen + slack);
  return reinterpret_cast<PageHeads*>((at + alignof(PageHeads) - 1) / alignof(PageHeads) * alignof(PageHeads));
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
  out.count = m;
  out.child[0] = codec::get_i32(page + 1);
  const auto step = static_cast<std::size_t>(keyl + ITEMOVERHEAD);
  for (int i = 0; i < PageHeads::kGroups * PageHeads::kGroup; ++i) {
    uint64_t h = ~uint64_t{0};
    if (i < m) {
      const uint8_t* it = page + PAGEOVERHEAD + static_cast<std::size_t>(i) * step;
      const std::size_t len = it[8] < keyl ? it[8] : static_cast<std::size_t>(keyl);
      uint8_t first[8] = {};
      std::memcpy(first, it + 9, len < sizeof first ? len : sizeof first);
      h = load_be64(first);
    }
    out.head[i] = h;
    if (i < PAGESIZE) {
      out.child[i + 1] = i < m ? codec::get_i32(page + PAGEOVERHEAD + static_cast<std::size_t>(i) * step + 4) : 0;
    }
  }
  for (int j = 0; j < PageHeads::kGroups - 1; ++j) out.group[j] = out.head[(j + 1) * PageHeads::kGroup - 1];
}

}  // namespace logdb::internal
