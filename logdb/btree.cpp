// Insertion and deletion after Wirth (n = 33).
//
// Insertion goes into a leaf; a full page that receives one more item splits: 33 items stay,
// the middle one goes up to the parent (its PAGEREF the new page), 33 go to a new page. A root
// that splits gets a new root of one item above it. One exception keeps ascending keys from
// leaving every page half full: a full page on the rightmost path of the tree that receives the
// item at its end (the key is the greatest of the index) first fills the page to its left, when
// that one has room, with its own first items (through the parent's item between them) and
// keeps 34 or more; only a full left page lets it split. Every page still holds 33 to 66 items, and a tree filled in key order
// reaches four levels only past 19 million entries instead of 2,672,670.
//
// An insertion that moves items between pages writes the pages it changed before it returns, in
// an order that keeps every entry in some page on disk whenever a kill comes: a new page is
// written as it is made; the left page of a shift first; then the changed pages of the path from
// the top down (a page that took an item passed up from below is on disk before the page that
// gave it). Otherwise the cache wrote them in any order, and a kill between two of them could
// lose entries stored long before (the notes index, which the repair gathers again from its
// pages, lost acknowledged notes that way).
//
// Deletion of an inner item replaces it by its in-order predecessor, the last item of the
// rightmost leaf below its left link. A page other than the root left with 32 items borrows
// from a sibling ((m - 32) div 2 items through the parent) or merges with it into 66; the
// emptied page goes onto the free list. A root left empty gives way to its only child.
//
// A deletion that moves items writes the pages of each step before the next, in an order that
// keeps every other entry in some page on disk: the page that takes the predecessor before the
// leaf that gave it; in a borrow the short page, the parent, then the sibling that gave; in a
// merge the page that takes the items, then the parent, and only then the emptied page goes onto
// the free list (its link overwrites the item count, so a page on disk that still led to it
// would read stale items). A root left empty: the header names its child before the old root is
// freed. A deletion from a leaf that keeps 33 items or more moves nothing and waits for the next
// write of its index. During one insertion or deletion the cache replaces none of the pages it
// changed, so a small cache cannot write one of them before the pages it must follow.
#include "logdb/btree.h"

#include <algorithm>

#include "logdb/recfile.h"
#include "logdb/taerror.h"

