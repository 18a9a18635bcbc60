// The page cache: a fixed number of slots (34 in the programs, 5 in the importer, never fewer
// than one insertion needs: kLeastSlots), found by (file, page) through a small hash table. The
// page replaced is one that can be had again for nothing when there is one: unchanged, with a
// copy kept by the record file (the pages above the leaves); else one that the B-tree operation
// under way has not changed (it writes those itself, in its order). So a small cache holds the
// leaves that insertions come back to (the last leaf of a date-time index takes every QSO)
// instead of giving their slots to pages that cost no read. Pages move between file and cache
// with one pread or pwrite each, so memory is the cache and a constant whatever the size of the
// files, and a killed process never leaves half a page behind.
//
// A cache the size of the programs' keeps its slots in two parts. A page comes into the first
// part, where it stays in the order it came, however often it is asked for (the looks of one
// search or walk come close together and say nothing of later use); the oldest leaves first
// while the part holds more than its share. The numbers of the last pages replaced are
// remembered (numbers only, with their filter one and a half kilobytes), and a page read again
// while its number is remembered goes into the main part, which gives up its least recently
// used page. So the leaves that lookups come back to again and again stay, while the one-off
// leaves of other lookups pass through the first part without pushing them out. The
// importer's few pages and the big caches of imports, which hold what they need, are one
// least-recently-used list.
#include "logdb/pagecache.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "logdb/keytable.h"
#include "logdb/recfile.h"
#include "logdb/taerror.h"

namespace logdb::internal {
namespace {

// What the cache knows of an open index.
struct OpenIndexInfo {
  int fd;
  int keyl;
  int reclen;
  std::string name;
  // Pages known to be on disk in their written form (see normalize): written or made by this
  // run and not freed since. Only their free slots need clearing when they are written again.
  std::vector<bool> tidy = {};

  bool is_tidy(int32_t page) const {
    return page >= 0 && static_cast<std::size_t>(page) < tidy.size() && tidy[static_cast<std::size_t>(page)];
  }
  void set_tidy(int32_t page, bool on) {
    if (page < 0) return;
    const auto at = static_cast<std::size_t>(page);
    if (at >= tidy.size()) {
      if (!on) return;
      tidy.resize(at * 2 + 64, false);
    }
    tidy[at] = on;
  }
};

struct CacheSlot {
  int fd = -1;
  int32_t page = 0;
  bool changed = false;
  bool untidy = false;  // items may hold bytes that are not in their written form
  bool kept = false;    // the record file keeps a copy of the page (it costs no read)
  bool pinned = false;  // changed by the B-tree operation under way: not replaced before its end
  uint8_t part = 0;     // the list the slot is on (Part)
  int prev = -1;        // towards the head of its list (the most recently used or newest)
  int next = -1;
  alignas(8) uint8_t raw[kPageBytes];
};

// A slot that costs nothing to give to another page: empty, or unchanged with a kept copy.
bool cheap(const CacheSlot& c) { return c.fd < 0 || (c.kept && !c.changed); }
bool holds_change(const CacheSlot& c) { return c.fd >= 0 && c.changed; }

// The fewest slots that keep the write order of every insertion and deletion. An insertion
// changes at most one page a level below the root and, when a page gives items to its left
// neighbour, that neighbour and their parent; it asks for a slot (a page to read or a new one)
// only while at most MAXHEIGHT of its pages are changed, so one slot more is always free.
// Deletions write their pages as they go. A smaller cache would have to write a changed page
// before the pages it must follow; the importer's five pages are just this.
constexpr int kLeastSlots = MAXHEIGHT + 1;

// The two parts of a cache (see the top of this file) and the sizes of cache that have them.
enum Part : uint8_t { kFirstPart = 0, kMainPart = 1 };
constexpr int kLeastTwoParts = 16;
constexpr int kMostTwoParts = 256;
// Page numbers remembered after they left the cache.
constexpr std::size_t kRemembered = 64;
constexpr std::size_t kRememberedCells = 1024;
constexpr uint64_t kNoPage = ~uint64_t{0};

struct SlotList {
  int head = -1;
  int tail = -1;
  int size = 0;
};

struct Cache {
  std::vector<CacheSlot> slots;
  KeyTable<int> where;  // (fd, page) -> slot
  SlotList parts[2];
  bool two_parts = false;
  int first_share = 0;  // above this many slots the first part gives up its own oldest page
  int last = 0;         // the slot asked for last
  // Pages replaced lately, (fd, page) as `where` files them; the oldest is overwritten.
  uint64_t remembered[kRemembered];
  std::size_t remembered_next = 0;
  // How many remembered numbers fall in each cell: most pages read were never remembered,
  // and a zero cell says so without looking through all the numbers.
  uint8_t remembered_in_cell[kRememberedCells];
  std::vector<OpenIndexInfo> indexes;
  // Counts of the slots that are cheap and that hold a change, kept up by `update`, so that
  // neither the replacement nor the importers' question "how much is waiting" walks the slots.
  int cheap_slots = 0;
  int changed_slots = 0;
  // Between begin_ordered_change and end_ordered_change: the slots that operation changed.
  bool pinning = false;
  std::vector<int> pinned;

