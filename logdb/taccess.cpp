// TACCESS: data files, B-tree index files, the page cache and the fatal-error path.
//
// FILE FORMATS (all numbers little-endian; int32 signed, uint16/uint8 unsigned)
//
// Data file: records of one fixed length L (14..68 for data, 66*K+599 for an index of keys of
// at most K characters). Record n occupies bytes n*L .. n*L+L-1. Record 0 is the header:
//
//   offset  size  field       meaning
//   0       4     FIRSTFREE   first record of the free list, -1 when the list is empty
//   4       4     NUMBERFREE  records on the free list
//   8       4     INT1        0 in a data file; in an index file the root page (0 = empty tree)
//   12      2     ITEMSIZE    the record length L
//   14      L-14  filler      zeros
//
// A deleted record holds in its first 4 bytes the number of the next free record (-1 at the
// end of the list); the rest of it is left as it was.
//
// Index page (one record of an index file, K = key length):
//
//   offset            size  field         meaning
//   0                 1     ITEMSONPAGE   items in use, 0..66
//   1                 4     BCKWPAGEREF   page of the keys below item 1; 0 in a leaf
//   5 + (i-1)*(K+9)   4     DATAREF       item i: data record number
//   9 + (i-1)*(K+9)   4     PAGEREF       item i: page of the keys between item i and i+1
//   13 + (i-1)*(K+9)  1+K   KEY           item i: length byte, then K bytes
//
// Unused item slots and key bytes past a key's length are written as zeros; readers ignore them.
//
// INVARIANTS
//   1. The number of records is the file length divided by L; it is not stored.
//   2. The free list is last in, first out: a deleted record becomes its head, ADDREC takes
//      the head, or appends when the list is empty.
//   3. Items of a page ascend by key (bytes as unsigned characters, a proper prefix is the
//      smaller); in an index with duplicates equal keys ascend by DATAREF, so every pair
//      (key, DATAREF) is unique; without duplicates every key is unique.
//   4. Every page but the root holds 33..66 items; the root holds 1..66; all leaves are at the
//      same depth, at most 4 levels.
//   5. A data file's header reaches the disk only through CLOSEFILE, FLUSHFILE and MAKEFILE;
//      an index's root (INT1) and changed pages through FLUSHINDEX, CLOSEINDEX and the
//      replacement of a cached page. Appended records are written at once.
//   6. A page freed by a merge leaves the cache at once, so no stale copy is ever written over
//      its free-list link.
//
// Index files, and data files for reading, are also mapped into memory where the system allows:
// a page or record then moves between file and memory without a system call. Only records that
// the file length shows to exist are touched through a mapping; all writes that grow a file
// go through pwrite, and FLUSHFILE's fsync commits what was written through the mapping too.
//
// A damaged file (a page with more than 66 items, a page number outside the file, a tree deeper
// than 4 levels, a cut header) takes the fatal path with code 100; nothing is trusted before
// it has been checked, so damage never leads to a crash or an endless loop.
#include "logdb/taccess.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/misctool.h"
#include "toolkit/windowu.h"

namespace logdb {
namespace {

constexpr int kPageBytes = 1862;  // the largest page and its bookkeeping
static_assert(kPageBytes >= PAGESIZE * (MAXKEYLEN + ITEMOVERHEAD) + PAGEOVERHEAD + 5,
              "room to read the last key of a page eight bytes at a time");
constexpr int kDiskReadError = 100;
constexpr int kDiskWriteError = 101;
constexpr int kFileNotOpen = 103;

// ---- little-endian helpers -------------------------------------------------------------------
void put_i32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}
int32_t get_i32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// ---- layer state -----------------------------------------------------------------------------
// An open index. Its file is also mapped into memory when the system allows, so that a page
// leaving or entering the cache is copied without a system call; `pages` counts the records
// known to be in the file, and only those are ever touched through the mapping.
struct OpenIndexInfo {
  int fd;
  int keyl;
  int reclen;
  std::string name;
  uint8_t* map = nullptr;
  std::size_t capacity = 0;  // bytes mapped
  int32_t pages = 0;
  // Pages known to be on disk in their written form (see normalize): written or made by this
  // run and not freed since. Only their free slots need clearing when they are written again.
  std::vector<bool> tidy = {};

  bool is_tidy(int32_t page) const { return page >= 0 && static_cast<std::size_t>(page) < tidy.size() && tidy[page]; }
  void set_tidy(int32_t page, bool on) {
    if (page < 0) return;
    if (static_cast<std::size_t>(page) >= tidy.size()) {
      if (!on) return;
      tidy.resize(static_cast<std::size_t>(page) * 2 + 64, false);
    }
    tidy[page] = on;
  }

  uint8_t* mapped(int32_t page) const {
    if (map == nullptr || page < 0 || page >= pages) return nullptr;
    return map + static_cast<std::size_t>(page) * static_cast<std::size_t>(reclen);
  }
};

void unmap(OpenIndexInfo& info) {
  if (info.map != nullptr) ::munmap(info.map, info.capacity);
  info.map = nullptr;
  info.capacity = 0;
}

// Maps room for at least `pages` records, with space to grow; without a mapping the index is
// read and written with pread and pwrite.
void map_for(OpenIndexInfo& info, int32_t pages) {
  info.pages = pages;
  const std::size_t need = static_cast<std::size_t>(pages) * static_cast<std::size_t>(info.reclen);
  if (info.map != nullptr && need <= info.capacity) return;
  unmap(info);
  const std::size_t want = std::max<std::size_t>(need * 2, static_cast<std::size_t>(info.reclen) * 256);
  void* m = ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_SHARED, info.fd, 0);
  if (m == MAP_FAILED) return;
  info.map = static_cast<uint8_t*>(m);
  info.capacity = want;
}

// A data file mapped for reading records without a system call; writes still go through
// pwrite, which the mapping sees at once.
struct DataMap {
  int fd;
  int reclen;
  uint8_t* map = nullptr;
  std::size_t capacity = 0;
  int32_t records = 0;
};

// A cached page is held in its file layout, packed to the key length of its index, so that a
// page entering or leaving the cache is a plain copy; the tree reads and changes it in place
// through PageView.
struct CacheSlot {
  int fd = -1;
  int32_t page = 0;
  bool changed = false;
  bool untidy = false;  // items may hold bytes that are not in their written form
  int prev = -1;  // LRU list: most recently used at the head
  int next = -1;
  alignas(8) uint8_t raw[kPageBytes];
};

uint64_t slot_key(int fd, int32_t page) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(fd)) << 32) | static_cast<uint32_t>(page);
}

// (fd, page) -> slot: open addressing with linear probing, at most a quarter full, entries
// removed by shifting their successors back (no tombstones).
struct PageTable {
  std::vector<int> cell;  // slot number, -1 = empty
  unsigned mask = 0;

