#include "logdb/cursor.h"

#include <algorithm>

namespace logdb::internal {
namespace {

TASEARCHSTEP& step(INDEXFILE& f, int level) { return f.PATH[level - 1]; }

void push_level(INDEXFILE& f, int32_t page, int32_t index) {
  if (f.PP >= MAXHEIGHT) damaged(f, page);
  f.PP += 1;
  step(f, f.PP) = {page, index};
}

// From page q down its leftmost (or rightmost) edge to a leaf; the position is on the leaf's
// first (or last) item.
void descend_edge(INDEXFILE& f, int32_t q, bool leftmost) {
  while (true) {
    if (q == 0) damaged(f, q);
    const PageView pg = page_view(f, q);
    if (pg.count() == 0) damaged(f, q);
    const int m = pg.count();
    push_level(f, q, leftmost ? 0 : m);
    if (pg.back() == 0) {
      step(f, f.PP).ITEMARRINDEX = leftmost ? 1 : m;
      return;
    }
    q = leftmost ? pg.back() : pg.pageref(m);
  }
}

// From no position to the first (or last) entry; false in an empty tree.
bool start_at_edge(INDEXFILE& f, bool leftmost) {
  if (f.RR == 0) return false;
  descend_edge(f, f.RR, leftmost);
  return true;
}

// The deepest step of the position, its page and its item, checked against the page.
struct Here {
  TASEARCHSTEP& step;
  PageView pg;
  int k;
};
Here here(INDEXFILE& f) {
  TASEARCHSTEP& last = step(f, f.PP);
  const PageView pg = page_view(f, last.PAGEREF);
  if (last.ITEMARRINDEX > pg.count()) damaged(f, last.PAGEREF);
  return {last, pg, last.ITEMARRINDEX};
}

}  // namespace

bool step_next(INDEXFILE& f) {
  if (f.PP == 0) return start_at_edge(f, true);
  const Here at = here(f);
  if (at.pg.back() != 0) {
    descend_edge(f, child(at.pg, at.k), true);
    return true;
  }
  if (at.k < at.pg.count()) {
    at.step.ITEMARRINDEX = at.k + 1;
    return true;
  }
  for (f.PP -= 1; f.PP > 0; f.PP -= 1) {
    TASEARCHSTEP& up = step(f, f.PP);
    const PageView upg = page_view(f, up.PAGEREF);
    if (up.ITEMARRINDEX < upg.count()) {
      up.ITEMARRINDEX += 1;
      return true;
    }
  }
  return false;
}

bool step_prev(INDEXFILE& f) {
  if (f.PP == 0) return start_at_edge(f, false);
  const Here at = here(f);
  if (at.pg.back() != 0) {
    if (at.k < 1) damaged(f, at.step.PAGEREF);
    at.step.ITEMARRINDEX = at.k - 1;
    descend_edge(f, child(at.pg, at.k - 1), false);
    return true;
  }
  if (at.k > 1) {
    at.step.ITEMARRINDEX = at.k - 1;
    return true;
  }
  for (f.PP -= 1; f.PP > 0; f.PP -= 1) {
    if (step(f, f.PP).ITEMARRINDEX > 0) return true;
  }
  return false;
}

Entry current(INDEXFILE& f) {
  const TASEARCHSTEP& here = step(f, f.PP);
  const PageView pg = page_view(f, here.PAGEREF);
  return {pg.dataref(here.ITEMARRINDEX), pg.key(here.ITEMARRINDEX)};
}

// The subtree under item b.below of a page holds the entries between that item and the next one;
// when the next one is in the range, nothing below it needs reading, and when it is past the range
// only that subtree may still hold one.
bool any_in_range(INDEXFILE& f, const Target& x, std::optional<std::string_view> below) {
  int32_t p = f.RR;
  for (int depth = 1; p != 0; ++depth) {
    if (depth > MAXHEIGHT) damaged(f, p);
    const PageView pg = page_view(f, p);
    const Bisect b = bisect(pg, x);
    const int first = b.found ? b.at : b.below + 1;
    if (first <= pg.count()) {
      if (!below || pg.key(first) < *below) return true;
      if (b.found) return false;
    }
    p = child(pg, b.below);
  }
  return false;
}

namespace {

// At page pg above the leaves, where x goes down under item `below`: whether `then` goes the
// same way. When it goes to the neighbouring child instead, each search reads its own child;
// children side by side in the file come in together. The page's bytes are not used after the read.
bool same_way_or_read_both(INDEXFILE& f, const PageView& pg, int below, const Target& then) {
  int other;
  if (int c = below > 0 ? compare(then, pg, below) : 1; c <= 0) {
    // Left of x's child; on the separator itself that search ends here.
    if (c == 0 || (below > 1 && compare(then, pg, below - 1) <= 0)) return false;
    other = below - 1;
  } else if (c = below < pg.count() ? compare(then, pg, below + 1) : -1; c >= 0) {
    if (c == 0 || (below + 1 < pg.count() && compare(then, pg, below + 2) >= 0)) return false;
    other = below + 1;
  } else {
    return true;
  }
  const int32_t mine = child(pg, below), theirs = child(pg, other);
  if (mine - theirs == 1 || theirs - mine == 1) read_adjacent_pages(f, std::min(mine, theirs), 2);
  return false;
}

// lower_bound's descent, from page p at level `level` down; the levels above stay as they are.
bool descend_to_lower_bound(INDEXFILE& f, const Target& x, int level, int32_t p, const Target* then = nullptr) {
  f.PP = level - 1;
  while (p != 0) {
    const PageView pg = page_view(f, p);
    const Bisect b = bisect(pg, x);
    if (b.found) {
      push_level(f, p, b.at);
      return true;
    }
    push_level(f, p, b.below);
    const int32_t next = child(pg, b.below);
    if (then != nullptr && pg.back() != 0 && !same_way_or_read_both(f, pg, b.below, *then)) then = nullptr;
    p = next;
  }
  if (f.PP == 0) return false;
  if (step_next(f)) return true;
  f.PP = 0;
  return false;
}

}  // namespace

bool lower_bound(INDEXFILE& f, const Target& x, const Target* then) {
  return descend_to_lower_bound(f, x, 1, f.RR, then);
}

// The descent from the root passes the pages of the position as long as x lies strictly between
// the items that bound their subtrees (the separators in the pages above), so it may start at
// the deepest such page instead. The position's own page answers when x falls among its items;
// otherwise the separators on the side where x lies are compared going up, and the descent
// starts at the page below the first one that x passes (the page holding the last one it did
// not pass, or the position's page). The path above that page stays, so the position comes out
// exactly as the root's descent makes it.
bool lower_bound_near(INDEXFILE& f, const Target& x) {
  if (f.PP == 0 || f.RR == 0) return lower_bound(f, x);
  int from = f.PP;
  bool left;
  {
    TASEARCHSTEP& at = step(f, from);
    const PageView pg = page_view(f, at.PAGEREF);
    const int m = pg.count();
    if (m == 0) return lower_bound(f, x);
    const Bisect b = bisect(pg, x);
    if (b.found || (b.below > 0 && b.below < m)) {
      if (pg.back() != 0) return descend_to_lower_bound(f, x, from, at.PAGEREF);
      at.ITEMARRINDEX = b.found ? b.at : b.below + 1;
      return true;
    }
    left = b.below == 0;
  }
  for (int level = from - 1; level >= 1; --level) {
    const TASEARCHSTEP& up = step(f, level);
    const PageView pg = page_view(f, up.PAGEREF);
    const int c = up.ITEMARRINDEX;
    if (c < 0 || c > pg.count()) return lower_bound(f, x);
    // The separator on x's side of the subtree taken here, when there is one.
    const int sep = left ? c : c + 1;
    if (sep < 1 || sep > pg.count()) continue;
    const int cmp = compare(x, pg, sep);
    if (left ? cmp > 0 : cmp < 0) break;
    from = level;
  }
  return descend_to_lower_bound(f, x, from, step(f, from).PAGEREF);
}

}  // namespace logdb::internal
