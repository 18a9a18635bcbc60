/*
 * Checks record files and their B-tree indexes by reading alone, and reports each broken rule as a
 * Problem instead of stopping the program. Both kinds of file first pass through read_record_file,
 * which tests the header and follows the free list. An index is then walked in key order by
 * TreeWalk, which marks the pages it reaches, so that pages neither reached nor free can be found
 * afterwards. The bytes come through RecordSource, which reads ahead when access moves forward.
 * walk_entries and IndexLookup work later on an index that the check found usable.
 */
#include "logdb/filecheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "logdb/codec.h"
#include "logdb/taccess.h"
#include "platform/files.h"
#include "toolkit/str.h"

namespace logdb {
namespace {

using codec::get_i32;

// A regular file is read a window at a time: a byte at a time through stream iterators took most
// of the time of a check (and of a fuzzer run) on a log of any size.
constexpr std::size_t kWindowBytes = 256 * 1024;
// A read this far past the end of the read before still counts as going on through the file
// (records skipped as deleted, a page or two of another level).
constexpr uint64_t kForwardGap = 16 * 1024;
// Records read together by read_records: those less than this apart, in reads of at most
// kJoinedBytes.
constexpr uint64_t kJoinGap = 4096;
constexpr uint64_t kJoinedBytes = 1u << 20;
// Inner pages a look-up keeps: every inner page of any likely index (a 4-level tree of 1,000,000
// keys has some 900), about 2 MiB at most.
constexpr std::size_t kInnerPagesKept = 1024;

// The file's bytes as a RecordSource; none when it cannot be opened.
std::shared_ptr<RecordSource> open_source(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // The RecordSource takes over the descriptor and closes it in its destructor; the size is the
  // one the file has at this moment.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return std::make_shared<RecordSource>(fd, static_cast<uint64_t>(st.st_size));
  // Whatever reading it gives (a device, a pipe), once.
  std::vector<uint8_t> whole;
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) whole.insert(whole.end(), buf, buf + n);
  ::close(fd);
  return std::make_shared<RecordSource>(std::move(whole));
}

// Reads the header and the free list of any record file (data or index).
std::optional<CheckedData> read_record_file(std::string_view name, uint16_t reclen, bool index,
                                            std::vector<Problem>& problems) {
  // Only a file that cannot be opened gives no result. The early returns below hand back what is
  // known so far, before `usable` is set at the end.
  CheckedData d;
  d.name = platform::resolve_path(name);
  d.source = open_source(d.name);
  if (!d.source) return std::nullopt;
  d.reclen = reclen;
  const uint64_t size = d.source->size();
  auto problem = [&](std::string where, std::string what) {
    problems.push_back({d.name, std::move(where), std::move(what)});
  };
  if (size < static_cast<uint64_t>(FILEHEADERSIZE)) {
    problem("header", "file of " + std::to_string(size) + " bytes is too short for a header");
    return d;
  }
  const codec::FileHeader header = codec::FileHeader::unpack(d.source->at(0, FILEHEADERSIZE));
  const int32_t first_free = header.first_free;
  const int32_t number_free = header.number_free;
  const int32_t int1 = header.int1;
  const int itemsize = header.item_size;
  // The offsets of the records rest on reclen, so with another length in the header nothing
  // further in the file could be read sensibly.
  if (itemsize != reclen) {
    problem("header", "record length " + std::to_string(itemsize) + ", expected " +
                          std::to_string(reclen) +
                          (index ? " (an index of another key length, or no index)" : ""));
    return d;
  }
  // Counts whole records, the header being record 0: 1000 bytes at a length of 300 give 3 records,
  // and the 100 bytes left over are reported below.
  d.numrec = static_cast<int32_t>(size / reclen);
  if (d.numrec < 1) {
    problem("header", "file is shorter than its header record");
    return d;
  }
  const uint8_t* head = d.record(0);
  // Only the first odd filler byte is reported. Like bytes after the last record or an unexpected
  // INT1, it leaves `sound` alone, since records and free list can still be followed.
  for (std::size_t at = FILEHEADERSIZE; at < reclen; ++at) {
    if (head[at] != 0) {
      problem("header", "filler byte " + std::to_string(at) + " is " + std::to_string(head[at]) + ", not 0");
      break;
    }
  }
  if (size % reclen != 0)
    problem("end of file", std::to_string(size % reclen) +
                               " bytes after the last whole record (a cut file?)");
  // In an index this field is the root page, so only a data file must have 0 here.
  if (!index && int1 != 0) problem("header", "INT1 is " + std::to_string(int1) + ", expected 0");
  d.on_free_list.assign(static_cast<std::size_t>(d.numrec), false);
  bool sound = true;
  int32_t count = 0;
  // The first four bytes of a free record hold the number of the next one, and -1 ends the list.
  // With the header at 5, record 5 holding 3 and record 3 holding -1, the count is 2, which
  // NUMBERFREE must match.
  for (int32_t p = first_free; p != -1;) {
    if (p < 1 || p >= d.numrec) {
      problem(count == 0 ? "header" : "free list",
              "free list points to record " + std::to_string(p) + ", outside the file");
      sound = false;
      break;
    }
    // Meeting a marked record again ends the loop, so a damaged list takes no more turns than the
    // file has records. The range test comes first because p is used as an index here.
    if (d.on_free_list[static_cast<std::size_t>(p)]) {
      problem("record " + std::to_string(p), "free list runs in a circle");
      sound = false;
      break;
    }
    d.on_free_list[static_cast<std::size_t>(p)] = true;
    ++count;
    p = get_i32(d.record(p));
  }
  // The count means something only when the list was followed to its -1; after a broken link it
  // would add a second report of the same damage.
  if (sound && count != number_free) {
    problem("header", "NUMBERFREE is " + std::to_string(number_free) + " but the free list holds " +
                          std::to_string(count));
    sound = false;
  }
  d.usable = sound;
  return d;
}

// A walk of a tree in key order, checking each rule as it meets a page or an item. It holds one
// page for each level it is in.
struct TreeWalk {
  // The walk keeps references to the file, the problem list and the visitor, so these must outlive
  // it.
  TreeWalk(const CheckedData& f, int key_length, bool duplicates, std::vector<Problem>& p, const EntryVisitor& v)
      : file(f), keyl(key_length), dups(duplicates), problems(p), visit(v), seen(static_cast<std::size_t>(f.numrec)) {}

