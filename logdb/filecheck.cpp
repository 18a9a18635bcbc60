#include "logdb/filecheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <span>

#include "logdb/codec.h"
#include "logdb/globvar.h"
#include "logdb/taccess.h"
#include "platform/files.h"

namespace logdb {
namespace {

using codec::get_i32;

// A regular file is read in one go: a byte at a time through stream iterators took most of the
// time of a check (and of a fuzzer run) on a log of any size.
constexpr std::size_t kWindowBytes = 256 * 1024;

// The file's bytes as a RecordSource; none when it cannot be opened.
std::shared_ptr<RecordSource> open_source(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return std::make_shared<RecordSource>(fd, static_cast<uint64_t>(st.st_size));
  // Whatever reading it gives (a device, a pipe), once.
  std::vector<uint8_t> whole;
  char buf[65536];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) whole.insert(whole.end(), buf, buf + n);
  ::close(fd);
  return std::make_shared<RecordSource>(std::move(whole));
}

std::string quoted(std::string_view key) {
  std::string s = "\"";
  for (char c : key) {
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

std::string entry_text(const IndexEntry& e) { return "entry " + quoted(e.key) + " -> " + std::to_string(e.ref); }

// Reads the header and the free list of any record file (data or index).
std::optional<CheckedData> read_record_file(std::string_view name, uint16_t reclen, bool index,
                                            std::vector<Problem>& problems) {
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
  if (itemsize != reclen) {
    problem("header", "record length " + std::to_string(itemsize) + ", expected " +
                          std::to_string(reclen) +
                          (index ? " (an index of another key length, or no index)" : ""));
    return d;
  }
  d.numrec = static_cast<int32_t>(size / reclen);
  if (d.numrec < 1) {
    problem("header", "file is shorter than its header record");
    return d;
  }
  const uint8_t* head = d.record(0);
  for (std::size_t at = FILEHEADERSIZE; at < reclen; ++at) {
    if (head[at] != 0) {
      problem("header", "filler byte " + std::to_string(at) + " is " + std::to_string(head[at]) + ", not 0");
      break;
    }
  }
  if (size % reclen != 0)
    problem("end of file", std::to_string(size % reclen) +
                               " bytes after the last whole record (a cut file?)");
  if (!index && int1 != 0) problem("header", "INT1 is " + std::to_string(int1) + ", expected 0");
  d.on_free_list.assign(static_cast<std::size_t>(d.numrec), false);
  bool sound = true;
  int32_t count = 0;
  for (int32_t p = first_free; p != -1;) {
    if (p < 1 || p >= d.numrec) {
      problem(count == 0 ? "header" : "free list",
              "free list points to record " + std::to_string(p) + ", outside the file");
      sound = false;
      break;
    }
    if (d.on_free_list[static_cast<std::size_t>(p)]) {
      problem("record " + std::to_string(p), "free list runs in a circle");
      sound = false;
      break;
    }
    d.on_free_list[static_cast<std::size_t>(p)] = true;
    ++count;
    p = get_i32(d.record(p));
  }
  if (sound && count != number_free) {
    problem("header", "NUMBERFREE is " + std::to_string(number_free) + " but the free list holds " +
                          std::to_string(count));
    sound = false;
  }
  d.usable = sound;
  return d;
}

struct TreeWalk {
  const CheckedData& file;
  int keyl;
  bool dups;
  std::vector<Problem>& problems;
  std::vector<bool> seen;
  std::vector<IndexEntry> entries;
  int leaf_depth = 0;
  bool sound = true;

  void problem(int32_t page, std::string what) {
    problems.push_back({file.name, "page " + std::to_string(page), std::move(what)});
    sound = false;
  }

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

  void walk(int32_t page, int depth, bool root) {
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
    if (m > PAGESIZE) {
      problem(page, "item count " + std::to_string(m) + " above " + std::to_string(PAGESIZE));
      return;
    }
    if (root && m < 1) problem(page, "empty root page");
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
      const uint8_t* it = pg + PAGEOVERHEAD + i * step;
      IndexEntry e;
      e.ref = get_i32(it);
      const int32_t link = get_i32(it + 4);
      int len = it[8];
      if (len > keyl) {
        problem(page, "item " + std::to_string(i + 1) + ": key length " + std::to_string(len) +
                          " above the key length " + std::to_string(keyl));
        len = keyl;
      }
      e.key.assign(reinterpret_cast<const char*>(it + 9), static_cast<std::size_t>(len));
      if (!entries.empty()) {
        const IndexEntry& before = entries.back();
        const int c = toolkit::compare_bytes(before.key, e.key);
        const bool in_order = c < 0 || (dups && c == 0 && before.ref < e.ref);
        if (!in_order)
          problem(page, entry_text(e) + " is not above " + entry_text(before) +
                            (c == 0 && !dups ? " (a key twice in an index without duplicates)" : ""));
      }
      entries.push_back(e);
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

std::vector<IndexEntry> sorted(std::vector<IndexEntry> v) {
  std::sort(v.begin(), v.end(), [](const IndexEntry& a, const IndexEntry& b) {
    const int c = toolkit::compare_bytes(a.key, b.key);
    return c != 0 ? c < 0 : a.ref < b.ref;
  });
  return v;
}

// Compares the entries an index holds with the entries its records call for; both lists are
// taken over and sorted in place (on a large log they are most of the memory of a check).
void compare_entries(const std::string& index_name, const std::string& data_name,
                     std::vector<IndexEntry> want, std::vector<IndexEntry> have,
                     const CheckedData& data, std::vector<Problem>& problems) {
  const auto w = sorted(std::move(want));
  const auto h = sorted(std::move(have));
  std::vector<IndexEntry> missing, extra;
  auto less = [](const IndexEntry& a, const IndexEntry& b) {
    const int c = toolkit::compare_bytes(a.key, b.key);
    return c != 0 ? c < 0 : a.ref < b.ref;
  };
  std::set_difference(w.begin(), w.end(), h.begin(), h.end(), std::back_inserter(missing), less);
  std::set_difference(h.begin(), h.end(), w.begin(), w.end(), std::back_inserter(extra), less);
  for (const auto& e : missing)
    problems.push_back({index_name, "record " + std::to_string(e.ref),
                        "no entry " + quoted(e.key) + " for this record of " + data_name});
  for (const auto& e : extra) {
    std::string why = "record " + std::to_string(e.ref) + " of " + data_name;
    if (e.ref < 1 || e.ref >= data.numrec) why += " is outside the file";
    else if (!data.live(e.ref)) why += " is deleted";
    else why += " has another key";
    problems.push_back({index_name, entry_text(e), why});
  }
}

// The text fields of each record type: where the length byte stands and how long the field is.
struct TextField {
  int offset;
  int capacity;
  std::string_view name;
};
constexpr TextField kQsoFields[] = {{4, 12, "QSOCODE"}, {17, 5, "PREFIX"},  {23, 12, "CALL"},   {36, 6, "QSODATE"},
                                    {43, 4, "QSOTIME"}, {48, 3, "BAND"},    {52, 3, "MODE"},    {56, 3, "RSTSENT"},
                                    {60, 3, "RSTRCVD"}, {64, 1, "QSLSENT"}, {66, 1, "QSLRCVD"}};
constexpr TextField kNotesFields[] = {{4, 25, "NOTES"}, {30, 10, "QSLMANAGER"}};
constexpr TextField kPrefixFields[] = {
    {4, 5, "PREFIXCODE"}, {10, 5, "ACTUALPREFIX"}, {16, 20, "COUNTRY"}, {37, 7, "LATITUDE"}, {45, 7, "LONGITUDE"}};
constexpr TextField kTransFields[] = {{4, 5, "PREFIXTRANSCODE"}, {10, 13, "INPREFIX"}, {24, 5, "OUTPREFIX"}};

// Every live record: its status 0 and no text longer than its field.
void check_records(const CheckedData& d, std::span<const TextField> fields, std::vector<Problem>& problems) {
  if (!d.usable) return;
  for (int32_t r : d.live_records()) {
    const uint8_t* rec = d.record(r);
    const std::string where = "record " + std::to_string(r);
    if (const int32_t status = get_i32(rec); status != 0)
      problems.push_back({d.name, where, "status " + std::to_string(status) + " of a live record, not 0"});
    for (const TextField& f : fields) {
      if (rec[f.offset] > f.capacity)
        problems.push_back({d.name, where, std::string(f.name) + ": length " + std::to_string(rec[f.offset]) +
                                               " above its " + std::to_string(f.capacity) + " characters"});
    }
  }
}

bool one_of(std::string_view v, std::initializer_list<std::string_view> allowed) {
  for (std::string_view a : allowed)
    if (v == a) return true;
  return false;
}

// What the entry form allows in the fields of a QSO.
void check_qso_fields(const CheckedData& d, std::vector<Problem>& problems);

template <class Rec>
Rec unpack_at(const CheckedData& d, int32_t r) {
  Rec rec;
  rec.unpack(d.record(r));
  return rec;
}

// One data file and its index with one key per live record.
struct Pair {
  std::optional<CheckedData> data;
  std::optional<CheckedIndex> index;
};

Pair check_pair(std::string_view data_name, uint16_t reclen, std::string_view index_name, int keyl,
                bool required, std::vector<Problem>& problems) {
  Pair p;
  p.data = check_data_file(data_name, reclen, problems);
  p.index = check_index_file(index_name, keyl, true, problems);
  if (required || p.data || p.index) {
    if (!p.data) problems.push_back({platform::resolve_path(data_name), "file", "missing"});
    if (!p.index) problems.push_back({platform::resolve_path(index_name), "file", "missing"});
  }
  return p;
}

std::string cut(std::string_view key, int keyl) {
  return std::string(key.substr(0, std::min<std::size_t>(key.size(), static_cast<std::size_t>(keyl))));
}

template <class Rec>
void check_keyed(const Pair& p, int keyl, const std::function<std::string(const Rec&)>& key_of,
                 std::vector<Problem>& problems) {
  if (!p.data || !p.index || !p.data->usable || !p.index->usable) return;
  std::vector<IndexEntry> want;
  for (int32_t r : p.data->live_records()) want.push_back({cut(key_of(unpack_at<Rec>(*p.data, r)), keyl), r});
  compare_entries(p.index->name, p.data->name, std::move(want), p.index->entries, *p.data, problems);
}

void check_qso_fields(const CheckedData& d, std::vector<Problem>& problems) {
  if (!d.usable) return;
  for (int32_t r : d.live_records()) {
    const QSOREC q = unpack_at<QSOREC>(d, r);
    std::vector<std::string> wrong;
    if (!one_of(q.QSLSENT, {"Y", "N", "P"})) wrong.push_back("QSLSENT " + quoted(q.QSLSENT) + " is not Y, N or P");
    if (!one_of(q.QSLRCVD, {"Y", "N", "D"})) wrong.push_back("QSLRCVD " + quoted(q.QSLRCVD) + " is not Y, N or D");
    if (!one_of(q.BAND, {"1.8", "3.5", "7", "10", "14", "18", "21", "24", "28"}))
      wrong.push_back("BAND " + quoted(q.BAND) + " is not a band of the log");
    if (!one_of(q.MODE, {"CW", "SSB", "ASK"})) wrong.push_back("MODE " + quoted(q.MODE) + " is not CW, SSB or ASK");
    for (const std::string& w : wrong) problems.push_back({d.name, "record " + std::to_string(r), w});
  }
}

}  // namespace

std::string describe(const Problem& p) { return p.file + ": " + p.where + ": " + p.what; }

RecordSource::~RecordSource() {
  if (fd_ >= 0) ::close(fd_);
}

const uint8_t* RecordSource::at(uint64_t offset, std::size_t n) {
  if (fd_ < 0) return whole_.data() + offset;
  if (offset < window_start_ || offset + n > window_start_ + window_.size()) {
    window_start_ = offset;
    window_.resize(static_cast<std::size_t>(std::min<uint64_t>(std::max<uint64_t>(kWindowBytes, n), size_ - offset)));
    std::size_t done = 0;
    while (done < window_.size()) {
      const ssize_t got = ::pread(fd_, window_.data() + done, window_.size() - done, static_cast<off_t>(offset + done));
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    // A file that shrank under the check reads as zeros past its end.
    std::fill(window_.begin() + static_cast<std::ptrdiff_t>(done), window_.end(), 0);
  }
  return window_.data() + (offset - window_start_);
}

std::vector<int32_t> CheckedData::live_records() const {
  std::vector<int32_t> out;
  for (std::size_t r = 1; r < on_free_list.size(); ++r)
    if (!on_free_list[r]) out.push_back(static_cast<int32_t>(r));
  return out;
}

std::optional<CheckedData> check_data_file(std::string_view name, uint16_t reclen,
                                           std::vector<Problem>& problems) {
  return read_record_file(name, reclen, false, problems);
}

std::optional<CheckedIndex> check_index_file(std::string_view name, int key_length, bool duplicates,
                                             std::vector<Problem>& problems) {
  const auto file = read_record_file(name, static_cast<uint16_t>(index_record_length(key_length)),
                                     true, problems);
  if (!file) return std::nullopt;
  CheckedIndex idx;
  idx.name = file->name;
  if (file->numrec < 1 || file->reclen != index_record_length(key_length)) return idx;
  const codec::FileHeader header = codec::FileHeader::unpack(file->record(0));
  if (header.item_size != file->reclen) return idx;
  TreeWalk w{*file, key_length, duplicates, problems, std::vector<bool>(static_cast<std::size_t>(file->numrec)), {}};
  w.sound = file->usable;
  const int32_t root = header.int1;
  if (root != 0) {
    if (root < 1 || root >= file->numrec) {
      problems.push_back({file->name, "header", "root page " + std::to_string(root) + " is outside the file"});
      w.sound = false;
    } else if (file->on_free_list[static_cast<std::size_t>(root)]) {
      problems.push_back({file->name, "header", "root page " + std::to_string(root) + " is on the free list"});
      w.sound = false;
    } else {
      w.walk(root, 1, true);
    }
  }
  if (w.sound) {
    for (int32_t p = 1; p < file->numrec; ++p)
      if (!w.seen[static_cast<std::size_t>(p)] && !file->on_free_list[static_cast<std::size_t>(p)])
        problems.push_back({file->name, "page " + std::to_string(p), "neither in the tree nor on the free list"});
  }
  idx.entries = std::move(w.entries);
  idx.height = w.leaf_depth;
  idx.usable = w.sound;
  return idx;
}

std::vector<Problem> check_log_set(std::string_view log_name, const CheckScope& scope) {
  std::vector<Problem> problems;
  const std::string base(log_name);
  auto dat = check_data_file(base + std::string(kDataExt), QSOREC::kSize, problems);
  if (!dat) problems.push_back({platform::resolve_path(base + std::string(kDataExt)), "file", "missing"});
  if (dat) {
    check_records(*dat, kQsoFields, problems);
    check_qso_fields(*dat, problems);
  }

  struct LogIndex {
    std::string_view ext;
    std::function<std::string(const QSOREC&)> key;  // empty: the QSL index, checked apart
  };
  const LogIndex derived[] = {
      {kCallIndexExt, [](const QSOREC& q) { return call_sign_key(q).str(); }},
      {kDateTimeIndexExt, [](const QSOREC& q) { return date_time_key(q).str(); }},
      {kWorkedIndexExt, [](const QSOREC& q) { return worked_prefix_key(q).str(); }},
      {kQslIndexExt, nullptr},
  };
  for (const LogIndex& li : derived) {
    if (!scope.derived_indexes) break;
    const std::string name = base + std::string(li.ext);
    auto idx = check_index_file(name, kLogKeyLength, true, problems);
    if (!idx) {
      problems.push_back({platform::resolve_path(name), "file", "missing"});
      continue;
    }
    if (!dat || !dat->usable || !idx->usable) continue;
    if (li.key) {
      std::vector<IndexEntry> want;
      for (int32_t r : dat->live_records())
        want.push_back({cut(li.key(unpack_at<QSOREC>(*dat, r)), kLogKeyLength), r});
      compare_entries(idx->name, dat->name, std::move(want), std::move(idx->entries), *dat, problems);
      continue;
    }
    // The QSL index: at most one entry for a QSO, in one of its two forms.
    std::map<int32_t, int> per_record;
    for (const IndexEntry& e : idx->entries) {
      if (!dat->live(e.ref)) {
        problems.push_back({idx->name, entry_text(e),
                            "record " + std::to_string(e.ref) + " of " + dat->name + " is not a live QSO"});
        continue;
      }
      const QSOREC q = unpack_at<QSOREC>(*dat, e.ref);
      if (e.key != cut(card_to_print_key(q).view(), kLogKeyLength) &&
          e.key != cut(card_outstanding_key(q).view(), kLogKeyLength))
        problems.push_back({idx->name, entry_text(e), "neither QSL key of record " + std::to_string(e.ref)});
      if (++per_record[e.ref] == 2)
        problems.push_back({idx->name, "record " + std::to_string(e.ref), "more than one QSL entry"});
    }
  }

  // Notes: one entry for every live note; the key cannot be checked against a note alone.
  auto notes = check_data_file(base + std::string(kNotesExt), NOTESREC::kSize, problems);
  if (notes) check_records(*notes, kNotesFields, problems);
  if (!notes) problems.push_back({platform::resolve_path(base + std::string(kNotesExt)), "file", "missing"});
  auto nidx = check_index_file(base + std::string(kNotesIndexExt), kLogKeyLength, true, problems);
  if (!nidx) problems.push_back({platform::resolve_path(base + std::string(kNotesIndexExt)), "file", "missing"});
  if (notes && nidx && notes->usable && nidx->usable) {
    std::map<int32_t, int> per_note;
    for (const IndexEntry& e : nidx->entries) {
      if (!notes->live(e.ref))
        problems.push_back({nidx->name, entry_text(e),
                            "record " + std::to_string(e.ref) + " of " + notes->name + " is not a live note"});
      else if (++per_note[e.ref] == 2)
        problems.push_back({nidx->name, "record " + std::to_string(e.ref), "more than one notes entry"});
    }
    for (int32_t r : notes->live_records())
      if (per_note.count(r) == 0)
        problems.push_back({notes->name, "record " + std::to_string(r), "note without an entry in " + nidx->name});
  }

  const Pair prefix = check_pair(kPrefixDataName, PREFIXREC::kSize, kPrefixIndexName, kPrefixKeyLength,
                                 false, problems);
  if (prefix.data) check_records(*prefix.data, kPrefixFields, problems);
  check_keyed<PREFIXREC>(prefix, kPrefixKeyLength, [](const PREFIXREC& p) { return prefix_key(p).str(); },
                         problems);
  const Pair trans = check_pair(kTransDataName, PREFIXTRANSREC::kSize, kTransIndexName, kPrefixKeyLength,
                                false, problems);
  if (trans.data) check_records(*trans.data, kTransFields, problems);
  check_keyed<PREFIXTRANSREC>(trans, kPrefixKeyLength,
                              [](const PREFIXTRANSREC& t) { return translation_key(t).str(); }, problems);
  // A translation is found by the first five characters of what is looked up: its stored key
  // must be those of its INPREFIX.
  if (trans.data && trans.data->usable) {
    for (int32_t r : trans.data->live_records()) {
      const auto t = unpack_at<PREFIXTRANSREC>(*trans.data, r);
      if (t.PREFIXTRANSCODE != translation_key(t.INPREFIX.view()))
        problems.push_back({trans.data->name, "record " + std::to_string(r),
                            "key " + quoted(t.PREFIXTRANSCODE.view()) + " is not the first five characters of " +
                                quoted(t.INPREFIX.view())});
    }
  }
  return problems;
}

}  // namespace logdb
