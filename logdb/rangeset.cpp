// The ranges are taken in the order of their starts. At each page every range still open finds
// the first item not below its start: from the item where the range before found its own (one
// comparison when it is the same item, as for neighbouring ranges), else by a search of the
// page. That item answers the range when it lies below the range's end; an item equal to the
// start (an index without duplicates) closes the range unanswered; otherwise the range goes on
// into the page under the item before. Ranges that go into the same page are walked on
// together. The page's bytes hold only until the next cache operation, so what the pages below
// need is taken from it before the walk goes down.
#include "logdb/rangeset.h"

#include <algorithm>
#include <climits>
#include <new>

#include "logdb/btree.h"
#include "logdb/taccess.h"
#include "logdb/taerror.h"

namespace logdb {

using namespace internal;

namespace {

// Ranges walked in one pass; more are taken in passes of this many.
constexpr std::size_t kBatch = 32;

struct Probe {
  Target start;
  Target end;    // `below` when the range has an end
  bool bounded;
  bool* held;
};
// Room for the probes of a pass, left unfilled until they are made (a Target has no empty form).
union ProbeSlot {
  ProbeSlot() {}
  Probe probe;
};

// The ranges open[0..n) (ascending starts) below page p at level `depth`.
void walk(INDEXFILE& f, int32_t p, int depth, const Probe* const* open, int n) {
  if (depth > MAXHEIGHT) damaged(f, p);
  const Probe* down[kBatch];
  int32_t under[kBatch];
  int k = 0;
  {
    const PageView pg = page_view(f, p);
    const int m = pg.count();
    Bisect b{-1, 0, false};
    for (int j = 0; j < n; ++j) {
      const Probe& r = *open[j];
      // Every item up to b.below is below the last range's start and so below this one's.
      const int next = b.below + 1;
      if (b.below < 0) {
        b = bisect(pg, r.start);
      } else if (next > m) {
        b = {m, 0, false};
      } else if (const int c = compare(r.start, pg, next); c <= 0) {
        b = {b.below, next, c == 0};
      } else {
        b = bisect(pg, r.start);
      }
      const int first = b.below + 1;
      if (first <= m) {
        if (!r.bounded || compare(r.end, pg, first) > 0) {  // the item's key is below the end
          *r.held = true;
          continue;
        }
        if (b.found) continue;
      }
      const int32_t q = child(pg, b.below);
      if (q == 0) continue;
      down[k] = &r;
      under[k] = q;
      ++k;
    }
  }
  // The pages below from the last to the first: the leaves of one question lie a few records
  // apart, and read in ascending order they would look like a walk to the record file's
  // read-ahead, which would then read windows of pages that no range needs.
  for (int e = k; e > 0;) {
    int j = e - 1;
    while (j > 0 && under[j - 1] == under[e - 1]) --j;
    walk(f, under[j], depth + 1, down + j, e - j);
    e = j;
  }
}

}  // namespace

void any_keys_in(INDEXFILE& IDXF, std::span<const KeyRange> ranges, std::span<bool> held) {
  OpScope scope("SearchKey");
  std::fill_n(held.begin(), ranges.size(), false);
  if (!is_open(IDXF) || IDXF.RR == 0) return;
  for (std::size_t at = 0; at < ranges.size(); at += kBatch) {
    const std::size_t n = std::min(kBatch, ranges.size() - at);
    ProbeSlot probes[kBatch];
    const Probe* open[kBatch];
    for (std::size_t i = 0; i < n; ++i) {
      const KeyRange& r = ranges[at + i];
      const Target end(r.below.value_or(std::string_view()), 0, false);
      open[i] = new (&probes[i].probe) Probe{lowest_for(IDXF, r.from), end, r.below.has_value(), &held[at + i]};
    }
    std::sort(open, open + n, [](const Probe* a, const Probe* b) { return a->start.key < b->start.key; });
    walk(IDXF, IDXF.RR, 1, open, static_cast<int>(n));
  }
}

}  // namespace logdb