  const CheckedData& file;
  int keyl;
  bool dups;
  std::vector<Problem>& problems;
  const EntryVisitor& visit;
  std::vector<bool> seen;
  std::string last_key;  // the entry met before, for the order
  int32_t last_ref = 0;
  bool any = false;
  // Stays 0 until the first leaf is met; that leaf sets the depth the others must share, and so
  // the height of the tree.
  int leaf_depth = 0;
  bool sound = true;

  void problem(int32_t page, std::string what) {
    problems.push_back({file.name, "page " + std::to_string(page), std::move(what)});
    sound = false;
  }

  // The range test must come first, as the two after it index by page. A page already seen may be
  // an ancestor or a child of two parents; either way it is not entered again, which keeps the
  // recursion finite.
  bool valid_link(int32_t from, int32_t page) {
    if (page < 1 || page >= file.numrec) {
      problem(from, "link to page " + std::to_string(page) + ", outside the file");
      return false;
    }
    if (file.on_free_list[static_cast<std::size_t>(page)]) {
      problem(from, "link to page " + std::to_string(page) + ", which is on the free list");
      return false;
    }
    if (seen[static_cast<std::size_t>(page)]) {
      problem(from, "link to page " + std::to_string(page) + ", reached twice (a cycle?)");
      return false;
    }
    return true;
  }

  // From the header's root: the whole tree.
  void walk_from(int32_t root) {
    // Root 0 is an empty tree, which is no problem. Other faults of the root are reported against
    // the header, where the link stands.
    if (root == 0) return;
    if (root < 1 || root >= file.numrec) {
      problems.push_back({file.name, "header", "root page " + std::to_string(root) + " is outside the file"});
      sound = false;
    } else if (file.on_free_list[static_cast<std::size_t>(root)]) {
      problems.push_back({file.name, "header", "root page " + std::to_string(root) + " is on the free list"});
      sound = false;
    } else {
      walk(root, 1, true);
    }
  }