  Cache() { reset(PAGESTACKSIZE); }

  CacheSlot& slot(int i) { return slots[static_cast<std::size_t>(i)]; }

  void reset(int pages) {
    slots.assign(static_cast<std::size_t>(std::max(pages, kLeastSlots)), CacheSlot{});
    where.reset(slots.size());
    indexes.clear();
    const int n = static_cast<int>(slots.size());
    two_parts = n >= kLeastTwoParts && n <= kMostTwoParts;
    first_share = n * 3 / 8;
    parts[kFirstPart] = parts[kMainPart] = SlotList{};
    // Empty slots wait at the tail of the part new pages come into, so they are used first.
    for (int i = 0; i < n; ++i) push_back(i, entry_part());
    last = 0;
    forget_remembered();
    cheap_slots = n;
    changed_slots = 0;
    pinning = false;
    pinned.clear();
  }

  // Every change of a slot's fd, changed or kept goes through here.
  template <typename Change>
  void update(CacheSlot& c, Change&& change) {
    cheap_slots -= cheap(c);
    changed_slots -= holds_change(c);
    change();
    cheap_slots += cheap(c);
    changed_slots += holds_change(c);
  }

  // The part a page comes into when its number is not remembered.
  Part entry_part() const { return two_parts ? kFirstPart : kMainPart; }

  void unlink(int i) {
    CacheSlot& c = slot(i);
    SlotList& l = parts[c.part];
    if (c.prev >= 0) slot(c.prev).next = c.next; else l.head = c.next;
    if (c.next >= 0) slot(c.next).prev = c.prev; else l.tail = c.prev;
    c.prev = c.next = -1;
    --l.size;
  }
  void push_front(int i, Part part) {
    CacheSlot& c = slot(i);
    SlotList& l = parts[part];
    c.part = part;
    c.prev = -1;
    c.next = l.head;
    if (l.head >= 0) slot(l.head).prev = i;
    l.head = i;
    if (l.tail < 0) l.tail = i;
    ++l.size;
  }
  void push_back(int i, Part part) {
    CacheSlot& c = slot(i);
    SlotList& l = parts[part];
    c.part = part;
    c.next = -1;
    c.prev = l.tail;
    if (l.tail >= 0) slot(l.tail).next = i;
    l.tail = i;
    if (l.head < 0) l.head = i;
    ++l.size;
  }
  // The slot was asked for: the most recently used of the main part; the first part keeps the
  // order in which its pages came.
  void touch(int i) {
    last = i;
    if (slot(i).part != kMainPart || parts[kMainPart].head == i) return;
    unlink(i);
    push_front(i, kMainPart);
  }
  void move_to_front(int i, Part part) {
    unlink(i);
    push_front(i, part);
    last = i;
  }