  void reset(std::size_t slots) {
    std::size_t cap = 16;
    while (cap < slots * 4) cap <<= 1;
    cell.assign(cap, -1);
    mask = static_cast<unsigned>(cap - 1);
  }
  unsigned home(int fd, int32_t page) const {
    return static_cast<unsigned>((slot_key(fd, page) * 0x9E3779B97F4A7C15ull) >> 40) & mask;
  }
  int find(const std::vector<CacheSlot>& slots, int fd, int32_t page) const {
    for (unsigned h = home(fd, page);; h = (h + 1) & mask) {
      const int c = cell[h];
      if (c < 0) return -1;
      if (slots[c].page == page && slots[c].fd == fd) return c;
    }
  }
  void insert(int fd, int32_t page, int slot) {
    unsigned h = home(fd, page);
    while (cell[h] >= 0) h = (h + 1) & mask;
    cell[h] = slot;
  }
  // The slot must still hold the (fd, page) it is filed under.
  void erase(const std::vector<CacheSlot>& slots, int slot) {
    unsigned h = home(slots[slot].fd, slots[slot].page);
    while (cell[h] != slot) {
      if (cell[h] < 0) return;
      h = (h + 1) & mask;
    }
    cell[h] = -1;
    for (unsigned j = (h + 1) & mask; cell[j] >= 0; j = (j + 1) & mask) {
      const CacheSlot& c = slots[cell[j]];
      const unsigned k = home(c.fd, c.page);
      // The entry at j may move to the hole at h when its home is not cyclically in (h, j].
      const bool stays = h <= j ? (h < k && k <= j) : (h < k || k <= j);
      if (stays) continue;
      cell[h] = cell[j];
      cell[j] = -1;
      h = j;
    }
  }
};

struct State {
  std::vector<CacheSlot> slots;
  PageTable where;
  int head = -1;
  int tail = -1;
  std::vector<OpenIndexInfo> indexes;
  std::vector<DataMap> data_maps;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kPageBytes);

  State() { reset(PAGESTACKSIZE); }

  void reset(int pages) {
    slots.assign(static_cast<std::size_t>(pages < 1 ? 1 : pages), CacheSlot{});
    where.reset(slots.size());
    for (auto& info : indexes) unmap(info);
    indexes.clear();
    for (auto& d : data_maps)
      if (d.map != nullptr) ::munmap(d.map, d.capacity);
    data_maps.clear();
    head = tail = -1;
    // All slots start on the list, empty ones at the tail so they are used first.
    for (int i = 0; i < static_cast<int>(slots.size()); ++i) {
      slots[i].prev = i - 1;
      slots[i].next = i + 1 < static_cast<int>(slots.size()) ? i + 1 : -1;
    }
    head = 0;
    tail = static_cast<int>(slots.size()) - 1;
  }
};

// The layer's state lives for the whole run; nothing uses the layer before main starts.
State g_state;
inline State& st() { return g_state; }

DataMap* data_map(int fd) {
  for (auto& d : st().data_maps)
    if (d.fd == fd) return &d;
  return nullptr;
}

void map_data(int fd, int reclen, int32_t records) {
  DataMap* d = data_map(fd);
  if (d == nullptr) {
    st().data_maps.push_back({fd, reclen});
    d = &st().data_maps.back();
  }
  d->records = records;
  const std::size_t need = static_cast<std::size_t>(records) * static_cast<std::size_t>(reclen);
  if (d->map != nullptr && need <= d->capacity) return;
  if (d->map != nullptr) ::munmap(d->map, d->capacity);
  d->map = nullptr;
  d->capacity = 0;
  const std::size_t want = std::max<std::size_t>(need * 2, static_cast<std::size_t>(reclen) * 4096);
  void* m = ::mmap(nullptr, want, PROT_READ, MAP_SHARED, fd, 0);
  if (m == MAP_FAILED) return;
  d->map = static_cast<uint8_t*>(m);
  d->capacity = want;
}

void unmap_data(int fd) {
  auto& maps = st().data_maps;
  for (auto& d : maps)
    if (d.fd == fd && d.map != nullptr) ::munmap(d.map, d.capacity);
  std::erase_if(maps, [&](const DataMap& d) { return d.fd == fd; });
}

// The names of the operations, innermost in ERRORPROC, outermost in USERPROC.
class OpScope {
 public:
  explicit OpScope(const char* name) : saved_(ERRORPROC) {
    ++TAERRORLEVEL;
    if (TAERRORLEVEL == 1) USERPROC = name;
    ERRORPROC = name;
  }
  ~OpScope() {
    --TAERRORLEVEL;
    ERRORPROC = saved_;
  }
  OpScope(const OpScope&) = delete;
  OpScope& operator=(const OpScope&) = delete;

 private:
  toolkit::Str<40> saved_;
};

// Operating-system errors as the codes of the report.
int os_code(int err, bool creating) {
  switch (err) {
    case ENOENT: return creating ? 3 : 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EINVAL: return 12;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return kDiskWriteError;
    default: return kDiskReadError;
  }
}

// ---- raw record I/O ---------------------------------------------------------------------------
// The whole of n bytes at off, through pread or pwrite; a short transfer is the layer's read
// or write error, a bad descriptor code 6.
template <typename Transfer, typename Buffer>
bool transfer_all(Transfer io, int fd, Buffer* p, std::size_t n, off_t off, int failure, int& code) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t moved = io(fd, p + done, n - done, off + static_cast<off_t>(done));
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) {
      code = moved < 0 && errno == EBADF ? 6 : failure;
      return false;
    }
    done += static_cast<std::size_t>(moved);
  }
  return true;
}

bool read_at(int fd, void* buf, std::size_t n, off_t off, int& code) {
  return transfer_all(::pread, fd, static_cast<uint8_t*>(buf), n, off, kDiskReadError, code);
}

bool write_at(int fd, const void* buf, std::size_t n, off_t off, int& code) {
  return transfer_all(::pwrite, fd, static_cast<const uint8_t*>(buf), n, off, kDiskWriteError, code);
}

off_t record_offset(const DATAFILE& f, int32_t r) {
  return static_cast<off_t>(r) * static_cast<off_t>(f.ITEMSIZE);
}

void write_header(DATAFILE& f) {
  uint8_t h[FILEHEADERSIZE];
  put_i32(h, f.FIRSTFREE);
  put_i32(h + 4, f.NUMBERFREE);
  put_i32(h + 8, f.INT1);
  h[12] = static_cast<uint8_t>(f.ITEMSIZE);
  h[13] = static_cast<uint8_t>(f.ITEMSIZE >> 8);
  int code = 0;
  if (!write_at(f.F, h, sizeof h, 0, code)) fatal_error(code, f.NAME, 0);
}

void get_record(DATAFILE& f, int32_t r, void* buf) {
  OpScope scope("GetRec");
  if (f.F < 0) fatal_error(kFileNotOpen, f.NAME, r);
  if (r < 0 || r >= f.NUMREC) fatal_error(kDiskReadError, f.NAME, r);
  if (const DataMap* d = data_map(f.F); d != nullptr && d->map != nullptr && r < d->records) {
    std::memcpy(buf, d->map + static_cast<std::size_t>(r) * f.ITEMSIZE, f.ITEMSIZE);
    return;
  }
  int code = 0;
  if (!read_at(f.F, buf, f.ITEMSIZE, record_offset(f, r), code)) fatal_error(code, f.NAME, r);
}