  // Expects a page number that walk_from or valid_link has passed. Entries come out in key order
  // because the back link's subtree is walked first, then each item is visited before the subtree
  // under its own link.
  void walk(int32_t page, int depth, bool root) {
    // Marked before going down, so that a link from below back to this page is recognised.
    seen[static_cast<std::size_t>(page)] = true;
    if (depth > MAXHEIGHT) {
      problem(page, "tree deeper than " + std::to_string(MAXHEIGHT) + " levels");
      return;
    }
    // A copy: the walk below reads other pages of the file before it is done with this one.
    const uint8_t* at = file.record(page);
    const std::vector<uint8_t> copy(at, at + file.reclen);
    const uint8_t* pg = copy.data();
    const int m = pg[0];
    // Going on with a larger count would read items beyond the end of the page copy.
    if (m > PAGESIZE) {
      problem(page, "item count " + std::to_string(m) + " above " + std::to_string(PAGESIZE));
      return;
    }
    if (root && m < 1) problem(page, "empty root page");
    // Only the root may hold fewer than ORDER items; it needs just one.
    if (!root && m < ORDER) problem(page, "only " + std::to_string(m) + " items, fewer than " + std::to_string(ORDER));
    const int32_t back = get_i32(pg + 1);
    const bool leaf = back == 0;
    if (leaf) {
      if (leaf_depth == 0) leaf_depth = depth;
      if (leaf_depth != depth)
        problem(page, "leaf at depth " + std::to_string(depth) + ", others at " + std::to_string(leaf_depth));
    } else if (valid_link(page, back)) {
      walk(back, depth + 1, false);
    }
    const int step = keyl + ITEMOVERHEAD;
    for (int i = 0; i < m; ++i) {
      // An item is the record number (4 bytes), the link to the page with the entries after it (4
      // bytes), the key length (1 byte) and the key, in a slot of fixed width whatever the key's
      // length.
      const uint8_t* it = pg + PAGEOVERHEAD + i * step;
      const int32_t ref = get_i32(it);
      const int32_t link = get_i32(it + 4);
      int len = it[8];
      if (len > keyl) {
        problem(page, "item " + std::to_string(i + 1) + ": key length " + std::to_string(len) +
                          " above the key length " + std::to_string(keyl));
        // Cut to the slot's width, so that the key does not run into the next item and the walk
        // can go on.
        len = keyl;
      }
      const std::string_view key(reinterpret_cast<const char*>(it + 9), static_cast<std::size_t>(len));
      if (any) {
        const int c = toolkit::compare_bytes(last_key, key);
        // With duplicates, "A" -> 3 followed by "A" -> 7 is in order, but 7 followed by 3 is not,
        // nor is the same pair twice. Without duplicates a repeated key is a problem whatever its
        // record numbers.
        const bool in_order = c < 0 || (dups && c == 0 && last_ref < ref);
        if (!in_order)
          problem(page, entry_text(key, ref) + " is not above " + entry_text(last_key, last_ref) +
                            (c == 0 && !dups ? " (a key twice in an index without duplicates)" : ""));
      }
      // The visitor also gets entries that were just reported as out of order. The key is a view
      // into this page's copy, so a visitor that keeps it must copy it, as last_key does.
      visit(key, ref);
      last_key.assign(key);
      last_ref = ref;
      any = true;
      if (leaf && link != 0) problem(page, "item " + std::to_string(i + 1) + " of a leaf links to a page");
      if (!leaf) {
        if (link == 0) {
          problem(page, "item " + std::to_string(i + 1) + " of an inner page links to no page");
        } else if (valid_link(page, link)) {
          walk(link, depth + 1, false);
        }
      }
    }
  }
};

}  // namespace

std::string describe(const Problem& p) { return p.file + ": " + p.where + ": " + p.what; }

std::string quoted_key(std::string_view key) {
  std::string s = "\"";
  for (char c : key) {
    // Without the cast, bytes from 128 up would be negative where char is signed and would be
    // taken for control characters. Byte 9 comes out as \x09; quotes, backslashes and bytes from
    // 128 up stay as they are.
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      s += buf;
    } else {
      s += c;
    }
  }
  return s + "\"";
}

std::string entry_text(std::string_view key, int32_t ref) {
  return "entry " + quoted_key(key) + " -> " + std::to_string(ref);
}

RecordSource::~RecordSource() {
  if (fd_ >= 0) ::close(fd_);
}