  static std::size_t cell_of(uint64_t key) {
    static_assert(kRememberedCells == std::size_t{1} << 10);
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 54);
  }
  void forget_number(uint64_t& r) {
    if (r == kNoPage) return;
    --remembered_in_cell[cell_of(r)];
    r = kNoPage;
  }
  void remember(uint64_t key) {
    forget_number(remembered[remembered_next]);
    remembered[remembered_next] = key;
    ++remembered_in_cell[cell_of(key)];
    remembered_next = (remembered_next + 1) % kRemembered;
  }
  // Whether the page's number was remembered; it is forgotten.
  bool recall(uint64_t key) {
    if (remembered_in_cell[cell_of(key)] == 0) return false;
    for (uint64_t& r : remembered) {
      if (r == key) {
        forget_number(r);
        return true;
      }
    }
    return false;
  }
  void forget_remembered() {
    std::fill(std::begin(remembered), std::end(remembered), kNoPage);
    std::fill(std::begin(remembered_in_cell), std::end(remembered_in_cell), uint8_t{0});
    remembered_next = 0;
  }
  void forget_remembered(int fd) {
    for (uint64_t& r : remembered)
      if (r != kNoPage && static_cast<int>(r >> 32) == fd) forget_number(r);
  }
};

// The cache lives for the whole run; nothing uses the layer before main starts.
Cache g_cache;

// The slot filed under (fd, page), or -1.
int find_slot(int fd, int32_t page) {
  const int* i = g_cache.where.find(KeyTable<int>::key(fd, page));
  return i != nullptr ? *i : -1;
}
// The slot must still hold the (fd, page) it is filed under.
void unfile_slot(int i) {
  const CacheSlot& c = g_cache.slot(i);
  g_cache.where.erase(KeyTable<int>::key(c.fd, c.page));
}

OpenIndexInfo* index_info(int fd) {
  for (auto& info : g_cache.indexes)
    if (info.fd == fd) return &info;
  return nullptr;
}

void clear_free_slots(const PageView& pg) {
  const int m = pg.count();
  std::memset(pg.item(m + 1), 0, static_cast<std::size_t>(PAGESIZE - m) * static_cast<std::size_t>(pg.step));
}
// The written form of a page: every item normalized and the unused slots zero. Items made by
// the layer are in that form already; items read from a file written elsewhere may not be, and
// a page keeps the bytes of items it gave up.
void normalize(const PageView& pg) {
  const int m = pg.count();
  for (int i = 1; i <= m; ++i) normalize_item(pg.item(i), pg.keyl);
  clear_free_slots(pg);
}

void write_back(CacheSlot& c) {
  if (c.fd < 0 || !c.changed) return;
  OpScope scope("PutRec");
  OpenIndexInfo* info = index_info(c.fd);
  if (info == nullptr) fatal_error(kFileNotOpen, "", c.page);
  const PageView pg{c.raw, info->keyl, info->keyl + ITEMOVERHEAD};
  if (c.untidy) normalize(pg); else clear_free_slots(pg);
  c.untidy = false;
  info->set_tidy(c.page, true);
  int code = 0;
  if (!write_at(c.fd, c.raw, static_cast<std::size_t>(info->reclen), static_cast<off_t>(c.page) * info->reclen, code))
    fatal_error(code, info->name, c.page);
  g_cache.update(c, [&] { c.changed = false; });
}

void forget_slot(int i) {
  unfile_slot(i);
  CacheSlot& c = g_cache.slot(i);
  c.pinned = false;
  g_cache.update(c, [&] {
    c.fd = -1;
    c.changed = false;
  });
  g_cache.unlink(i);
  g_cache.push_back(i, g_cache.entry_part());
}

// The slot to give to another page (see the top of this file). Only the kVictimSearch slots at
// the tail of a part are looked at for one that costs nothing: the programs' caches (34 and 5
// pages) are searched whole, while the big caches of imports and rebuilds (thousands of pages)
// would otherwise walk the whole list for every page they read.
constexpr int kVictimSearch = 64;

int cheap_in(Part part) {
  int looked = 0;
  for (int i = g_cache.parts[part].tail; i >= 0 && looked < kVictimSearch; i = g_cache.slot(i).prev, ++looked)
    if (cheap(g_cache.slot(i))) return i;
  return -1;
}

// The slot nearest the tail of the part that holds no change of the operation under way, or -1.
int least_recent_unpinned(Part part) {
  const int tail = g_cache.parts[part].tail;
  if (g_cache.pinned.empty()) return tail;
  for (int i = tail; i >= 0; i = g_cache.slot(i).prev)
    if (!(g_cache.slot(i).pinned && g_cache.slot(i).changed)) return i;
  return -1;
}

int victim() {
  if (g_cache.cheap_slots > 0) {
    for (const Part part : {kFirstPart, kMainPart})
      if (const int i = cheap_in(part); i >= 0) return i;
  }
  // The first part gives up its oldest page while it holds more than its share, or when the
  // main part has none to give.
  const SlotList& first = g_cache.parts[kFirstPart];
  const Part giver = first.size > g_cache.first_share || g_cache.parts[kMainPart].size == 0 ? kFirstPart : kMainPart;
  if (const int i = least_recent_unpinned(giver); i >= 0) return i;
  if (const int i = least_recent_unpinned(giver == kFirstPart ? kMainPart : kFirstPart); i >= 0) return i;
  // There is always one (kLeastSlots); without it the order could not be kept.
  assert(!"every slot holds a change of the operation under way");
  return g_cache.parts[giver].tail >= 0 ? g_cache.parts[giver].tail : g_cache.parts[kMainPart].tail;
}

void mark_changed(int i) {
  CacheSlot& c = g_cache.slot(i);
  g_cache.update(c, [&] { c.changed = true; });
  if (g_cache.pinning && !c.pinned) {
    c.pinned = true;
    g_cache.pinned.push_back(i);
  }
}

// A slot for (fd, page), its old page written back first when changed.
int take_slot(int fd, int32_t page) {
  const int i = victim();
  CacheSlot& c = g_cache.slot(i);
  if (c.fd >= 0) {
    write_back(c);
    unfile_slot(i);
    if (g_cache.two_parts) g_cache.remember(KeyTable<int>::key(c.fd, c.page));
  }
  g_cache.update(c, [&] {
    c.fd = fd;
    c.page = page;
    c.changed = false;
    c.kept = false;
  });
  c.untidy = false;
  c.pinned = false;
  const uint64_t key = KeyTable<int>::key(fd, page);
  g_cache.where.insert(key, i);
  g_cache.move_to_front(i, g_cache.two_parts && g_cache.recall(key) ? kMainPart : g_cache.entry_part());
  return i;
}

[[noreturn]] void damaged_page(const INDEXFILE& f, int32_t page) {
  OpScope scope("GetRec");
  fatal_error(kDiskReadError, f.DATAF.NAME, page);
}

// Whether the page is the one asked for last: a walk asks for it several times an entry, and
// most looks of a search ask for it again.
bool asked_last(const INDEXFILE& f, int32_t page) {
  const CacheSlot& last = g_cache.slot(g_cache.last);
  return last.page == page && last.fd == f.DATAF.F;
}

// The slot holding the page, made the most recently used; -1 when the page is not cached.
int cached_slot(const INDEXFILE& f, int32_t page) {
  if (asked_last(f, page)) return g_cache.last;
  const int i = find_slot(f.DATAF.F, page);
  if (i >= 0) g_cache.touch(i);
  return i;
}

// A page just read into slot i: is it in its written form, and is it kept (a page above the
// leaves)? False, the slot given up, when the page is damaged.
bool settle_slot(INDEXFILE& f, int i) {
  CacheSlot& c = g_cache.slot(i);
  const OpenIndexInfo* info = index_info(f.DATAF.F);
  c.untidy = info == nullptr || !info->is_tidy(c.page);
  if (c.raw[0] > PAGESIZE) {
    forget_slot(i);
    return false;
  }
  // The pages above the leaves are few and on the way of every search: kept at hand.
  if (view_of(f, c.raw).back() != 0) {
    const bool kept = keep_record(f.DATAF, c.page, {c.raw, f.DATAF.ITEMSIZE});
    g_cache.update(c, [&] { c.kept = kept; });
  }
  return true;
}

// The page read into a slot of its own (`copy`: none when the caller found no kept copy).
int load_slot(INDEXFILE& f, int32_t page, KeptCopy copy = KeptCopy::maybe) {
  if (page < 1 || page >= f.DATAF.NUMREC) damaged_page(f, page);
  const int i = take_slot(f.DATAF.F, page);  // the victim is written back before its bytes are reused
  read_record(f.DATAF, page, {g_cache.slot(i).raw, f.DATAF.ITEMSIZE}, copy);
  if (!settle_slot(f, i)) damaged_page(f, page);
  return i;
}

int slot_of(INDEXFILE& f, int32_t page) {
  const int i = cached_slot(f, page);
  return i >= 0 ? i : load_slot(f, page);
}

}  // namespace

