// The rules of the log set and the reference files: each record's fields, and each index in step
// with its records. An index is compared with its records as its tree is walked in key order:
// the keys the records call for are derived beforehand, in one pass over the records, and kept
// packed in a chunk of bounded size (a log too large for one chunk is compared in several, with
// one walk of the index each), and how many entries each record has is counted in a byte a
// record. So a check reads every file in order and holds little whatever the size of the log.
#include <array>
#include <cstring>
#include <span>

#include "logdb/codec.h"
#include "logdb/filecheck.h"
#include "logdb/globvar.h"
#include "logdb/taccess.h"
#include "platform/files.h"

namespace logdb {
namespace {

using codec::get_i32;

// Records between two remembered starts in a chunk: a key is found by stepping over at most
// this many records' keys.
constexpr int32_t kGroup = 16;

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

std::string record_text(int32_t r) { return "record " + std::to_string(r); }

// Every live record: its status 0 and no text longer than its field.
void check_records(const CheckedData& d, std::span<const TextField> fields, std::vector<Problem>& problems) {
  if (!d.usable) return;
  d.for_each_live([&](int32_t r) {
    const uint8_t* rec = d.record(r);
    if (const int32_t status = get_i32(rec); status != 0)
      problems.push_back({d.name, record_text(r), "status " + std::to_string(status) + " of a live record, not 0"});
    for (const TextField& f : fields) {
      if (rec[f.offset] > f.capacity)
        problems.push_back({d.name, record_text(r), std::string(f.name) + ": length " + std::to_string(rec[f.offset]) +
                                                        " above its " + std::to_string(f.capacity) + " characters"});
    }
  });
}

bool one_of(std::string_view v, std::initializer_list<std::string_view> allowed) {
  for (std::string_view a : allowed)
    if (v == a) return true;
  return false;
}

// What the entry form allows in the fields of a QSO.
void check_qso_fields(const CheckedData& d, std::vector<Problem>& problems) {
  if (!d.usable) return;
  d.for_each_live([&](int32_t r) {
    QSOREC q;
    q.unpack(d.record(r));
    const auto wrong = [&](std::string what) { problems.push_back({d.name, record_text(r), std::move(what)}); };
    if (!one_of(q.QSLSENT, {"Y", "N", "P"})) wrong("QSLSENT " + quoted_key(q.QSLSENT) + " is not Y, N or P");
    if (!one_of(q.QSLRCVD, {"Y", "N", "D"})) wrong("QSLRCVD " + quoted_key(q.QSLRCVD) + " is not Y, N or D");
    if (!one_of(q.BAND, {"1.8", "3.5", "7", "10", "14", "18", "21", "24", "28"}))
      wrong("BAND " + quoted_key(q.BAND) + " is not a band of the log");
    if (!one_of(q.MODE, {"CW", "SSB", "ASK"})) wrong("MODE " + quoted_key(q.MODE) + " is not CW, SSB or ASK");
  });
}

// The keys one record calls for in one index (two for the QSL index, which takes either).
struct RecordKeys {
  int count = 0;
  std::array<TARVINCALLBANDMODE, 2> key;
};
using KeysOf = std::function<RecordKeys(const uint8_t* image)>;

template <class Rec, class F>
KeysOf keys_of(F key) {
  return [key](const uint8_t* image) {
    Rec rec;
    rec.unpack(image);
    RecordKeys k;
    k.key[k.count++] = key(rec);
    return k;
  };
}

// The keys of a run of records, packed: for each record a count and each key as a length byte and
// its characters (a deleted record: count 0).
class KeyChunk {
 public:
  explicit KeyChunk(std::size_t budget) : budget_(budget) {}
  // Takes the records from `from` on, as many as the budget holds; returns the first not taken.
  int32_t fill(const CheckedData& data, int32_t from, const KeysOf& keys_of, int key_length) {
    first_ = from;
    bytes_.clear();
    starts_.clear();
    // Room for the last record's keys past the budget too: the bytes are never moved as they grow.
    const std::size_t room = std::min<std::size_t>(budget_, static_cast<std::size_t>(data.numrec - from) * 48) + 64;
    if (bytes_.capacity() < room) bytes_.reserve(room);
    int32_t r = from;
    for (; r < data.numrec && bytes_.size() < budget_; ++r) {
      if ((r - first_) % kGroup == 0) starts_.push_back(static_cast<uint32_t>(bytes_.size()));
      if (!data.live(r)) {
        bytes_.push_back('\0');
        continue;
      }
      const RecordKeys k = keys_of(data.record(r));
      bytes_.push_back(static_cast<char>(k.count));
      for (int i = 0; i < k.count; ++i) {
        const std::string_view key = k.key[static_cast<std::size_t>(i)].view().substr(0, static_cast<std::size_t>(key_length));
        bytes_.push_back(static_cast<char>(key.size()));
        bytes_.append(key);
      }
    }
    end_ = r;
    return r;
  }
  int32_t first() const { return first_; }
  int32_t end() const { return end_; }
  bool holds(int32_t r) const { return r >= first_ && r < end_; }