void RecordSource::fill(std::vector<uint8_t>& into, uint64_t offset, std::size_t n) const {
  into.resize(n);
  std::size_t done = 0;
  while (done < n) {
    // pread may return fewer bytes than asked, so the loop goes on until n are there or a read
    // brings none. It also leaves the descriptor's own position alone.
    const ssize_t got = ::pread(fd_, into.data() + done, n - done, static_cast<off_t>(offset + done));
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  // A file that shrank under the check reads as zeros past its end.
  std::fill(into.begin() + static_cast<std::ptrdiff_t>(done), into.end(), 0);
}

// The pointer is good only until the next call, which may refill the buffer behind it. The caller
// must keep offset + n within the file's size.
const uint8_t* RecordSource::at(uint64_t offset, std::size_t n) {
  if (fd_ < 0) return whole_.data() + offset;
  // Kept aside because the next line replaces it, while the test for forward reading needs the end
  // of the read before.
  const uint64_t last_end = last_end_;
  last_end_ = offset + n;
  if (offset >= window_start_ && offset + n <= window_start_ + window_.size())
    return window_.data() + (offset - window_start_);
  // Outside the window, with the last read ending at 300000, a request at 310000 moves the window
  // there, since it lies within the 16384 bytes allowed. One at 900000 is taken for a jump: it
  // reads just its n bytes into single_ and leaves the window for the forward reading to come back
  // to.
  if (window_.empty() || (offset >= last_end && offset <= last_end + kForwardGap) || n > kWindowBytes) {
    window_start_ = offset;
    // A window near the end of the file is shortened to what is left of it, while a request larger
    // than kWindowBytes gets a window of its own size.
    fill(window_, offset, static_cast<std::size_t>(std::min<uint64_t>(std::max<uint64_t>(kWindowBytes, n), size_ - offset)));
    return window_.data();
  }
  fill(single_, offset, n);
  return single_.data();
}

// Goes past the window and last_end_, so these reads do not disturb how at() judges forward
// movement.
void RecordSource::read(uint64_t offset, std::size_t n, std::vector<uint8_t>& into) {
  if (fd_ < 0) {
    into.assign(whole_.begin() + static_cast<std::ptrdiff_t>(offset),
                whole_.begin() + static_cast<std::ptrdiff_t>(offset + n));
    return;
  }
  fill(into, offset, n);
}

void CheckedData::read_records(std::span<const int32_t> refs, std::vector<uint8_t>& out) const {
  out.resize(refs.size() * reclen);
  std::vector<uint32_t> order(refs.size());
  // Positions are sorted instead of the numbers themselves, so that each record can be put back at
  // its caller's place in `out`. A number given twice is simply copied twice.
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return refs[a] < refs[b]; });
  std::vector<uint8_t> joined;
  for (std::size_t i = 0; i < order.size();) {
    const auto first = static_cast<uint64_t>(refs[order[i]]);
    uint64_t last = first;
    std::size_t j = i + 1;
    for (; j < order.size(); ++j) {
      const auto r = static_cast<uint64_t>(refs[order[j]]);
      // At a record length of 100, records 10 and 50 are joined (40 * 100 = 4000), while 10 and 51
      // are not (4100). The second test counts the gaps too, as they are read along; a group's
      // first record is not tested.
      if ((r - last) * reclen > kJoinGap || (r - first + 1) * reclen > kJoinedBytes) break;
      last = r;
    }
    source->read(first * reclen, static_cast<std::size_t>((last - first + 1) * reclen), joined);
    // Moves i on to j, so the next group starts at the record that did not fit this one.
    for (; i < j; ++i)
      std::memcpy(out.data() + std::size_t{order[i]} * reclen,
                  joined.data() + (static_cast<uint64_t>(refs[order[i]]) - first) * reclen, reclen);
  }
}

std::vector<int32_t> CheckedData::live_records() const {
  std::vector<int32_t> out;
  for_each_live([&](int32_t r) { out.push_back(r); });
  return out;
}

std::optional<CheckedData> check_data_file(std::string_view name, uint16_t reclen,
                                           std::vector<Problem>& problems) {
  return read_record_file(name, reclen, false, problems);
}

std::optional<CheckedIndex> check_index_file(std::string_view name, int key_length, bool duplicates,
                                             std::vector<Problem>& problems, const EntryVisitor& visit) {
  auto file = read_record_file(name, static_cast<uint16_t>(index_record_length(key_length)), true, problems);
  if (!file) return std::nullopt;
  CheckedIndex idx;
  idx.name = file->name;
  idx.key_length = key_length;
  idx.duplicates = duplicates;
  // This catches the files read_record_file gave up on early, before there was a record 0 to take
  // the header from.
  if (file->numrec < 1 || file->reclen != index_record_length(key_length)) return idx;
  const codec::FileHeader header = codec::FileHeader::unpack(file->record(0));
  if (header.item_size != file->reclen) return idx;
  TreeWalk w(*file, key_length, duplicates, problems, visit);
  // A broken free list already makes the index unusable, but the tree is still walked so that its
  // own problems are reported as well.
  w.sound = file->usable;
  w.walk_from(header.int1);
  // After a fault, subtrees may have been skipped, and their pages would be reported here as lost
  // though only the link to them is bad. Lost pages themselves do not make the index unusable.
  if (w.sound) {
    for (int32_t p = 1; p < file->numrec; ++p)
      if (!w.seen[static_cast<std::size_t>(p)] && !file->on_free_list[static_cast<std::size_t>(p)])
        problems.push_back({file->name, "page " + std::to_string(p), "neither in the tree nor on the free list"});
  }
  idx.height = w.leaf_depth;
  idx.usable = w.sound;
  idx.root = header.int1;
  // Must come after the last use of w, which refers to *file.
  idx.pages = std::move(*file);
  return idx;
}