Item make_item(const INDEXFILE& f, std::string_view key, int32_t dataref, int32_t pageref) {
  Item it{};
  codec::put_i32(it.b, dataref);
  codec::put_i32(it.b + 4, pageref);
  const std::size_t n = std::min<std::size_t>(key.size(), f.KEYL);
  it.b[8] = static_cast<uint8_t>(n);
  if (n != 0) std::memcpy(it.b + 9, key.data(), n);
  return it;
}

void normalize_item(uint8_t* it, int keyl) {
  if (it[8] > keyl) it[8] = static_cast<uint8_t>(keyl);
  std::memset(it + 9 + it[8], 0, static_cast<std::size_t>(keyl - it[8]));
}

void reset_cache(int pages) { g_cache.reset(pages); }

void resize_cache(int pages) {
  for (CacheSlot& s : g_cache.slots) write_back(s);
  std::vector<OpenIndexInfo> open = std::move(g_cache.indexes);
  g_cache.reset(pages);
  g_cache.indexes = std::move(open);
}

void register_index(const INDEXFILE& f) {
  unregister_index(f.DATAF.F);
  g_cache.indexes.push_back({f.DATAF.F, f.KEYL, f.DATAF.ITEMSIZE, f.DATAF.NAME});
}

void unregister_index(int fd) {
  std::erase_if(g_cache.indexes, [&](const OpenIndexInfo& i) { return i.fd == fd; });
  g_cache.forget_remembered(fd);  // the number may come to another file
}

