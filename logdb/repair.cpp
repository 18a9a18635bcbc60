#include "logdb/repair.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "logdb/bulkbuild.h"
#include "logdb/codec.h"
#include "logdb/filecheck.h"
#include "logdb/logops.h"
#include "logdb/notejournal.h"
#include "logdb/recfile.h"
#include "platform/files.h"

namespace logdb {
namespace {

// The free list of `f` made from the records themselves when the header's list is not theirs.
void remake_free_list(DATAFILE& f) {
  const int32_t n = FILELEN(f);
  std::vector<bool> is_free(static_cast<std::size_t>(n), false);
  std::vector<uint8_t> image(f.ITEMSIZE);
  for (int32_t r = 1; r < n; ++r) {
    GETREC(f, r, image);
    is_free[static_cast<std::size_t>(r)] = codec::get_i32(image.data()) != 0;
  }
  std::vector<bool> listed(static_cast<std::size_t>(n), false);
  bool sound = true;
  int32_t count = 0;
  for (int32_t p = f.FIRSTFREE; p != -1;) {
    if (p < 1 || p >= n || listed[static_cast<std::size_t>(p)]) {
      sound = false;
      break;
    }
    listed[static_cast<std::size_t>(p)] = true;
    ++count;
    GETREC(f, p, image);
    p = codec::get_i32(image.data());
  }
  if (sound && count == f.NUMBERFREE && listed == is_free) return;
  f.FIRSTFREE = -1;
  f.NUMBERFREE = 0;
  for (int32_t r = n - 1; r >= 1; --r)
    if (is_free[static_cast<std::size_t>(r)]) DELETEREC(f, r);
  FLUSHFILE(f);
}

bool live(const DATAFILE& f, const std::vector<bool>& is_free, int32_t r) {
  return r >= 1 && r < f.NUMREC && !is_free[static_cast<std::size_t>(r)];
}

std::vector<bool> free_records(DATAFILE& f) {
  std::vector<bool> is_free(static_cast<std::size_t>(FILELEN(f)), false);
  std::vector<uint8_t> image(f.ITEMSIZE);
  for (int32_t p = f.FIRSTFREE; p != -1;) {
    is_free[static_cast<std::size_t>(p)] = true;
    GETREC(f, p, image);
    p = codec::get_i32(image.data());
  }
  return is_free;
}

// The QSL index as flushed after every change: sound when its tree is and each entry is a QSL
// key of a live QSO, one at most a QSO.
bool qsl_index_sound(const std::vector<bool>& qso_free) {
  std::vector<Problem> problems;
  const auto idx = check_index_file(log_file_name(kQslIndexExt), kLogKeyLength, true, problems);
  if (!idx || !idx->usable || !problems.empty()) return false;
  std::vector<bool> seen(qso_free.size(), false);  // by QSO record
  for (const IndexEntry& e : idx->entries) {
    if (!live(DATF, qso_free, e.ref) || seen[static_cast<std::size_t>(e.ref)]) return false;
    seen[static_cast<std::size_t>(e.ref)] = true;
    QSOREC q;
    GETREC(DATF, e.ref, q);
    const std::string print(keyops::cut(QSLPRINTINDEXFILE, card_to_print_key(q).view()));
    const std::string outstanding(keyops::cut(QSLPRINTINDEXFILE, card_outstanding_key(q).view()));
    if (e.key != print && e.key != outstanding) return false;
  }
  return true;
}

// The entries of the notes a bulk load journalled (logdb/notejournal.h) whose note and QSO both
// reached the disk, the key taken from the QSO.
std::vector<IndexEntry> journalled_notes(const std::vector<bool>& note_free) {
  std::vector<std::pair<int32_t, int32_t>> pairs = read_note_journal();
  std::erase_if(pairs, [&](const auto& p) { return !live(DATFNOTES, note_free, p.first); });
  std::vector<IndexEntry> entries;
  if (pairs.empty()) return entries;
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  std::size_t i = 0;
  for_each_live_qso([&](int32_t r, const QSOREC& q) {
    while (i < pairs.size() && pairs[i].second < r) ++i;
    for (; i < pairs.size() && pairs[i].second == r; ++i)
      entries.push_back({std::string(keyops::cut(NOTEINDEXFILE, notes_key(q).view())), pairs[i].first});
  });
  return entries;
}

// Whether each of `keys` is the notes key of a live QSO, in one pass over the QSOs.
std::vector<bool> keys_of_live_qsos(const std::vector<std::string>& keys) {
  std::vector<bool> live_key(keys.size(), false);
  for_each_live_qso([&](int32_t, const QSOREC& q) {
    const CODESTR key = notes_key(q);
    const std::string_view k = keyops::cut(NOTEINDEXFILE, key.view());
    for (auto [a, b] = std::equal_range(keys.begin(), keys.end(), k); a != b; ++a)
      live_key[static_cast<std::size_t>(a - keys.begin())] = true;
  });
  return live_key;
}

// The entries of a damaged notes index gathered from its pages: every item that points to a
// live note, one for each note. Free pages and pages left over from a merge still hold stale
// items (a free page's link overwrites its item count, whose low byte may pass for one), and a
// freed note may since belong to another QSO. So where a note's items disagree on its key, the
// key of a live QSO is taken before one that is not, an item of a page outside the free list
// (as the header on disk names it, when that list is sound) before one inside it, and then the
// first. A note found only in free pages is still kept: the list on disk may be older than a
// page taken from it since, and a note nothing else reaches would be freed.
std::vector<IndexEntry> gathered_notes(const std::string& index_name, const std::vector<bool>& note_free) {
  struct Candidate {
    std::string key;
    bool on_free_list = false;
  };
  std::vector<Problem> problems;
  const auto pages = check_data_file(index_name, static_cast<uint16_t>(index_record_length(kLogKeyLength)), problems);
  std::vector<IndexEntry> entries;
  std::vector<bool> first_on_free_list;  // by entry
  // note record -> its entry, or -1 (four bytes a record, less than a tree of the notes found)
  std::vector<int32_t> position(static_cast<std::size_t>(FILELEN(DATFNOTES)), -1);
  std::map<int32_t, std::vector<Candidate>> others;  // note -> its later items of other keys
  const int step = kLogKeyLength + ITEMOVERHEAD;
  for (int32_t p = 1; pages && p < pages->numrec; ++p) {
    const uint8_t* pg = pages->record(p);
    if (pg[0] > PAGESIZE) continue;
    const bool listed = pages->usable && !pages->live(p);
    for (int i = 0; i < pg[0]; ++i) {
      const uint8_t* it = pg + PAGEOVERHEAD + i * step;
      const int32_t ref = codec::get_i32(it);
      if (it[8] > kLogKeyLength || !live(DATFNOTES, note_free, ref)) continue;
      std::string key(reinterpret_cast<const char*>(it + 9), it[8]);
      int32_t& at = position[static_cast<std::size_t>(ref)];
      if (at < 0) {
        at = static_cast<int32_t>(entries.size());
        entries.push_back({std::move(key), ref});
        first_on_free_list.push_back(listed);
      } else if (key != entries[static_cast<std::size_t>(at)].key) {
        others[ref].push_back({std::move(key), listed});
      } else if (first_on_free_list[static_cast<std::size_t>(at)] && !listed) {
        first_on_free_list[static_cast<std::size_t>(at)] = false;  // the same key, also outside the free list
      }
    }
  }
  if (others.empty()) return entries;
  std::vector<std::string> keys;
  for (auto& [ref, more] : others) {
    keys.push_back(entries[static_cast<std::size_t>(position[static_cast<std::size_t>(ref)])].key);
    for (const Candidate& c : more) keys.push_back(c.key);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  const std::vector<bool> live_key = keys_of_live_qsos(keys);
  const auto rank = [&](const Candidate& c) {
    const auto k = std::lower_bound(keys.begin(), keys.end(), c.key);
    return 2 * live_key[static_cast<std::size_t>(k - keys.begin())] + !c.on_free_list;
  };
  for (auto& [ref, more] : others) {
    const auto at = static_cast<std::size_t>(position[static_cast<std::size_t>(ref)]);
    IndexEntry& e = entries[at];
    Candidate best{e.key, first_on_free_list[at]};
    for (Candidate& c : more)
      if (rank(c) > rank(best)) best = std::move(c);
    e.key = std::move(best.key);
  }
  return entries;
}

// The notes index checked, gathered again from its pages when damaged, and given the entries of
// the notes a bulk load journalled; notes no entry reaches are freed. Returns the number freed.
int64_t repair_notes(RepairReport& report, bool indexes_deferred) {
  const std::vector<bool> note_free = free_records(DATFNOTES);
  std::vector<Problem> problems;
  const std::string index_name = log_file_name(kNotesIndexExt);
  auto idx = check_index_file(index_name, kLogKeyLength, true, problems);
  std::vector<IndexEntry> entries;
  // By note record (every entry's is live): an entry reaches it. One bit a note.
  std::vector<bool> taken(note_free.size(), false);
  const auto take = [&](int32_t ref) {
    const bool fresh = !taken[static_cast<std::size_t>(ref)];
    taken[static_cast<std::size_t>(ref)] = true;
    return fresh;
  };
  bool sound = idx && idx->usable && problems.empty();
  if (sound)
    for (const IndexEntry& e : idx->entries)
      if (!live(DATFNOTES, note_free, e.ref) || !take(e.ref)) {
        sound = false;
        break;
      }
  if (sound) {
    entries = std::move(idx->entries);
  } else {
    entries = gathered_notes(index_name, note_free);
    report.notes_rebuilt = true;
    std::fill(taken.begin(), taken.end(), false);
    for (const IndexEntry& e : entries) take(e.ref);
  }
  idx.reset();
  // A journalled note the index already holds (the load had built it) is not entered twice.
  if (indexes_deferred)
    for (IndexEntry& e : journalled_notes(note_free))
      if (take(e.ref)) {
        entries.push_back(std::move(e));
        ++report.notes_journalled;
      }
  if (!sound || report.notes_journalled > 0) {
    // Made aside: a kill before it is whole leaves the damaged index, which the next repair
    // gathers again; a half-filled one in its place would pass as sound and lose the rest.
    begin_aside(NOTEINDEXFILE, index_name, kLogKeyLength, DUPLICATES);
    fill_index(NOTEINDEXFILE, [&](const EntrySink& add) {
      for (const IndexEntry& e : entries) add(e.key, e.ref);
    });
    finish_aside(NOTEINDEXFILE, index_name, kLogKeyLength, DUPLICATES);
  } else {
    // The load's own build of it, killed before its rename.
    std::error_code ec;
    std::filesystem::remove(platform::resolve_path(index_name + ".new"), ec);
  }
  int64_t freed = 0;
  for (int32_t r = 1; r < FILELEN(DATFNOTES); ++r) {
    if (live(DATFNOTES, note_free, r) && !taken[static_cast<std::size_t>(r)]) {
      DELETEREC(DATFNOTES, r);
      ++freed;
    }
  }
  return freed;
}

}  // namespace

void repair_data_file(DATAFILE& f) {
  internal::cut_to_whole_records(f);
  remake_free_list(f);
}

RepairReport repair_log_set(const std::function<void(int64_t done, int64_t total)>& progress,
                            bool indexes_deferred) {
  RepairReport report;
  report.indexes_deferred = indexes_deferred;
  repair_data_file(DATF);
  repair_data_file(DATFNOTES);
  const std::vector<bool> qso_free = free_records(DATF);
  const bool qsl_sound = !indexes_deferred && qsl_index_sound(qso_free);

  // The QSL index is made again only when damaged: it is built aside, so that a kill on the way
  // leaves it damaged for the next repair to find, never empty and sound. The others are always
  // made again from the records.
  DerivedIndexes which;
  which.call = which.date_time = which.worked = true;
  which.qsl = report.qsl_rebuilt = !qsl_sound;
  report.qsos = USEDRECS(DATF);
  remake_derived_indexes(which, progress);
  report.notes_freed = repair_notes(report, indexes_deferred);

  FLUSHFILE(DATF);
  FLUSHFILE(DATFNOTES);
  for (INDEXFILE* i : {&CALLINDEXFILE, &NOTEINDEXFILE, &QSLPRINTINDEXFILE, &WORKPREFIXINDEXFILE, &DATETIMEINDEXFILE})
    FLUSHINDEX(*i);
  return report;
}

std::string repair_message(const std::string& log_name, const RepairReport& report) {
  std::string m = "Log " + log_name;
  if (report.indexes_deferred) {
    m += ": an import into the empty log had not built its indexes: call-sign, date-time, worked-prefix and QSL "
         "indexes made from " + std::to_string(report.qsos) + " QSOs";
  } else {
    m += " was not closed cleanly: call-sign, date-time and worked-prefix indexes made again from " +
         std::to_string(report.qsos) + " QSOs; QSL index " +
         (report.qsl_rebuilt ? "damaged, made again from the QSOs" : "sound");
  }
  if (report.notes_rebuilt) m += "; notes index gathered again";
  if (report.notes_journalled > 0)
    m += "; " + std::to_string(report.notes_journalled) + " notes of the import entered in the notes index";
  if (report.notes_freed > 0) m += "; " + std::to_string(report.notes_freed) + " notes of unsaved QSOs freed";
  return m;
}

}  // namespace logdb