std::optional<CheckedIndex> check_index_file(std::string_view name, int key_length, bool duplicates,
                                             std::vector<Problem>& problems) {
  std::vector<IndexEntry> entries;
  // The key is copied into a string because the view ends with the page it points into.
  auto idx = check_index_file(name, key_length, duplicates, problems,
                              [&](std::string_view key, int32_t ref) { entries.push_back({std::string(key), ref}); });
  if (idx) idx->entries = std::move(entries);
  return idx;
}

void walk_entries(const CheckedIndex& index, const EntryVisitor& visit) {
  if (!index.usable) return;
  // The index has passed the check already, so the list only satisfies TreeWalk and is thrown
  // away. Walking again needs one page per level instead of a list of the entries.
  std::vector<Problem> none;
  TreeWalk w(index.pages, index.key_length, index.duplicates, none, visit);
  w.walk_from(index.root);
}

// The pointer to a page held in leaf_ lasts only until another page takes its place. The bytes are
// copied because the source may reuse its buffer at the next read.
const uint8_t* IndexLookup::page(int32_t p) {
  if (auto it = inner_.find(p); it != inner_.end()) return it->second.data();
  if (p == leaf_number_) return leaf_.data();
  const uint8_t* at = index_.pages.record(p);
  std::vector<uint8_t> copy(at, at + index_.pages.reclen);
  // A back link other than 0 marks an inner page. Once kInnerPagesKept are held, further inner
  // pages share the single leaf_ slot, so memory stays bounded.
  if (get_i32(copy.data() + 1) != 0 && inner_.size() < kInnerPagesKept)
    return inner_.emplace(p, std::move(copy)).first->second.data();
  leaf_number_ = p;
  leaf_ = std::move(copy);
  return leaf_.data();
}

std::optional<int32_t> IndexLookup::first_ref(std::string_view key) {
  if (!index_.usable) return std::nullopt;
  const int step = index_.key_length + ITEMOVERHEAD;
  const auto key_at = [&](const uint8_t* pg, int i) {
    const uint8_t* it = pg + PAGEOVERHEAD + i * step;
    return std::string_view(reinterpret_cast<const char*>(it + 9), std::min<std::size_t>(it[8], static_cast<std::size_t>(index_.key_length)));
  };
  // The first entry at or after the key: in each page the first item not below it, then down the
  // link just before that item, where smaller ones of the same key may be.
  std::optional<int32_t> found;
  bool equal = false;
  int32_t p = index_.root;
  // The limits on level and page number end the descent even if the links lead astray.
  for (int level = 0; level < MAXHEIGHT && p >= 1 && p < index_.pages.numrec; ++level) {
    const uint8_t* pg = page(p);
    const int m = std::min<int>(pg[0], PAGESIZE);
    int lo = 0, hi = m;
    // Ends with lo as the first item not below the key, or m when the whole page is below it.
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (toolkit::compare_bytes(key_at(pg, mid), key) < 0) lo = mid + 1;
      else hi = mid;
    }
    // A match further down replaces one from above, as it comes earlier in the order. If an inner
    // page has "B" -> 9 and the leaf before it "B" -> 4, the answer is 4; if that leaf holds only
    // "A", lo equals m there and 9 stands.
    if (lo < m) {
      found = get_i32(pg + PAGEOVERHEAD + lo * step);
      equal = key_at(pg, lo) == key;
    }
    const int32_t back = get_i32(pg + 1);
    if (back == 0) break;
    p = lo == 0 ? back : get_i32(pg + PAGEOVERHEAD + (lo - 1) * step + 4);
  }
  return equal ? found : std::nullopt;
}

}  // namespace logdb