void put_record(DATAFILE& f, int32_t r, const void* buf) {
  OpScope scope("PutRec");
  if (f.F < 0) fatal_error(kFileNotOpen, f.NAME, r);
  if (r < 0 || r >= f.NUMREC) fatal_error(kDiskWriteError, f.NAME, r);
  int code = 0;
  if (!write_at(f.F, buf, f.ITEMSIZE, record_offset(f, r), code)) fatal_error(code, f.NAME, r);
}

void add_record(DATAFILE& f, int32_t& r, const void* buf) {
  OpScope scope("AddRec");
  if (f.F < 0) fatal_error(kFileNotOpen, f.NAME, 0);
  if (f.FIRSTFREE != -1) {
    const int32_t head = f.FIRSTFREE;
    // A free-list head outside the file is damage: never write over the header or past the end.
    if (head < 1 || head >= f.NUMREC) fatal_error(kDiskReadError, f.NAME, head);
    uint8_t link[4];
    int code = 0;
    if (!read_at(f.F, link, 4, record_offset(f, head), code)) fatal_error(code, f.NAME, head);
    f.FIRSTFREE = get_i32(link);
    f.NUMBERFREE -= 1;
    r = head;
  } else {
    r = f.NUMREC;
    f.NUMREC += 1;
  }
  int code = 0;
  if (!write_at(f.F, buf, f.ITEMSIZE, record_offset(f, r), code)) fatal_error(code, f.NAME, r);
  if (DataMap* d = data_map(f.F); d != nullptr && r >= d->records) map_data(f.F, f.ITEMSIZE, r + 1);
}

void delete_record(DATAFILE& f, int32_t r) {
  OpScope scope("DeleteRec");
  if (f.F < 0) fatal_error(kFileNotOpen, f.NAME, r);
  if (r < 1 || r >= f.NUMREC) fatal_error(kDiskWriteError, f.NAME, r);
  uint8_t link[4];
  put_i32(link, f.FIRSTFREE);
  int code = 0;
  if (!write_at(f.F, link, 4, record_offset(f, r), code)) fatal_error(code, f.NAME, r);
  f.FIRSTFREE = r;
  f.NUMBERFREE += 1;
}