PageView held_page(INDEXFILE& f, int32_t page) {
  // A kept page above the leaves is read where it is kept, leaving the slots to the leaves. It
  // changes only through a write of its file, which is a cache operation.
  if (const int i = cached_slot(f, page); i >= 0) return view_of(f, g_cache.slot(i).raw);
  if (const KeptRecord kept = kept_record(f.DATAF, page); kept.bytes != nullptr)
    return {const_cast<uint8_t*>(kept.bytes), f.KEYL, f.KEYL + ITEMOVERHEAD, kept.heads};
  return {nullptr, f.KEYL, f.KEYL + ITEMOVERHEAD};
}

namespace {

// page_view of a page other than the one asked for last.
[[gnu::noinline]] PageView view_elsewhere(INDEXFILE& f, int32_t page) {
  // One view returned (not a copy of another): the copy read back halves just stored, which
  // stalled on every look.
  PageView view = held_page(f, page);
  // Writing the victim back can change or drop kept copies but never adds one.
  if (view.p == nullptr) view = view_of(f, g_cache.slot(load_slot(f, page, KeptCopy::none)).raw);
  return view;
}

}  // namespace

PageView page_view(INDEXFILE& f, int32_t page) {
  // The page asked for last is answered before the rest of the look is set up.
  if (asked_last(f, page)) return view_of(f, g_cache.slot(g_cache.last).raw);
  return view_elsewhere(f, page);
}

