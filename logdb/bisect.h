#pragma once
// Inside the record-file layer: the search within one index page, on the way of every look-up.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "logdb/codec.h"
#include "logdb/pagecache.h"
#include "logdb/pageheads.h"

namespace logdb::internal {

// What is searched for: a key and, in an index with duplicates, a record number.
struct Target {
  std::string_view key;
  int32_t ref;
  bool with_ref;       // compare record numbers as well (an index with duplicates)
  uint64_t words[3];   // the key followed by zeros, eight bytes a number that orders as they do

  Target(std::string_view k, int32_t r, bool w) : key(k), ref(r), with_ref(w) {
    // Copied in pieces of a fixed size (a copy of a length known only here was a call to the
    // library's memcpy on every search); the last piece may cover bytes already copied.
    uint8_t padded[sizeof words] = {};
    const std::size_t n = std::min<std::size_t>(k.size(), sizeof padded);
    const char* s = k.data();
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 <= n; i += 8) std::memcpy(padded + i, s + i, 8);
      std::memcpy(padded + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(padded, s, 4);
      std::memcpy(padded + n - 4, s + n - 4, 4);
    } else if (n > 0) {
      padded[0] = static_cast<uint8_t>(s[0]);
      padded[n / 2] = static_cast<uint8_t>(s[n / 2]);
      padded[n - 1] = static_cast<uint8_t>(s[n - 1]);
    }
    for (std::size_t i = 0; i < 3; ++i) words[i] = load_be64(padded + 8 * i);
  }
};

// `below` items of the page are below x; `found` with the item `at` equal to x.
struct Bisect {
  int below;
  int at;
  bool found;
};

// Keys are short (19 bytes at most): both keys are compared as three eight-byte big-endian
// words with zeros past their lengths (x's words are made once with the Target), then by
// length, with no loop and no byte-wise path for long keys. Where the words agree, the shorter
// key is a prefix of the longer one (its missing bytes are zeros in the other), and a proper
// prefix is the smaller; x's words hold its first 24 bytes, more than any stored key has, so a
// longer x compares the same way. The page key's 24 bytes may run past its field into the next
// item or the room after the page (kPageBytes in a slot or a copied page, the zero bytes and
// the search form after a kept copy); what lies past the length is masked.
static_assert(MAXKEYLEN <= 24, "a stored key fits three words");
inline constexpr uint64_t kFirstBytes[9] = {0,
                                            0xFF00000000000000ull,
                                            0xFFFF000000000000ull,
                                            0xFFFFFF0000000000ull,
                                            0xFFFFFFFF00000000ull,
                                            0xFFFFFFFFFF000000ull,
                                            0xFFFFFFFFFFFF0000ull,
                                            0xFFFFFFFFFFFFFF00ull,
                                            ~uint64_t{0}};

template <typename T>
inline int three_way(T a, T b) {
  return (a > b) - (a < b);
}

// Bytes c .. c+7 of a key of `len` bytes at kb, zeros past its end.
inline uint64_t key_word(const uint8_t* kb, int len, int c) {
  const int n = std::clamp(len - c, 0, 8);
  return load_be64(kb + c) & kFirstBytes[n];
}

inline int compare_item(const Target& x, const PageView& pg, int i) {
  const uint8_t* it = pg.item(i);
  const int lb = std::min<int>(it[8], pg.keyl);
  const uint8_t* kb = it + 9;
  int c = three_way(x.words[0], key_word(kb, lb, 0));
  const int c1 = three_way(x.words[1], key_word(kb, lb, 8));
  const int c2 = three_way(x.words[2], key_word(kb, lb, 16));
  c = c != 0 ? c : c1;
  c = c != 0 ? c : c2;
  c = c != 0 ? c : three_way(x.key.size(), static_cast<std::size_t>(lb));
  if (x.with_ref) c = c != 0 ? c : three_way(x.ref, codec::get_i32(it));
  return c;
}

// Items lo+1 .. hi of the page, with every item up to lo below x and every item after hi above.
inline Bisect bisect_between(const PageView& pg, const Target& x, int lo, int hi) {
  int l = lo + 1, r = hi, k = 0;
  while (l <= r) {
    k = (l + r) / 2;
    const int c = compare_item(x, pg, k);
    if (c <= 0) r = k - 1;
    if (c >= 0) l = k + 1;
  }
  return {r, k, l - r > 1};
}

// The items whose heads are below x's first eight bytes are below x, those whose heads are
// above are above it; only the items of an equal head are compared whole. The first head not
// below x is found by counting in the group line, then in that group's line of eight.
inline Bisect bisect_heads(const PageView& pg, const Target& x) {
  const PageHeads& f = *pg.heads;
  // The group line, the line of heads it points to and the line of the child taken would come
  // one after the other, each a miss on a page that searches seldom pass (most of the level
  // above the leaves): the lines after the group line are asked for at once.
  for (std::size_t at = 64; at < sizeof f; at += 64) __builtin_prefetch(reinterpret_cast<const char*>(&f) + at);
  const uint64_t w = x.words[0];
  int g = 0;
  for (const uint64_t last : f.group) g += last < w;
  const uint64_t* h = f.head + g * PageHeads::kGroup;
  int t = 0;
  for (int i = 0; i < PageHeads::kGroup; ++i) t += h[i] < w;
  const int lo = g * PageHeads::kGroup + t;
  const int m = f.count;
  if (lo >= m || f.head[lo] != w) return {lo, 0, false};
  int l = lo, r = m;
  while (l < r) {
    const int k = (l + r) / 2;
    if (f.head[k] <= w) l = k + 1; else r = k;
  }
  return bisect_between(pg, x, lo, l);
}

// x against item i of a page: below 0 when x is below it, 0 when equal, above 0 when above.
inline int compare(const Target& x, const PageView& pg, int i) {
  // On a kept page the item's first eight bytes are in its search form: where they differ from
  // x's they order the two (see bisect_heads), and the item's own bytes, mostly not in the
  // processor's cache, need not be read.
  if (pg.heads != nullptr) {
    const uint64_t h = pg.heads->head[i - 1];
    if (h != x.words[0]) return x.words[0] < h ? -1 : 1;
  }
  return compare_item(x, pg, i);
}

// Bisection over items 1..m of a page. Inline: it is on the way of every search, and a
// result handed back from a call went through memory and stalled the load that read it.
inline Bisect bisect(const PageView& pg, const Target& x) {
  return pg.heads != nullptr ? bisect_heads(pg, x) : bisect_between(pg, x, 0, pg.count());
}

}  // namespace logdb::internal