// Opens `name` (its existing spelling, whatever the case) and reads the header. Returns false
// when the file cannot be opened; the caller reports that through OK.
bool open_data(DATAFILE& f, std::string_view name, uint16_t reclen) {
  const std::string path = resolve_file_name(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  f = DATAFILE{};
  f.F = fd;
  f.NAME = std::string(name);
  struct stat sb {};
  if (::fstat(fd, &sb) != 0) fatal_error(kDiskReadError, f.NAME, 0);
  uint8_t h[FILEHEADERSIZE];
  int code = 0;
  if (!read_at(fd, h, sizeof h, 0, code)) fatal_error(code, f.NAME, 0);
  f.FIRSTFREE = get_i32(h);
  f.NUMBERFREE = get_i32(h + 4);
  f.INT1 = get_i32(h + 8);
  f.ITEMSIZE = static_cast<uint16_t>(h[12] | h[13] << 8);
  f.NUMREC = static_cast<int32_t>(sb.st_size / (reclen ? reclen : 1));
  return true;
}

// A new file's name reaches the disk with its directory: a flush of the file alone commits its
// contents and length, not the entry that finds it. Best effort: some file systems refuse it.
void sync_directory_of(const std::string& path) {
  const std::filesystem::path dir = std::filesystem::path(path).parent_path();
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  ::fsync(dfd);
  ::close(dfd);
}

bool make_data(DATAFILE& f, std::string_view name, uint16_t reclen) {
  const std::string path = resolve_file_name(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  sync_directory_of(path);
  f = DATAFILE{};
  f.F = fd;
  f.NAME = std::string(name);
  f.ITEMSIZE = reclen;
  return true;
}

void write_new_header(DATAFILE& f) {
  std::vector<uint8_t> rec(f.ITEMSIZE, 0);
  put_i32(rec.data(), -1);
  put_i32(rec.data() + 4, 0);
  put_i32(rec.data() + 8, 0);
  rec[12] = static_cast<uint8_t>(f.ITEMSIZE);
  rec[13] = static_cast<uint8_t>(f.ITEMSIZE >> 8);
  int code = 0;
  if (!write_at(f.F, rec.data(), rec.size(), 0, code)) fatal_error(code, f.NAME, 0);
  f.FIRSTFREE = -1;
  f.NUMBERFREE = 0;
  f.INT1 = 0;
  f.NUMREC = 1;
}

void close_data(DATAFILE& f) {
  if (f.F < 0) return;
  write_header(f);
  unmap_data(f.F);
  ::close(f.F);
  f.F = -1;
}

void commit(DATAFILE& f) {
  if (::fsync(f.F) != 0) fatal_error(kDiskWriteError, f.NAME, 0);
}

// ---- pages -----------------------------------------------------------------------------------
// A page in its file layout. Items are numbered from 1 as in the file; an item's bytes are its
// DATAREF, PAGEREF, key length and K key characters (K + 9 bytes, `step`).
struct PageView {
  uint8_t* p;
  int keyl;
  int step;

  int count() const { return p[0]; }
  void set_count(int n) const { p[0] = static_cast<uint8_t>(n); }
  int32_t back() const { return get_i32(p + 1); }
  void set_back(int32_t v) const { put_i32(p + 1, v); }
  uint8_t* item(int i) const { return p + PAGEOVERHEAD + (i - 1) * step; }
  int32_t dataref(int i) const { return get_i32(item(i)); }
  int32_t pageref(int i) const { return get_i32(item(i) + 4); }
  void set_pageref(int i, int32_t v) const { put_i32(item(i) + 4, v); }
  // A length byte above the key length (a damaged page) reads as the key length.
  std::string_view key(int i) const {
    const uint8_t* it = item(i);
    return {reinterpret_cast<const char*>(it + 9), std::min<std::size_t>(it[8], static_cast<std::size_t>(keyl))};
  }
};

// One item carried between pages (the passed-up item of a split), in the layout above.
struct Item {
  uint8_t b[MAXKEYLEN + ITEMOVERHEAD];
  int32_t pageref() const { return get_i32(b + 4); }
  void set_pageref(int32_t v) { put_i32(b + 4, v); }
};

// A page copied out of the cache, changed by the caller and stored back.
struct PageBuf {
  alignas(8) uint8_t raw[kPageBytes];
};

PageView view_of(const INDEXFILE& f, uint8_t* raw) { return {raw, f.KEYL, f.KEYL + ITEMOVERHEAD}; }

void get_item(const PageView& pg, int i, Item& it) { std::memcpy(it.b, pg.item(i), static_cast<std::size_t>(pg.step)); }
void put_item(const PageView& pg, int i, const Item& it) { std::memcpy(pg.item(i), it.b, static_cast<std::size_t>(pg.step)); }
// Items si .. si+n-1 of `src` to di .. di+n-1 of `dst` (the same page allowed, overlapping).
void move_items(const PageView& dst, int di, const PageView& src, int si, int n) {
  if (n > 0) std::memmove(dst.item(di), src.item(si), static_cast<std::size_t>(n) * static_cast<std::size_t>(dst.step));
}

Item make_item(const INDEXFILE& f, std::string_view key, int32_t dataref, int32_t pageref) {
  Item it{};
  put_i32(it.b, dataref);
  put_i32(it.b + 4, pageref);
  const std::size_t n = std::min<std::size_t>(key.size(), f.KEYL);
  it.b[8] = static_cast<uint8_t>(n);
  if (n != 0) std::memcpy(it.b + 9, key.data(), n);
  return it;
}

// The written form of a page: key lengths cut to K, key bytes past a key's length and the
// unused item slots zero. Items made by the layer are in that form already; items read from a
// file written elsewhere may not be, and a page keeps the bytes of items it gave up.
void normalize_item(uint8_t* it, int keyl) {
  if (it[8] > keyl) it[8] = static_cast<uint8_t>(keyl);
  std::memset(it + 9 + it[8], 0, static_cast<std::size_t>(keyl - it[8]));
}
void clear_free_slots(const PageView& pg) {
  const int m = pg.count();
  std::memset(pg.item(m + 1), 0, static_cast<std::size_t>(PAGESIZE - m) * static_cast<std::size_t>(pg.step));
}
void normalize(const PageView& pg) {
  const int m = pg.count();
  for (int i = 1; i <= m; ++i) normalize_item(pg.item(i), pg.keyl);
  clear_free_slots(pg);
}

OpenIndexInfo* index_info(int fd) {
  for (auto& info : st().indexes)
    if (info.fd == fd) return &info;
  return nullptr;
}

void unlink_slot(State& s, int i) {
  CacheSlot& c = s.slots[i];
  if (c.prev >= 0) s.slots[c.prev].next = c.next; else s.head = c.next;
  if (c.next >= 0) s.slots[c.next].prev = c.prev; else s.tail = c.prev;
  c.prev = c.next = -1;
}
void push_front(State& s, int i) {
  CacheSlot& c = s.slots[i];
  c.prev = -1;
  c.next = s.head;
  if (s.head >= 0) s.slots[s.head].prev = i;
  s.head = i;
  if (s.tail < 0) s.tail = i;
}
void push_back(State& s, int i) {
  CacheSlot& c = s.slots[i];
  c.next = -1;
  c.prev = s.tail;
  if (s.tail >= 0) s.slots[s.tail].next = i;
  s.tail = i;
  if (s.head < 0) s.head = i;
}
void touch(State& s, int i) {
  if (s.head == i) return;
  unlink_slot(s, i);
  push_front(s, i);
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
  const std::size_t len = static_cast<std::size_t>(info->reclen);
  if (uint8_t* at = info->mapped(c.page)) {
    std::memcpy(at, c.raw, len);
    c.changed = false;
    return;
  }
  int code = 0;
  if (!write_at(c.fd, c.raw, len, static_cast<off_t>(c.page) * info->reclen, code))
    fatal_error(code, info->name, c.page);
  c.changed = false;
}

void forget_slot(State& s, int i) {
  s.where.erase(s.slots, i);
  s.slots[i].fd = -1;
  s.slots[i].changed = false;
  unlink_slot(s, i);
  push_back(s, i);
}

// A slot for (fd, page): the least recently used one, written back first when changed.
int take_slot(State& s, int fd, int32_t page) {
  const int i = s.tail;
  CacheSlot& c = s.slots[i];
  if (c.fd >= 0) {
    write_back(c);
    s.where.erase(s.slots, i);
  }
  c.fd = fd;
  c.page = page;
  c.changed = false;
  c.untidy = false;
  s.where.insert(fd, page, i);
  touch(s, i);
  return i;
}

void check_page_number(INDEXFILE& f, int32_t page) {
  if (page < 1 || page >= f.DATAF.NUMREC) {
    OpScope scope("GetRec");
    fatal_error(kDiskReadError, f.DATAF.NAME, page);
  }
}

// The slot holding `page`, read into the cache when it is not there; it becomes the most
// recently used. The slot's bytes hold until the next cache operation.
int slot_of(INDEXFILE& f, int32_t page) {
  State& s = st();
  if (const int i = s.where.find(s.slots, f.DATAF.F, page); i >= 0) {
    touch(s, i);
    return i;
  }
  check_page_number(f, page);
  const int i = take_slot(s, f.DATAF.F, page);  // the victim is written back before its bytes are reused
  const OpenIndexInfo* info = index_info(f.DATAF.F);
  uint8_t* raw = s.slots[i].raw;
  if (const uint8_t* at = info != nullptr ? info->mapped(page) : nullptr) {
    // The items in use only: the free slots are cleared when the page is written back.
    const std::size_t used = at[0] > PAGESIZE ? 1 : PAGEOVERHEAD + static_cast<std::size_t>(at[0]) * (f.KEYL + ITEMOVERHEAD);
    std::memcpy(raw, at, used);
  } else
    get_record(f.DATAF, page, raw);
  s.slots[i].untidy = info == nullptr || !info->is_tidy(page);
  if (raw[0] > PAGESIZE) {
    forget_slot(s, i);
    OpScope scope("GetRec");
    fatal_error(kDiskReadError, f.DATAF.NAME, page);
  }
  return i;
}

PageView page_view(INDEXFILE& f, int32_t page) { return view_of(f, st().slots[slot_of(f, page)].raw); }

// The cached page for changing in place: marked changed at once.
PageView page_mut(INDEXFILE& f, int32_t page) {
  CacheSlot& c = st().slots[slot_of(f, page)];
  c.changed = true;
  return view_of(f, c.raw);
}

PageView copy_page(INDEXFILE& f, int32_t page, PageBuf& buf) {
  std::memcpy(buf.raw, st().slots[slot_of(f, page)].raw, f.DATAF.ITEMSIZE);
  return view_of(f, buf.raw);
}

void store_page(INDEXFILE& f, int32_t page, const PageView& pg) {
  State& s = st();
  int i = s.where.find(s.slots, f.DATAF.F, page);
  if (i >= 0)
    touch(s, i);
  else
    i = take_slot(s, f.DATAF.F, page);
  std::memcpy(s.slots[i].raw, pg.p, f.DATAF.ITEMSIZE);
  s.slots[i].changed = true;
  s.slots[i].untidy = true;  // items may have come from other pages
}

int32_t new_page(INDEXFILE& f, const PageView& pg) {
  normalize(pg);
  int32_t r = 0;
  add_record(f.DATAF, r, pg.p);
  if (OpenIndexInfo* info = index_info(f.DATAF.F); info != nullptr) {
    if (r >= info->pages) map_for(*info, r + 1);
    info->set_tidy(r, true);
  }
  State& s = st();
  const int i = take_slot(s, f.DATAF.F, r);
  std::memcpy(s.slots[i].raw, pg.p, f.DATAF.ITEMSIZE);
  return r;
}

void free_page(INDEXFILE& f, int32_t page) {
  State& s = st();
  if (const int i = s.where.find(s.slots, f.DATAF.F, page); i >= 0) forget_slot(s, i);
  if (OpenIndexInfo* info = index_info(f.DATAF.F)) info->set_tidy(page, false);
  delete_record(f.DATAF, page);
}

// Writes this index's changed pages; drops them from the cache as well when `drop`.
void write_pages(int fd, bool drop) {
  State& s = st();
  for (int i = 0; i < static_cast<int>(s.slots.size()); ++i) {
    if (s.slots[i].fd != fd) continue;
    write_back(s.slots[i]);
    if (drop) forget_slot(s, i);
  }
}

// ---- the B-tree ------------------------------------------------------------------------------
struct Target {
  std::string_view key;
  int32_t ref;
  bool with_ref;  // compare record numbers as well (an index with duplicates)
  uint8_t padded[24];  // the key followed by zeros, read eight bytes at a time

  Target(std::string_view k, int32_t r, bool w) : key(k), ref(r), with_ref(w) {
    std::memset(padded, 0, sizeof padded);
    if (!k.empty()) std::memcpy(padded, k.data(), std::min<std::size_t>(k.size(), sizeof padded));
  }
};

// Eight key bytes as one number that orders as the bytes do.
uint64_t load_be64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// Keys are short: they are compared eight bytes at a time. The page key may be read up to 7
// bytes past its field, which stays inside the page buffer (kPageBytes leaves room after the
// last item of the largest page).
int compare(const Target& x, const PageView& pg, int i) {
  const uint8_t* it = pg.item(i);
  const std::size_t lb = std::min<std::size_t>(it[8], static_cast<std::size_t>(pg.keyl));
  const std::size_t la = x.key.size();
  const uint8_t* kb = it + 9;
  const std::size_t n = std::min(la, lb);
  if (la <= static_cast<std::size_t>(MAXKEYLEN)) {
    for (std::size_t c = 0; c < n; c += 8) {
      uint64_t a = load_be64(x.padded + c);
      uint64_t b = load_be64(kb + c);
      if (n - c < 8) {
        const unsigned shift = static_cast<unsigned>(8 - (n - c)) * 8;
        a >>= shift;
        b >>= shift;
      }
      if (a != b) return a < b ? -1 : 1;
    }
  } else {
    const auto* ka = reinterpret_cast<const uint8_t*>(x.key.data());
    for (std::size_t j = 0; j < n; ++j)
      if (ka[j] != kb[j]) return ka[j] < kb[j] ? -1 : 1;
  }
  if (la != lb) return la < lb ? -1 : 1;
  if (!x.with_ref) return 0;
  const int32_t d = get_i32(it);
  return x.ref < d ? -1 : (x.ref > d ? 1 : 0);
}

// Bisection over items 1..m: `r` is the number of items below x; `found` with the 1-based
// item `k` equal to x.
struct Bisect {
  int r;
  int k;
  bool found;
};
Bisect bisect(const PageView& pg, const Target& x) {
  int l = 1, r = pg.count(), k = 0;
  while (l <= r) {
    k = (l + r) / 2;
    const int c = compare(x, pg, k);
    if (c <= 0) r = k - 1;
    if (c >= 0) l = k + 1;
  }
  return {r, k, l - r > 1};
}

int32_t child(const PageView& pg, int r) { return r == 0 ? pg.back() : pg.pageref(r); }

[[noreturn]] void damaged(INDEXFILE& f, int32_t page) {
  OpScope scope("GetRec");
  fatal_error(kDiskReadError, f.DATAF.NAME, page);
}

// Insertion after Wirth. Returns true when an item `v` is passed up to the caller's page.
bool insert(INDEXFILE& f, int32_t a, const Target& x, int depth, Item& v, bool& present) {
  constexpr int n = ORDER;
  if (a == 0) {
    v = make_item(f, x.key, x.ref, 0);
    return true;
  }
  if (depth > MAXHEIGHT) damaged(f, a);
  int r;
  int32_t q;
  {
    const PageView pg = page_view(f, a);
    const Bisect b = bisect(pg, x);
    if (b.found) {
      present = true;
      return false;
    }
    r = b.r;
    q = child(pg, r);
  }
  Item u;
  if (!insert(f, q, x, depth + 1, u, present)) return false;
  normalize_item(u.b, f.KEYL);  // an item passed up from a split page read from elsewhere
  // The page again: the pages below may have pushed it out of the cache meanwhile.
  PageView pg = page_mut(f, a);
  const int m = pg.count();
  if (m < 2 * n) {
    move_items(pg, r + 2, pg, r + 1, m - r);
    put_item(pg, r + 1, u);
    pg.set_count(m + 1);
    return false;
  }
  // The page is full: 33 items stay, the middle one goes up, 33 go to a new page.
  PageBuf nbuf;
  std::memset(nbuf.raw, 0, sizeof nbuf.raw);
  PageView nb = view_of(f, nbuf.raw);
  if (r <= n) {
    if (r == n) {
      v = u;
    } else {
      get_item(pg, n, v);
      move_items(pg, r + 2, pg, r + 1, n - 1 - r);
      put_item(pg, r + 1, u);
    }
    move_items(nb, 1, pg, n + 1, n);
  } else {
    r -= n;
    get_item(pg, n + 1, v);
    move_items(nb, 1, pg, n + 2, r - 1);
    put_item(nb, r, u);
    move_items(nb, r + 1, pg, n + r + 1, n - r);
  }
  pg.set_count(n);
  nb.set_count(n);
  nb.set_back(v.pageref());
  v.set_pageref(new_page(f, nb));  // pg is not used after this: its slot may be the victim
  return true;
}

// Page `a` (child number s of the parent c, 0 = BCKWPAGEREF) has run short by one item.
// Balances it with a sibling or merges the two; returns true when c runs short in turn.
bool underflow(INDEXFILE& f, const PageView& c, int32_t a_no, int s) {
  constexpr int n = ORDER;
  PageBuf abuf, bbuf;
  const PageView a = copy_page(f, a_no, abuf);
  const int mc = c.count();
  if (s < mc) {
    // b := the page to the right of a
    s += 1;
    const int32_t b_no = c.pageref(s);
    const PageView b = copy_page(f, b_no, bbuf);
    int mb = b.count();
    const int k = (mb - n + 1) / 2;
    move_items(a, n, c, s, 1);
    a.set_pageref(n, b.back());
    if (k > 0) {
      move_items(a, n + 1, b, 1, k - 1);
      move_items(c, s, b, k, 1);
      c.set_pageref(s, b_no);
      b.set_back(b.pageref(k));
      mb -= k;
      move_items(b, 1, b, k + 1, mb);
      b.set_count(mb);
      a.set_count(n - 1 + k);
      store_page(f, a_no, a);
      store_page(f, b_no, b);
      return false;
    }
    move_items(a, n + 1, b, 1, n);
    move_items(c, s, c, s + 1, mc - s);
    a.set_count(2 * n);
    c.set_count(mc - 1);
    store_page(f, a_no, a);
    free_page(f, b_no);
    return mc <= n;
  }
  // b := the page to the left of a
  const int32_t b_no = s == 1 ? c.back() : c.pageref(s - 1);
  const PageView b = copy_page(f, b_no, bbuf);
  int mb = b.count() + 1;
  const int k = (mb - n) / 2;
  if (k > 0) {
    move_items(a, k + 1, a, 1, n - 1);
    move_items(a, k, c, s, 1);
    a.set_pageref(k, a.back());
    mb -= k;
    move_items(a, 1, b, mb + 1, k - 1);
    a.set_back(b.pageref(mb));
    move_items(c, s, b, mb, 1);
    c.set_pageref(s, a_no);
    b.set_count(mb - 1);
    a.set_count(n - 1 + k);
    store_page(f, a_no, a);
    store_page(f, b_no, b);
    return false;
  }
  move_items(b, mb, c, s, 1);
  b.set_pageref(mb, a.back());
  move_items(b, mb + 1, a, 1, n - 1);
  b.set_count(2 * n);
  c.set_count(mc - 1);
  store_page(f, b_no, b);
  free_page(f, a_no);
  return mc <= n;
}

// Replaces item k of the page `top` (held by the caller) by its in-order predecessor, the
// last item of the rightmost leaf below page p, and removes that item there.
bool delete_predecessor(INDEXFILE& f, int32_t p, const PageView& top, int k, int depth) {
  if (depth > MAXHEIGHT) damaged(f, p);
  PageBuf buf;
  const PageView pg = copy_page(f, p, buf);
  if (pg.count() == 0) damaged(f, p);
  const int m = pg.count();
  const int32_t q = pg.pageref(m);
  if (q != 0) {
    if (!delete_predecessor(f, q, top, k, depth + 1)) return false;
    const bool h = underflow(f, pg, q, m);
    store_page(f, p, pg);
    return h;
  }
  pg.set_pageref(m, top.pageref(k));
  move_items(top, k, pg, m, 1);
  pg.set_count(m - 1);
  store_page(f, p, pg);
  return pg.count() < ORDER;
}

// Deletion after Wirth. Returns true when page a has run short.
bool remove(INDEXFILE& f, int32_t a, const Target& x, int depth, bool& found, int32_t& ref) {
  if (a == 0) return false;
  if (depth > MAXHEIGHT) damaged(f, a);
  PageBuf buf;
  const PageView pg = copy_page(f, a, buf);
  const Bisect b = bisect(pg, x);
  const int32_t q = child(pg, b.r);
  if (b.found) {
    found = true;
    ref = pg.dataref(b.k);
    if (q == 0) {
      const int m = pg.count() - 1;
      move_items(pg, b.k, pg, b.k + 1, m - b.k + 1);
      pg.set_count(m);
      store_page(f, a, pg);
      return m < ORDER;
    }
    bool h = delete_predecessor(f, q, pg, b.k, depth + 1);
    if (h) h = underflow(f, pg, q, b.r);
    store_page(f, a, pg);
    return h;
  }
  if (!remove(f, q, x, depth + 1, found, ref)) return false;
  const bool h = underflow(f, pg, q, b.r);
  store_page(f, a, pg);
  return h;
}

// ---- the position --------------------------------------------------------------------------
// PATH[1..PP]: at every level but the last, ITEMARRINDEX is the child taken (0 = BCKWPAGEREF);
// at level PP it is the current item (1-based). A leaf level may hold 0: "before item 1".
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

bool step_next(INDEXFILE& f) {
  if (f.PP == 0) {
    if (f.RR == 0) return false;
    descend_edge(f, f.RR, true);
    return true;
  }
  TASEARCHSTEP& here = step(f, f.PP);
  const PageView pg = page_view(f, here.PAGEREF);
  const int k = here.ITEMARRINDEX;
  if (k > pg.count()) damaged(f, here.PAGEREF);
  if (pg.back() != 0) {
    descend_edge(f, child(pg, k), true);
    return true;
  }
  if (k < pg.count()) {
    here.ITEMARRINDEX = k + 1;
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
  if (f.PP == 0) {
    if (f.RR == 0) return false;
    descend_edge(f, f.RR, false);
    return true;
  }
  TASEARCHSTEP& here = step(f, f.PP);
  const PageView pg = page_view(f, here.PAGEREF);
  const int k = here.ITEMARRINDEX;
  if (k > pg.count()) damaged(f, here.PAGEREF);
  if (pg.back() != 0) {
    if (k < 1) damaged(f, here.PAGEREF);
    here.ITEMARRINDEX = k - 1;
    descend_edge(f, child(pg, k - 1), false);
    return true;
  }
  if (k > 1) {
    here.ITEMARRINDEX = k - 1;
    return true;
  }
  for (f.PP -= 1; f.PP > 0; f.PP -= 1) {
    if (step(f, f.PP).ITEMARRINDEX > 0) return true;
  }
  return false;
}

// The entry at the position: its record number and key (valid until the next cache operation).
struct Entry {
  int32_t ref;
  std::string_view key;
};
Entry current(INDEXFILE& f) {
  const TASEARCHSTEP& here = step(f, f.PP);
  const PageView pg = page_view(f, here.PAGEREF);
  return {pg.dataref(here.ITEMARRINDEX), pg.key(here.ITEMARRINDEX)};
}

// Positions on the first entry not below x. False (no position) when there is none.
bool lower_bound(INDEXFILE& f, const Target& x) {
  f.PP = 0;
  int32_t p = f.RR;
  while (p != 0) {
    const PageView pg = page_view(f, p);
    const Bisect b = bisect(pg, x);
    if (b.found) {
      push_level(f, p, b.k);
      return true;
    }
    push_level(f, p, b.r);
    p = child(pg, b.r);
  }
  if (f.PP == 0) return false;
  if (step_next(f)) return true;
  f.PP = 0;
  return false;
}

Target target_for(const INDEXFILE& f, std::string_view key, int32_t ref) {
  return {key, ref, f.ALLOWDUPLKEYS};
}
Target lowest_for(const INDEXFILE& f, std::string_view key) {
  return {key, INT32_MIN, f.ALLOWDUPLKEYS};
}

// True when adding one more item on the way to x would need a fifth level.
bool tree_would_overflow(INDEXFILE& f, const Target& x) {
  int32_t p = f.RR;
  int depth = 0;
  while (p != 0) {
    const PageView pg = page_view(f, p);
    if (pg.count() < PAGESIZE) return false;
    ++depth;
    if (depth > MAXHEIGHT) damaged(f, p);
    p = child(pg, bisect(pg, x).r);
  }
  return depth == MAXHEIGHT;
}

void register_index(INDEXFILE& f) {
  auto& list = st().indexes;
  std::erase_if(list, [&](const OpenIndexInfo& i) { return i.fd == f.DATAF.F; });
  list.push_back({f.DATAF.F, f.KEYL, f.DATAF.ITEMSIZE, f.DATAF.NAME});
  map_for(list.back(), f.DATAF.NUMREC);
}
void unregister_index(int fd) {
  for (auto& info : st().indexes)
    if (info.fd == fd) unmap(info);
  std::erase_if(st().indexes, [&](const OpenIndexInfo& i) { return i.fd == fd; });
}

struct CodeText {
  int code;
  std::string_view text;
};
constexpr CodeText kMessages[] = {
    {1000, "Record size is greater than MaxDataRecSize"},
    {1001, "Record size is too small"},
    {1002, "Key length is greater than MaxKeyLen"},
    {1003, "Data File created with different record size"},
    {1004, "Index File created with different key or page size"},
    {1005, "Not enough memory for page stack"},
    {1, "Invalid DOS function code"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Not enough memory"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
};

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (toolkit::upcase(a[i]) != toolkit::upcase(b[i])) return false;
  return true;
}

}  // namespace

// ---- public operations ------------------------------------------------------------------------

void INITTACCESS(int page_stack_size) {
  OK = true;
  TASTATUS = 0;
  TAERRORPROC = nullptr;
  INHANDLER = false;
  TAERRORLEVEL = 0;
  USERPROC.clear();
  ERRORPROC.clear();
  st().reset(page_stack_size);
}

void MAKEFILE(DATAFILE& DATF, std::string_view FNAME, uint16_t RECLEN) {
  OpScope scope("MakeFile");
  if (!make_data(DATF, FNAME, RECLEN)) {
    OK = false;
    return;
  }
  if (RECLEN > MAXDATARECSIZE) fatal_error(1000, FNAME, 0);
  if (RECLEN < MINDATARECSIZE) fatal_error(1001, FNAME, 0);
  write_new_header(DATF);
  map_data(DATF.F, DATF.ITEMSIZE, DATF.NUMREC);
  OK = true;
}

void OPENFILE(DATAFILE& DATF, std::string_view FNAME, uint16_t RECLEN) {
  OpScope scope("OpenFile");
  if (!open_data(DATF, FNAME, RECLEN)) {
    OK = false;
    return;
  }
  if (RECLEN > MAXDATARECSIZE) fatal_error(1000, FNAME, 0);
  if (RECLEN < MINDATARECSIZE) fatal_error(1001, FNAME, 0);
  if (DATF.ITEMSIZE != RECLEN) fatal_error(1003, FNAME, 0);
  if (DATF.NUMREC < 1) fatal_error(kDiskReadError, FNAME, 0);
  map_data(DATF.F, DATF.ITEMSIZE, DATF.NUMREC);
  OK = true;
}

void CLOSEFILE(DATAFILE& DATF) {
  OpScope scope("CloseFile");
  close_data(DATF);
}

void FLUSHFILE(DATAFILE& DATF) {
  OpScope scope("FlushFile");
  if (DATF.F < 0) fatal_error(kFileNotOpen, DATF.NAME, 0);
  write_header(DATF);
  commit(DATF);
}

void ADDREC(DATAFILE& DATF, int32_t& R, const void* BUFFER) { add_record(DATF, R, BUFFER); }
void DELETEREC(DATAFILE& DATF, int32_t R) { delete_record(DATF, R); }
void GETREC(DATAFILE& DATF, int32_t R, void* BUFFER) { get_record(DATF, R, BUFFER); }
void PUTREC(DATAFILE& DATF, int32_t R, const void* BUFFER) { put_record(DATF, R, BUFFER); }
int32_t FILELEN(const DATAFILE& DATF) { return DATF.NUMREC; }
int32_t USEDRECS(const DATAFILE& DATF) { return DATF.NUMREC - DATF.NUMBERFREE - 1; }

void MAKEINDEX(INDEXFILE& IDXF, std::string_view FNAME, uint8_t KEYLEN, int S) {
  OpScope scope("MakeIndex");
  if (KEYLEN > MAXKEYLEN) fatal_error(1002, FNAME, 0);
  IDXF = INDEXFILE{};
  if (!make_data(IDXF.DATAF, FNAME, static_cast<uint16_t>(index_record_length(KEYLEN)))) {
    const int err = errno;
    IDXF.DATAF.NAME = std::string(FNAME);
    fatal_error(os_code(err, true), FNAME, 0);
  }
  write_new_header(IDXF.DATAF);
  IDXF.ALLOWDUPLKEYS = S != 0;
  IDXF.KEYL = KEYLEN;
  register_index(IDXF);
  OK = true;
}

void OPENINDEX(INDEXFILE& IDXF, std::string_view FNAME, uint8_t KEYLEN, int S) {
  OpScope scope("OpenIndex");
  const int reclen = index_record_length(KEYLEN > MAXKEYLEN ? MAXKEYLEN : KEYLEN);
  IDXF = INDEXFILE{};
  if (!open_data(IDXF.DATAF, FNAME, static_cast<uint16_t>(reclen))) {
    OK = false;
    return;
  }
  if (KEYLEN > MAXKEYLEN) fatal_error(1002, FNAME, 0);
  if (IDXF.DATAF.ITEMSIZE != reclen) fatal_error(1004, FNAME, 0);
  if (IDXF.DATAF.NUMREC < 1) fatal_error(kDiskReadError, FNAME, 0);
  IDXF.ALLOWDUPLKEYS = S != 0;
  IDXF.KEYL = KEYLEN;
  IDXF.RR = IDXF.DATAF.INT1;
  IDXF.PP = 0;
  register_index(IDXF);
  OK = true;
}

void CLOSEINDEX(INDEXFILE& IDXF) {
  OpScope scope("CloseIndex");
  if (IDXF.DATAF.F < 0) return;
  write_pages(IDXF.DATAF.F, true);
  IDXF.DATAF.INT1 = IDXF.RR;
  unregister_index(IDXF.DATAF.F);
  close_data(IDXF.DATAF);
  IDXF.PP = 0;
}

void FLUSHINDEX(INDEXFILE& IDXF) {
  OpScope scope("FlushIndex");
  if (IDXF.DATAF.F < 0) fatal_error(kFileNotOpen, IDXF.DATAF.NAME, 0);
  write_pages(IDXF.DATAF.F, false);
  IDXF.DATAF.INT1 = IDXF.RR;
  write_header(IDXF.DATAF);
  commit(IDXF.DATAF);
}

void CLEARKEY(INDEXFILE& IDXF) { IDXF.PP = 0; }

bool is_open(const DATAFILE& DATF) { return DATF.F >= 0; }
bool is_open(const INDEXFILE& IDXF) { return IDXF.DATAF.F >= 0; }

namespace keyops {

std::string_view cut(const INDEXFILE& IDXF, std::string_view key) {
  const std::size_t k = is_open(IDXF) ? IDXF.KEYL : static_cast<std::size_t>(MAXKEYLEN);
  return key.substr(0, std::min(key.size(), k));
}

void add_key(INDEXFILE& IDXF, int32_t DATARECNUM, std::string_view key) {
  OpScope scope("AddKey");
  if (!is_open(IDXF)) fatal_error(kFileNotOpen, IDXF.DATAF.NAME, 0);
  IDXF.PP = 0;
  const Target x = target_for(IDXF, key, DATARECNUM);
  if (IDXF.RR != 0 && page_view(IDXF, IDXF.RR).count() == PAGESIZE &&
      tree_would_overflow(IDXF, x)) {
    // A fifth level has no room in the position path: the entry is refused, nothing changes.
    OK = false;
    return;
  }
  bool present = false;
  Item v;
  if (insert(IDXF, IDXF.RR, x, 1, v, present)) {
    PageBuf buf;
    std::memset(buf.raw, 0, sizeof buf.raw);
    const PageView root = view_of(IDXF, buf.raw);
    root.set_count(1);
    root.set_back(IDXF.RR);
    put_item(root, 1, v);
    IDXF.RR = new_page(IDXF, root);
  }
  OK = !present;
}

void delete_key(INDEXFILE& IDXF, int32_t& DATARECNUM, std::string_view key) {
  OpScope scope("DeleteKey");
  if (!is_open(IDXF)) fatal_error(kFileNotOpen, IDXF.DATAF.NAME, 0);
  IDXF.PP = 0;
  bool found = false;
  int32_t ref = DATARECNUM;
  const bool h = remove(IDXF, IDXF.RR, target_for(IDXF, key, DATARECNUM), 1, found, ref);
  if (h) {
    const PageView root = page_view(IDXF, IDXF.RR);
    if (root.count() == 0) {
      const int32_t old = IDXF.RR;
      IDXF.RR = root.back();
      free_page(IDXF, old);
    }
  }
  OK = found;
  if (found && !IDXF.ALLOWDUPLKEYS) DATARECNUM = ref;
}

TAKEYSTR find_key(INDEXFILE& IDXF, int32_t& DATARECNUM, std::string_view key) {
  OpScope scope("FindKey");
  OK = false;
  if (!is_open(IDXF)) return key;
  if (!lower_bound(IDXF, lowest_for(IDXF, key))) {
    // Nothing at or above the key.
    if (!IDXF.ALLOWDUPLKEYS) {
      IDXF.PP = 0;
      if (!step_prev(IDXF)) IDXF.PP = 0;
    }
    return key;
  }
  const Entry it = current(IDXF);
  if (it.key == key) {
    OK = true;
    DATARECNUM = it.ref;
    return key;
  }
  if (IDXF.ALLOWDUPLKEYS) {
    DATARECNUM = it.ref;
    return TAKEYSTR(it.key);
  }
  if (!step_prev(IDXF)) IDXF.PP = 0;
  return key;
}

TAKEYSTR search_key(INDEXFILE& IDXF, int32_t& DATARECNUM, std::string_view key) {
  OpScope scope("SearchKey");
  OK = false;
  if (!is_open(IDXF) || !lower_bound(IDXF, lowest_for(IDXF, key))) {
    IDXF.PP = 0;
    return key;
  }
  const Entry it = current(IDXF);
  OK = true;
  DATARECNUM = it.ref;
  return TAKEYSTR(it.key);
}

// NEXTKEY and PREVKEY: one step in either direction; off the end there is no position.
void step_key(INDEXFILE& IDXF, int32_t& DATARECNUM, TAKEYSTR& key, const char* name,
              bool (*step)(INDEXFILE&)) {
  OpScope scope(name);
  OK = false;
  if (!is_open(IDXF)) return;
  if (!step(IDXF)) {
    IDXF.PP = 0;
    return;
  }
  const Entry it = current(IDXF);
  OK = true;
  DATARECNUM = it.ref;
  key = it.key;
}

void next_key(INDEXFILE& IDXF, int32_t& DATARECNUM, TAKEYSTR& key) {
  step_key(IDXF, DATARECNUM, key, "NextKey", step_next);
}

void prev_key(INDEXFILE& IDXF, int32_t& DATARECNUM, TAKEYSTR& key) {
  step_key(IDXF, DATARECNUM, key, "PrevKey", step_prev);
}

}  // namespace keyops

std::string resolve_file_name(std::string_view name) {
  const std::string given(name);
  if (::access(given.c_str(), F_OK) == 0) return given;
  const std::size_t slash = given.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : given.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? given : given.substr(slash + 1);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return given;
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (same_ignoring_case(e->d_name, base)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  if (found.empty()) return given;
  return slash == std::string::npos ? found : dir + found;
}

std::string_view status_message(int code) {
  for (const auto& m : kMessages)
    if (m.code == code) return m.text;
  return {};
}

void fatal_error(int code, std::string_view file, int32_t record) {
  if (INHANDLER) platform::exit_program(0);
  TASTATUS = static_cast<uint16_t>(code);
  toolkit::BEEP();
  std::string msg(status_message(code));
  if (!msg.empty()) msg = ": " + msg;

  const platform::LocalTime t = platform::local_now();
  std::string hint = "See TACCESS.ERR for more information";
  if (std::FILE* out = std::fopen("TACCESS.ERR", "w")) {
    std::fprintf(out, "Turbo Access Fatal Error generated at  %d:%d:%d %d/%d/%d\n\n", t.hour,
                 t.minute, t.second, t.month, t.day, t.year);
    std::fprintf(out, "Error %d%s\n\n", code, msg.c_str());
    if (!file.empty()) {
      std::fprintf(out, "File: %.*s\n", static_cast<int>(file.size()), file.data());
      std::fprintf(out, "Record: %d\n", static_cast<int>(record));
    }
    std::fprintf(out, "\n");
    std::fprintf(out, "Error occured in procedure/function %s\n", ERRORPROC.str().c_str());
    if (TAERRORLEVEL > 1 && !USERPROC.empty())
      std::fprintf(out, "As a result from a call to %s\n", USERPROC.str().c_str());
    if (std::fclose(out) != 0) hint = "Could not create error file TACCESS.ERR";
  } else {
    hint = "Could not create error file TACCESS.ERR";
  }

  toolkit::WINDOWREC w;
  toolkit::NEWWINDOW(w, "Turbo Access Error", 5, 18, 75, 23, 15, 0, 15, true);
  platform::move_cursor(2, 2);
  platform::write(std::to_string(code) + msg);
  platform::move_cursor(toolkit::CENTER(static_cast<int>(hint.size()), w.VIS.X1, w.VIS.X2), 4);
  platform::write(hint);
  platform::refresh();
  try {
    platform::read_key();
  } catch (const platform::NoMoreKeys&) {
    // A scripted session without a key left ends here as if one had been pressed.
  }
  platform::set_output_area(1, 1, 80, 25);
  platform::move_cursor(1, 24);
  platform::set_low_intensity();
  platform::clear_to_eol();
  if (TAERRORPROC) {
    INHANDLER = true;
    TAERRORPROC();
  }
  platform::exit_program(0);
}

int cached_pages() {
  int n = 0;
  for (const auto& s : st().slots) n += s.fd >= 0;
  return n;
}
int changed_pages() {
  int n = 0;
  for (const auto& s : st().slots) n += s.fd >= 0 && s.changed;
  return n;
}
TAPAGE read_page(INDEXFILE& IDXF, int32_t page) {
  const PageView pg = page_view(IDXF, page);
  TAPAGE out;
  out.ITEMSONPAGE = static_cast<uint8_t>(pg.count());
  out.BCKWPAGEREF = pg.back();
  for (int i = 1; i <= pg.count(); ++i) {
    TAITEM& it = out.ITEMARRAY[i - 1];
    it.DATAREF = pg.dataref(i);
    it.PAGEREF = pg.pageref(i);
    it.KEY = pg.key(i);
  }
  return out;
}

}  // namespace logdb