void read_adjacent_pages(INDEXFILE& f, int32_t first, int n) {
  constexpr int kMostPages = 4;
  const int fd = f.DATAF.F;
  if (n < 1 || n > kMostPages || first < 1 || first > f.DATAF.NUMREC - n) return;
  // A page the cache holds may be changed, and a kept one needs no slot: neither is read over.
  for (int32_t page = first; page < first + n; ++page)
    if (find_slot(fd, page) >= 0 || kept_record(f.DATAF, page).bytes != nullptr) return;
  int taken[kMostPages];
  uint8_t* bufs[kMostPages];
  for (int k = 0; k < n; ++k) {
    taken[k] = take_slot(fd, first + k);
    bufs[k] = g_cache.slot(taken[k]).raw;
  }
  // Each page has a slot of its own unless the policy gave one just taken to the next page (a
  // slot holds the page it is filed under).
  bool own = true;
  for (int k = 0; k < n; ++k) {
    const CacheSlot& c = g_cache.slot(taken[k]);
    own = own && c.fd == fd && c.page == first + k;
  }
  if (!own || !read_adjacent_records(f.DATAF, first, {bufs, static_cast<std::size_t>(n)})) {
    // No slot may stay filed under a page it does not hold; the searches read them one by one.
    for (int k = 0; k < n; ++k)
      if (find_slot(fd, first + k) == taken[k]) forget_slot(taken[k]);
    return;
  }
  // A damaged page is dropped here and reported by the search that reads it.
  for (int k = 0; k < n; ++k) settle_slot(f, taken[k]);
}

PageView page_mut(INDEXFILE& f, int32_t page) {
  const int i = slot_of(f, page);
  mark_changed(i);
  return view_of(f, g_cache.slot(i).raw);
}

PageView copy_page(INDEXFILE& f, int32_t page, PageBuf& buf) {
  std::memcpy(buf.raw, g_cache.slot(slot_of(f, page)).raw, f.DATAF.ITEMSIZE);
  return view_of(f, buf.raw);
}

void store_page(INDEXFILE& f, int32_t page, const PageView& pg) {
  int i = find_slot(f.DATAF.F, page);
  if (i >= 0)
    g_cache.touch(i);
  else
    i = take_slot(f.DATAF.F, page);
  CacheSlot& c = g_cache.slot(i);
  std::memcpy(c.raw, pg.p, f.DATAF.ITEMSIZE);
  mark_changed(i);
  c.untidy = true;  // items may have come from other pages
}

int32_t new_page(INDEXFILE& f, const PageView& pg) {
  normalize(pg);
  int32_t r = 0;
  add_record(f.DATAF, r, {pg.p, f.DATAF.ITEMSIZE});
  if (OpenIndexInfo* info = index_info(f.DATAF.F)) info->set_tidy(r, true);
  const int i = take_slot(f.DATAF.F, r);
  std::memcpy(g_cache.slot(i).raw, pg.p, f.DATAF.ITEMSIZE);
  return r;
}

void write_page_now(INDEXFILE& f, int32_t page) {
  const int i = find_slot(f.DATAF.F, page);
  if (i < 0 || !g_cache.slot(i).changed) return;
  write_back(g_cache.slot(i));
  f.DATAF.uncommitted = true;
}

void begin_ordered_change() { g_cache.pinning = true; }

void end_ordered_change() {
  for (const int i : g_cache.pinned) g_cache.slot(i).pinned = false;
  g_cache.pinned.clear();
  g_cache.pinning = false;
}

void free_page(INDEXFILE& f, int32_t page) {
  if (const int i = find_slot(f.DATAF.F, page); i >= 0) forget_slot(i);
  if (OpenIndexInfo* info = index_info(f.DATAF.F)) info->set_tidy(page, false);
  delete_record(f.DATAF, page);
}

int write_pages(int fd, bool drop) {
  const int n = static_cast<int>(g_cache.slots.size());
  int written = 0;
  for (int i = 0; i < n; ++i) {
    if (g_cache.slot(i).fd != fd) continue;
    written += g_cache.slot(i).changed;
    write_back(g_cache.slot(i));
    if (drop) forget_slot(i);
  }
  return written;
}

void forget_pages(int fd) {
  const int n = static_cast<int>(g_cache.slots.size());
  for (int i = 0; i < n; ++i)
    if (g_cache.slot(i).fd == fd) forget_slot(i);
}

int cached_page_count() {
  int n = 0;
  for (const auto& s : g_cache.slots) n += s.fd >= 0;
  return n;
}

int changed_page_count() { return g_cache.changed_slots; }

bool page_cached(int fd, int32_t page) { return find_slot(fd, page) >= 0; }

}  // namespace logdb::internal