namespace logdb::internal {
namespace {

// The pages an insertion moved items between (see the top of this file).
struct MovedPages {
  int32_t left = 0;                 // the page a shift filled
  int32_t path[MAXHEIGHT + 2] = {};  // by depth: a page of the path that gave or took items
  bool any = false;
};
MovedPages g_moved;

constexpr int kOrder = ORDER;

// Where a page of the rightmost path hangs: the parent, the parent's item that leads to it, and
// the page to its left. `left` 0: not on the rightmost path, or the root.
struct LastChild {
  int32_t parent = 0;
  int item = 0;
  int32_t left = 0;
};

// Page a_no is full, the last child of its parent, and receives u at its end. When the page to
// its left has room, a_no's first items fill it (the parent's item comes down in front of them
// and a_no's k-th item goes up in its place), u joins a_no, and nothing splits. False when the
// left page is full.
bool shift_to_left(INDEXFILE& f, int32_t a_no, const LastChild& at, const Item& u) {
  PageBuf lbuf, abuf, pbuf;
  const PageView l = copy_page(f, at.left, lbuf);
  const int ml = l.count();
  if (ml >= 2 * kOrder) return false;
  const int k = std::min(2 * kOrder - ml, kOrder);  // a_no keeps 34 or more with u
  const PageView a = copy_page(f, a_no, abuf);
  const PageView p = copy_page(f, at.parent, pbuf);
  move_items(l, ml + 1, p, at.item, 1);
  l.set_pageref(ml + 1, a.back());
  move_items(l, ml + 2, a, 1, k - 1);
  l.set_count(ml + k);
  move_items(p, at.item, a, k, 1);
  p.set_pageref(at.item, a_no);
  a.set_back(a.pageref(k));
  const int ma = a.count() - k;
  move_items(a, 1, a, k + 1, ma);
  put_item(a, ma + 1, u);
  a.set_count(ma + 1);
  store_page(f, at.left, l);
  store_page(f, a_no, a);
  store_page(f, at.parent, p);
  g_moved.left = at.left;
  g_moved.any = true;
  return true;
}

// Returns true when an item `up` is passed up to the caller's page.
bool insert(INDEXFILE& f, int32_t a, const Target& x, int depth, Item& up, bool& present, const LastChild& at,
            bool rightmost) {
  if (a == 0) {
    up = make_item(f, x.key, x.ref, 0);
    return true;
  }
  if (depth > MAXHEIGHT) damaged(f, a);
  int r;
  int32_t q;
  LastChild below;
  {
    const PageView pg = page_view(f, a);
    const Bisect b = bisect(pg, x);
    if (b.found) {
      present = true;
      return false;
    }
    r = b.below;
    q = child(pg, r);
    rightmost = rightmost && r == pg.count();
    if (rightmost && r >= 1) below = {a, r, child(pg, r - 1)};
  }
  Item u;
  if (!insert(f, q, x, depth + 1, u, present, below, rightmost)) return false;
  normalize_item(u.b, f.KEYL);  // an item passed up from a split page read from elsewhere
  // The page again: the pages below may have pushed it out of the cache meanwhile.
  // This page takes an item from below (the new entry, or one passed up by a split).
  if (depth <= MAXHEIGHT + 1) g_moved.path[depth] = a;
  if (at.left != 0 && r == 2 * kOrder && page_view(f, a).count() == 2 * kOrder && shift_to_left(f, a, at, u)) {
    g_moved.path[depth - 1] = at.parent;
    return false;
  }
  const PageView pg = page_mut(f, a);
  const int m = pg.count();
  if (m < 2 * kOrder) {
    move_items(pg, r + 2, pg, r + 1, m - r);
    put_item(pg, r + 1, u);
    pg.set_count(m + 1);
    return false;
  }
  // The page is full: 33 items stay, the middle one goes up, 33 go to a new page.
  PageBuf nbuf;
  std::memset(nbuf.raw, 0, sizeof nbuf.raw);
  const PageView nb = view_of(f, nbuf.raw);
  if (r <= kOrder) {
    if (r == kOrder) {
      up = u;
    } else {
      get_item(pg, kOrder, up);
      move_items(pg, r + 2, pg, r + 1, kOrder - 1 - r);
      put_item(pg, r + 1, u);
    }
    move_items(nb, 1, pg, kOrder + 1, kOrder);
  } else {
    r -= kOrder;
    get_item(pg, kOrder + 1, up);
    move_items(nb, 1, pg, kOrder + 2, r - 1);
    put_item(nb, r, u);
    move_items(nb, r + 1, pg, kOrder + r + 1, kOrder - r);
  }
  pg.set_count(kOrder);
  nb.set_count(kOrder);
  nb.set_back(up.pageref());
  up.set_pageref(new_page(f, nb));  // pg is not used after this: its slot may be the victim
  g_moved.any = true;
  return true;
}

// A page changed by a deletion that moved items, written at once: the writes of one step go in
// the order given at the top of this file.
void put_now(INDEXFILE& f, int32_t page, const PageView& pg) {
  store_page(f, page, pg);
  write_page_now(f, page);
}

// Page `a_no` (child number s of the parent c_no, whose copy c the caller holds; 0 =
// BCKWPAGEREF) has run short by one item. Balances it with a sibling or merges the two, and
// writes the pages, c included; returns true when c runs short in turn.
bool underflow(INDEXFILE& f, int32_t c_no, const PageView& c, int32_t a_no, int s) {
  PageBuf abuf, bbuf;
  const PageView a = copy_page(f, a_no, abuf);
  const int mc = c.count();
  if (s < mc) {
    // b := the page to the right of a
    s += 1;
    const int32_t b_no = c.pageref(s);
    const PageView b = copy_page(f, b_no, bbuf);
    int mb = b.count();
    const int k = (mb - kOrder + 1) / 2;
    move_items(a, kOrder, c, s, 1);
    a.set_pageref(kOrder, b.back());
    if (k > 0) {
      move_items(a, kOrder + 1, b, 1, k - 1);
      move_items(c, s, b, k, 1);
      c.set_pageref(s, b_no);
      b.set_back(b.pageref(k));
      mb -= k;
      move_items(b, 1, b, k + 1, mb);
      b.set_count(mb);
      a.set_count(kOrder - 1 + k);
      put_now(f, a_no, a);
      put_now(f, c_no, c);
      put_now(f, b_no, b);
      return false;
    }
    move_items(a, kOrder + 1, b, 1, kOrder);
    move_items(c, s, c, s + 1, mc - s);
    a.set_count(2 * kOrder);
    c.set_count(mc - 1);
    put_now(f, a_no, a);
    put_now(f, c_no, c);
    free_page(f, b_no);
    return mc <= kOrder;
  }
  // b := the page to the left of a
  const int32_t b_no = s == 1 ? c.back() : c.pageref(s - 1);
  const PageView b = copy_page(f, b_no, bbuf);
  int mb = b.count() + 1;
  const int k = (mb - kOrder) / 2;
  if (k > 0) {
    move_items(a, k + 1, a, 1, kOrder - 1);
    move_items(a, k, c, s, 1);
    a.set_pageref(k, a.back());
    mb -= k;
    move_items(a, 1, b, mb + 1, k - 1);
    a.set_back(b.pageref(mb));
    move_items(c, s, b, mb, 1);
    c.set_pageref(s, a_no);
    b.set_count(mb - 1);
    a.set_count(kOrder - 1 + k);
    put_now(f, a_no, a);
    put_now(f, c_no, c);
    put_now(f, b_no, b);
    return false;
  }
  move_items(b, mb, c, s, 1);
  b.set_pageref(mb, a.back());
  move_items(b, mb + 1, a, 1, kOrder - 1);
  b.set_count(2 * kOrder);
  c.set_count(mc - 1);
  put_now(f, b_no, b);
  put_now(f, c_no, c);
  free_page(f, a_no);
  return mc <= kOrder;
}

// Replaces item k of the page top_no (whose copy `top` the caller holds) by its in-order
// predecessor, the last item of the rightmost leaf below page p, and removes that item there.
// Writes the pages it changed, top included.
bool delete_predecessor(INDEXFILE& f, int32_t p, int32_t top_no, const PageView& top, int k, int depth) {
  if (depth > MAXHEIGHT) damaged(f, p);
  PageBuf buf;
  const PageView pg = copy_page(f, p, buf);
  if (pg.count() == 0) damaged(f, p);
  const int m = pg.count();
  const int32_t q = pg.pageref(m);
  if (q != 0) {
    if (!delete_predecessor(f, q, top_no, top, k, depth + 1)) return false;
    return underflow(f, p, pg, q, m);
  }
  pg.set_pageref(m, top.pageref(k));
  move_items(top, k, pg, m, 1);
  pg.set_count(m - 1);
  // The page that took the predecessor first: until the leaf is written it is there twice.
  put_now(f, top_no, top);
  put_now(f, p, pg);
  return pg.count() < kOrder;
}

// Returns true when page a has run short.
bool remove(INDEXFILE& f, int32_t a, const Target& x, int depth, bool& found, int32_t& ref) {
  if (a == 0) return false;
  if (depth > MAXHEIGHT) damaged(f, a);
  PageBuf buf;
  const PageView pg = copy_page(f, a, buf);
  const Bisect b = bisect(pg, x);
  const int32_t q = child(pg, b.below);
  if (b.found) {
    found = true;
    ref = pg.dataref(b.at);
    if (q == 0) {
      // Nothing moves: the leaf waits for the next write of its index.
      const int m = pg.count() - 1;
      move_items(pg, b.at, pg, b.at + 1, m - b.at + 1);
      pg.set_count(m);
      store_page(f, a, pg);
      return m < kOrder;
    }
    return delete_predecessor(f, q, a, pg, b.at, depth + 1) && underflow(f, a, pg, q, b.below);
  }
  if (!remove(f, q, x, depth + 1, found, ref)) return false;
  return underflow(f, a, pg, q, b.below);
}

}  // namespace

void damaged(const INDEXFILE& f, int32_t page) {
  OpScope scope("GetRec");
  fatal_error(kDiskReadError, f.DATAF.NAME, page);
}

bool insert_entry(INDEXFILE& f, const Target& x, bool& present) {
  present = false;
  g_moved = MovedPages{};
  begin_ordered_change();
  Item up;
  if (insert(f, f.RR, x, 1, up, present, LastChild{}, true)) {
    PageBuf buf;
    std::memset(buf.raw, 0, sizeof buf.raw);
    const PageView root = view_of(f, buf.raw);
    root.set_count(1);
    root.set_back(f.RR);
    put_item(root, 1, up);
    f.RR = new_page(f, root);
  }
  // An insertion that only added its entry to a leaf moved nothing: its page may wait.
  if (g_moved.any) {
    if (g_moved.left != 0) write_page_now(f, g_moved.left);
    for (const int32_t page : g_moved.path)
      if (page != 0) write_page_now(f, page);
  }
  end_ordered_change();
  return !present;
}

bool remove_entry(INDEXFILE& f, const Target& x, int32_t& ref) {
  bool found = false;
  begin_ordered_change();
  const bool short_root = remove(f, f.RR, x, 1, found, ref);
  if (short_root) {
    const PageView root = page_view(f, f.RR);
    if (root.count() == 0) {
      // The header names the new root before the old one goes onto the free list: a freed
      // page that the header on disk still named would read as a root of stale items.
      const int32_t old = f.RR;
      f.RR = root.back();
      f.DATAF.INT1 = f.RR;
      write_header(f.DATAF);
      free_page(f, old);
    }
  }
  end_ordered_change();
  return found;
}

bool tree_would_overflow(INDEXFILE& f, const Target& x) {
  // A fifth level comes only when every page of the path is full and none of them can give
  // items to the page on its left (see insert).
  int32_t p = f.RR;
  int32_t left = 0;  // the page left of p when p is on the rightmost path
  bool rightmost = true;
  int depth = 0;
  while (p != 0) {
    int32_t q, next_left = 0;
    bool at_end;
    {
      const PageView pg = page_view(f, p);
      const int m = pg.count();
      if (m < PAGESIZE) return false;
      const int r = bisect(pg, x).below;
      q = child(pg, r);
      at_end = r == m;
      rightmost = rightmost && at_end;
      if (rightmost) next_left = child(pg, r - 1);
    }
    if (left != 0 && at_end && page_view(f, left).count() < PAGESIZE) return false;
    ++depth;
    if (depth > MAXHEIGHT) damaged(f, p);
    p = q;
    left = next_left;
  }
  return depth == MAXHEIGHT;
}

}  // namespace logdb::internal