  bool has_key(int32_t r, std::string_view key) const {
    const char* p = slot(r);
    for (int n = static_cast<unsigned char>(*p++); n > 0; --n) {
      const auto len = static_cast<unsigned char>(*p++);
      if (len == key.size() && std::memcmp(p, key.data(), len) == 0) return true;
      p += len;
    }
    return false;
  }
  std::string_view first_key(int32_t r) const {
    const char* p = slot(r);
    if (*p == 0) return {};
    return {p + 2, static_cast<unsigned char>(p[1])};
  }

 private:
  const char* slot(int32_t r) const {
    const char* p = bytes_.data() + starts_[static_cast<std::size_t>((r - first_) / kGroup)];
    for (int32_t skip = (r - first_) % kGroup; skip > 0; --skip) {
      for (int n = static_cast<unsigned char>(*p++); n > 0; --n) p += 1 + static_cast<unsigned char>(*p);
    }
    return p;
  }

  std::size_t budget_;
  int32_t first_ = 0, end_ = 0;
  std::string bytes_;
  std::vector<uint32_t> starts_;
};

// How the entries of one index relate to its records: what is said of an entry (of a record the
// chunk holds, or of a record that is no live one, which is said in the first walk only) and of
// the chunk's records once its walk is done. `counts` holds how many entries each record has
// (saturating at 255).
struct IndexRule {
  std::function<void(const KeyChunk&, std::string_view key, int32_t ref, std::vector<uint8_t>& counts,
                     std::vector<Problem>& found)>
      entry;
  std::function<void(const KeyChunk&, const std::vector<uint8_t>& counts, std::vector<Problem>& found)> chunk_done;
};

int bump(std::vector<uint8_t>& counts, int32_t r) {
  uint8_t& n = counts[static_cast<std::size_t>(r)];
  if (n < 255) ++n;
  return n;
}

// Checks the index file and compares it with the records of `data` (when that is usable) by the
// rule; the comparison is reported only when the tree is sound, for only then is it whole.
std::optional<CheckedIndex> check_index_against(std::string_view index_name, int key_length,
                                                const CheckedData* data, const KeysOf& keys, const IndexRule& rule,
                                                std::size_t key_bytes, std::vector<Problem>& problems) {
  const bool compare = data != nullptr && data->usable;
  KeyChunk chunk(key_bytes);
  std::vector<uint8_t> counts(compare ? static_cast<std::size_t>(data->numrec) : 0);
  int32_t next = compare ? chunk.fill(*data, 1, keys, key_length) : 0;
  std::vector<Problem> found;
  const EntryVisitor visit = [&](std::string_view key, int32_t ref) {
    if (!compare) return;
    if (data->live(ref) ? chunk.holds(ref) : chunk.first() == 1) rule.entry(chunk, key, ref, counts, found);
  };
  auto idx = check_index_file(index_name, key_length, true, problems, visit);
  if (!idx || !compare || !idx->usable) return idx;
  rule.chunk_done(chunk, counts, found);
  while (next < data->numrec) {
    next = chunk.fill(*data, next, keys, key_length);
    walk_entries(*idx, visit);
    rule.chunk_done(chunk, counts, found);
  }
  problems.insert(problems.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  return idx;
}

// An index with one entry for every live record, of the key the record calls for.
IndexRule one_entry_each(const std::string& index, const CheckedData& data) {
  IndexRule rule;
  rule.entry = [&index, &data](const KeyChunk& chunk, std::string_view key, int32_t ref, std::vector<uint8_t>& counts,
                               std::vector<Problem>& found) {
    const bool live = data.live(ref);
    if (live && chunk.has_key(ref, key) && bump(counts, ref) == 1) return;
    std::string why = "record " + std::to_string(ref) + " of " + data.name;
    if (ref < 1 || ref >= data.numrec) why += " is outside the file";
    else if (!live) why += " is deleted";
    else why += " has another key";
    found.push_back({index, entry_text(key, ref), why});
  };
  rule.chunk_done = [&index, &data](const KeyChunk& chunk, const std::vector<uint8_t>& counts,
                                    std::vector<Problem>& found) {
    for (int32_t r = chunk.first(); r < chunk.end(); ++r)
      if (data.live(r) && counts[static_cast<std::size_t>(r)] == 0)
        found.push_back({index, record_text(r),
                         "no entry " + quoted_key(chunk.first_key(r)) + " for this record of " + data.name});
  };
  return rule;
}

// An index with at most one entry for a record, of one of the keys it calls for.
IndexRule at_most_one_each(const std::string& index, const CheckedData& data) {
  IndexRule rule;
  rule.entry = [&index, &data](const KeyChunk& chunk, std::string_view key, int32_t ref, std::vector<uint8_t>& counts,
                               std::vector<Problem>& found) {
    if (!data.live(ref)) {
      found.push_back({index, entry_text(key, ref),
                       "record " + std::to_string(ref) + " of " + data.name + " is not a live QSO"});
      return;
    }
    if (!chunk.has_key(ref, key))
      found.push_back({index, entry_text(key, ref), "neither QSL key of record " + std::to_string(ref)});
    if (bump(counts, ref) == 2) found.push_back({index, record_text(ref), "more than one QSL entry"});
  };
  rule.chunk_done = [](const KeyChunk&, const std::vector<uint8_t>&, std::vector<Problem>&) {};
  return rule;
}

// The notes index: one entry for every live note; the key cannot be checked against a note alone.
IndexRule one_entry_each_note(const std::string& index, const CheckedData& notes) {
  IndexRule rule;
  rule.entry = [&index, &notes](const KeyChunk&, std::string_view key, int32_t ref, std::vector<uint8_t>& counts,
                                std::vector<Problem>& found) {
    if (!notes.live(ref))
      found.push_back({index, entry_text(key, ref),
                       "record " + std::to_string(ref) + " of " + notes.name + " is not a live note"});
    else if (bump(counts, ref) == 2)
      found.push_back({index, record_text(ref), "more than one notes entry"});
  };
  rule.chunk_done = [&index, &notes](const KeyChunk& chunk, const std::vector<uint8_t>& counts,
                                     std::vector<Problem>& found) {
    for (int32_t r = chunk.first(); r < chunk.end(); ++r)
      if (notes.live(r) && counts[static_cast<std::size_t>(r)] == 0)
        found.push_back({notes.name, record_text(r), "note without an entry in " + index});
  };
  return rule;
}

void missing(std::string_view name, std::vector<Problem>& problems) {
  problems.push_back({platform::resolve_path(name), "file", "missing"});
}

// A reference file and its index with one key per live record; neither is required, but one
// without the other is a problem.
template <class Rec>
std::optional<CheckedData> check_reference_pair(std::string_view data_name, std::span<const TextField> fields, std::string_view index_name,
                          const KeysOf& keys, std::size_t key_bytes, std::vector<Problem>& problems) {
  const auto data = check_data_file(data_name, Rec::kSize, problems);
  const std::string index = platform::resolve_path(index_name);
  const CheckedData* compared = data ? &*data : nullptr;
  const IndexRule rule = compared ? one_entry_each(index, *compared) : IndexRule{};
  const auto idx = check_index_against(index_name, kPrefixKeyLength, compared, keys, rule, key_bytes, problems);
  if (data || idx) {
    if (!data) missing(data_name, problems);
    if (!idx) missing(index_name, problems);
  }
  if (data) check_records(*data, fields, problems);
  return data;
}

}  // namespace

std::size_t check_log_set(std::string_view log_name, const std::function<void(const Problem&)>& report,
                          const CheckScope& scope, std::size_t key_bytes) {
  std::size_t count = 0;
  std::vector<Problem> problems;
  const auto say = [&] {
    for (const Problem& p : problems) report(p);
    count += problems.size();
    problems.clear();
  };
  const std::string base(log_name);
  const auto dat = check_data_file(base + std::string(kDataExt), QSOREC::kSize, problems);
  if (!dat) missing(base + std::string(kDataExt), problems);
  if (dat) {
    check_records(*dat, kQsoFields, problems);
    check_qso_fields(*dat, problems);
  }
  say();

  const CheckedData* qsos = dat ? &*dat : nullptr;
  struct LogIndex {
    std::string_view ext;
    KeysOf keys;
    bool qsl;
  };
  const LogIndex indexes[] = {
      {kCallIndexExt, keys_of<QSOREC>([](const QSOREC& q) { return call_sign_key(q); }), false},
      {kDateTimeIndexExt, keys_of<QSOREC>([](const QSOREC& q) { return TARVINCALLBANDMODE(date_time_key(q).view()); }), false},
      {kWorkedIndexExt, keys_of<QSOREC>([](const QSOREC& q) { return TARVINCALLBANDMODE(worked_prefix_key(q).view()); }), false},
      {kQslIndexExt,
       [](const uint8_t* image) {
         QSOREC q;
         q.unpack(image);
         return RecordKeys{2, {card_to_print_key(q), TARVINCALLBANDMODE(card_outstanding_key(q).view())}};
       },
       true},
  };
  for (const LogIndex& li : indexes) {
    if (!scope.derived_indexes) break;
    const std::string name = base + std::string(li.ext);
    const std::string index = platform::resolve_path(name);
    IndexRule rule;
    if (qsos) rule = li.qsl ? at_most_one_each(index, *qsos) : one_entry_each(index, *qsos);
    if (!check_index_against(name, kLogKeyLength, qsos, li.keys, rule, key_bytes, problems)) missing(name, problems);
    say();
  }

  const std::string notes_name = base + std::string(kNotesExt);
  const std::string notes_index_name = base + std::string(kNotesIndexExt);
  const auto notes = check_data_file(notes_name, NOTESREC::kSize, problems);
  if (notes) check_records(*notes, kNotesFields, problems);
  if (!notes) missing(notes_name, problems);
  {
    const std::string index = platform::resolve_path(notes_index_name);
    IndexRule rule;
    if (notes) rule = one_entry_each_note(index, *notes);
    const KeysOf no_keys = [](const uint8_t*) { return RecordKeys{}; };
    if (!check_index_against(notes_index_name, kLogKeyLength, notes ? &*notes : nullptr, no_keys, rule, key_bytes,
                             problems))
      missing(notes_index_name, problems);
  }
  say();

  check_reference_pair<PREFIXREC>(kPrefixDataName, kPrefixFields, kPrefixIndexName,
                                  keys_of<PREFIXREC>([](const PREFIXREC& p) { return TARVINCALLBANDMODE(prefix_key(p).view()); }),
                                  key_bytes, problems);
  say();
  const auto trans_keys = keys_of<PREFIXTRANSREC>(
      [](const PREFIXTRANSREC& t) { return TARVINCALLBANDMODE(translation_key(t).view()); });
  // A translation is found by the first five characters of what is looked up: its stored key
  // must be those of its INPREFIX.
  if (const auto trans = check_reference_pair<PREFIXTRANSREC>(kTransDataName, kTransFields, kTransIndexName, trans_keys,
                                                              key_bytes, problems);
      trans && trans->usable) {
    trans->for_each_live([&](int32_t r) {
      PREFIXTRANSREC t;
      t.unpack(trans->record(r));
      if (t.PREFIXTRANSCODE != translation_key(t.INPREFIX.view()))
        problems.push_back({trans->name, record_text(r),
                            "key " + quoted_key(t.PREFIXTRANSCODE.view()) + " is not the first five characters of " +
                                quoted_key(t.INPREFIX.view())});
    });
  }
  say();
  return count;
}

std::vector<Problem> check_log_set(std::string_view log_name, const CheckScope& scope) {
  std::vector<Problem> all;
  check_log_set(log_name, [&](const Problem& p) { all.push_back(p); }, scope);
  return all;
}

}  // namespace logdb
