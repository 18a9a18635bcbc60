// tarvin-db import-adif LOG FILE [--dry-run] [--skip-duplicates]: adds the QSOs of an ADIF text
// file written by any program to LOG (made when it does not exist yet). Each QSO is mapped by the
// table of adif_map.cpp, gets its prefix from the call as the entry form finds it, and all its
// keys through the log's shared add; its COMMENT becomes its note.
//
// A duplicate is a QSO with the same call, band, mode, date and time as one already in the log
// (or earlier in the file). It is stored and counted, or with --skip-duplicates passed over.
// --dry-run reads and maps everything and writes nothing; the QSOs of the file that repeat an
// earlier one are counted at the end from the file's QSOs sorted in bounded memory (runs beyond
// it go to an unlinked scratch file in the temporary directory, never beside the log).
//
// The log is flushed as a whole at least once a second, and sooner when three quarters of the
// page cache hold changed pages; a progress line, at most one a second, follows a flush: the QSOs it
// counts as stored are on disk. Between flushes no changed page has to leave the cache (the
// least recently used pages, those not touched since the last flush, go first), so the files on
// disk stay as the last flush left them, apart from records appended past their headers, until
// the next flush writes each index's pages and then its header.
//
// Into a log that holds no QSO the QSOs go in without their call-sign, date-time, worked-prefix
// and QSL keys, which are built from the records at the end (logdb/bulkload.h), and the notes
// without their keys too when the notes index is empty (their pairing with the QSOs journalled
// and synced at each flush). The log's lock file says so until the indexes are on disk, so a QSO a
// progress line counted is in every index after the next writing open even if the import is
// killed. Its duplicates can then only be QSOs earlier in the file, which are counted at the end
// as a dry run counts them. With --skip-duplicates each QSO has to be looked for before it is
// stored, so such an import takes the live path even into an empty log.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "logdb/bulkload.h"
#include "logdb/entrysort.h"
#include "logdb/globvar.h"
#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logdb/pagecache.h"
#include "logdb/setlock.h"
#include "logdb/taccess.h"
#include "lookup/callview.h"
#include "lookup/pfxfind.h"
#include "tools/adif_map.h"
#include "tools/adif_read.h"
#include "tools/cmd_import_adif.h"
#include "tools/session.h"
#include "tools/commands.h"

namespace tools {

namespace {

constexpr std::string_view kUsage = "usage: tarvin-db import-adif LOG FILE [--dry-run] [--skip-duplicates]";
constexpr std::size_t kMaxListedSkips = 200;
// The buffer of the sorter of the repeats within the file: 350,000 QSOs before a run goes to the scratch file.
constexpr std::size_t kDryRunSortBytes = 8u << 20;

struct Skip {
  int record;
  std::string reason;
};

struct Totals {
  int records = 0;
  int stored = 0;
  int duplicates = 0;  // stored or skipped, as the option says
  std::size_t skip_count = 0;
  std::vector<Skip> skipped;  // the first kMaxListedSkips of them, which the summary lists

  void skip(int record, std::string reason) {
    if (++skip_count <= kMaxListedSkips) skipped.push_back({record, std::move(reason)});
  }
};

// A QSO of a dry run as a sorter's entry that names it exactly: call, band and the first letter
// of the mode (CW, SSB, ASK) as the key, the date and time as the number (the mapping has made
// them a real date of the window and a real time).
std::string repeat_key(const logdb::QSOREC& q) {
  std::string key(q.CALL.view());
  key += '\\';
  key += q.BAND.view();
  key += '\\';
  key += q.MODE.view().substr(0, 1);
  return key;
}
int32_t repeat_minute(const logdb::QSOREC& q) {
  const auto n = [&](std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); };
  const std::string_view d = q.QSODATE.view(), t = q.QSOTIME.view();
  return ((n(d, 0) * 12 + n(d, 2) - 1) * 31 + n(d, 4) - 1) * 1440 + n(t, 0) * 60 + n(t, 2);
}

// How many of the QSOs added are the same as one added before.
int64_t repeats(logdb::internal::EntrySorter& sorter) {
  int64_t n = 0;
  logdb::internal::SortEntry e{}, before{};
  for (bool first = true; sorter.next(e); first = false, before = e) n += !first && e == before;
  return n;
}

bool same_qso(const logdb::QSOREC& a, const logdb::QSOREC& b) {
  return a.CALL == b.CALL && a.BAND == b.BAND && a.MODE == b.MODE && a.QSODATE == b.QSODATE &&
         a.QSOTIME == b.QSOTIME;
}

// Whether the log already holds the QSO: the entries of its call-sign key, record by record.
bool in_log(const logdb::QSOREC& q) {
  if (!logdb::is_open(logdb::CALLINDEXFILE) || !logdb::is_open(logdb::DATF)) return false;
  const logdb::TARVINCALLBANDMODE want = logdb::call_sign_key(q);
  logdb::TARVINCALLBANDMODE key = want;
  int32_t r = 0;
  logdb::FINDKEY(logdb::CALLINDEXFILE, r, key);
  while (logdb::OK) {
    logdb::QSOREC there;
    logdb::GETREC(logdb::DATF, r, there);
    if (same_qso(there, q)) return true;
    logdb::NEXTKEY(logdb::CALLINDEXFILE, r, key);
    if (logdb::OK && key != logdb::keyops::cut(logdb::CALLINDEXFILE, want.view())) break;
  }
  return false;
}

// The files a dry run reads, opened without making or repairing anything.
void open_for_dry_run(const std::string& log) {
  logdb::RADIDEZIFILENAME = log;
  open_with_index(logdb::DATF, log + std::string(logdb::kDataExt), logdb::QSOREC::kSize, logdb::CALLINDEXFILE,
                  log + std::string(logdb::kCallIndexExt), logdb::kLogKeyLength);
  open_with_index(logdb::DATFPREFIX, logdb::kPrefixDataName, logdb::PREFIXREC::kSize, logdb::PREFIXINDEXFILE,
                  logdb::kPrefixIndexName, logdb::kPrefixKeyLength);
  open_with_index(logdb::TRANSDATF, logdb::kTransDataName, logdb::PREFIXTRANSREC::kSize,
                  logdb::PREFIXTRANSINDEXFILE, logdb::kTransIndexName, logdb::kPrefixKeyLength);
}

// Every file of the log to the disk, as it stands.
void flush_log() {
  logdb::FLUSHFILE(logdb::DATF);
  logdb::FLUSHFILE(logdb::DATFNOTES);
  for (logdb::INDEXFILE* x : {&logdb::CALLINDEXFILE, &logdb::NOTEINDEXFILE, &logdb::QSLPRINTINDEXFILE,
                              &logdb::WORKPREFIXINDEXFILE, &logdb::DATETIMEINDEXFILE})
    logdb::FLUSHINDEX(*x);
  logdb::sync_bulk_notes();
}

void store(const logdb::QSOREC& q, const std::string& note, bool bulk) {
  const int32_t r = bulk ? logdb::bulk_add_qso(q) : logdb::add_qso(q).record;
  // Sent and not received: the card is awaited, as the label run leaves such a QSO (the closing
  // build of a bulk load derives the same entry).
  if (!bulk && logdb::derived_qsl_entry(q) == logdb::QslEntry::kCardOutstanding) {
    logdb::DerivedIndexes qsl;
    qsl.qsl = true;
    logdb::add_derived_keys(r, q, qsl);
  }
  if (!note.empty()) {
    logdb::NOTESREC n;
    n.NOTES = note;
    if (bulk) {
      logdb::bulk_add_note(n, q, r);
    } else {
      logdb::store_note(n, q);
    }
  }
}

void print_summary(const std::string& file, const std::string& log, const Totals& t, bool dry_run,
                   bool skip_duplicates) {
  std::printf("%s: %d record%s read\n", file.c_str(), t.records, t.records == 1 ? "" : "s");
  std::printf("  %d QSO%s %s %s\n", t.stored, t.stored == 1 ? "" : "s", dry_run ? "would be stored in" : "stored in",
              log.c_str());
  if (t.duplicates > 0)
    std::printf("  %d duplicate%s of QSOs in the log %s\n", t.duplicates, t.duplicates == 1 ? "" : "s",
                skip_duplicates ? "skipped" : "stored all the same (--skip-duplicates passes them over)");
  std::printf("  %zu skipped\n", t.skip_count);
  for (const Skip& s : t.skipped) std::printf("    record %d: %s\n", s.record, s.reason.c_str());
  if (t.skip_count > t.skipped.size()) std::printf("    ... and %zu more\n", t.skip_count - t.skipped.size());
}

}  // namespace

int cmd_import_adif(const Args& args) {
  std::string log, file;
  bool dry_run = false, skip_duplicates = false;
  for (const std::string& a : args) {
    if (a == "--dry-run") {
      dry_run = true;
    } else if (a == "--skip-duplicates") {
      skip_duplicates = true;
    } else if (!a.empty() && a[0] != '-' && log.empty()) {
      log = a;
    } else if (!a.empty() && a[0] != '-' && file.empty()) {
      file = a;
    } else {
      complain(kUsage);
      return kExitUsage;
    }
  }
  if (log.empty() || file.empty()) {
    complain(kUsage);
    return kExitUsage;
  }
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) {
    complain("cannot read " + file + ": " + std::strerror(errno));
    return kExitProblems;
  }
  std::error_code ec;
  const auto file_size = std::filesystem::file_size(file, ec);

  // A dry run changes no page: the programs' cache serves its look-ups, and so it does an import
  // into an empty log (below); an import into a log that holds QSOs gets the large one.
  logdb::INITTACCESS(logdb::PAGESTACKSIZE);
  logdb::SetLock read_lock;  // a dry run reads under the reader's lock; a real one writes under OPENDATABASE's
  if (dry_run) {
    const logdb::LockResult taken = logdb::lock_for_reading(read_lock, log, "The log " + log);
    if (taken.outcome != logdb::LockOutcome::kTaken) {
      complain(taken.message);
      std::fclose(in);
      return kExitProblems;
    }
    open_for_dry_run(log);
  } else {
    logdb::reset_globvar();
    logdb::RADIDEZIFILENAME = log;
    logdb::OPENDATABASE();
    if (!logdb::open_refusal().empty() || !logdb::is_open(logdb::DATF) || !logdb::is_open(logdb::DATFNOTES)) {
      complain(logdb::open_refusal().empty() ? "cannot open or make the log " + log : logdb::open_refusal());
      logdb::CLEANUPDATABASE();
      std::fclose(in);
      return kExitProblems;
    }
  }
  // Into an empty log the QSOs go in alone and the indexes are built at the end.
  const bool bulk = !dry_run && !skip_duplicates && logdb::begin_bulk_load();
  const int cache_pages = dry_run ? logdb::PAGESTACKSIZE : bulk ? kBulkCachePages : kImportCachePages;
  if (!dry_run) logdb::internal::resize_cache(cache_pages);
  const int flush_at_changed_pages = cache_pages * 3 / 4;
  if (!logdb::is_open(logdb::PREFIXINDEXFILE))
    complain("no prefix database (" + std::string(logdb::kPrefixDataName) + ") here: every QSO gets the prefix " +
             std::string(lookup::kUnknownPrefix));

  AdifReader reader(in);
  Totals t;
  // The QSOs of a dry run that the log does not hold, or all of an import into an empty log,
  // for the duplicates within the file.
  std::optional<logdb::internal::EntrySorter> not_in_log;
  not_in_log.emplace((std::filesystem::temp_directory_path() / "tarvin-dry-run").string(), kDryRunSortBytes);
  ProgressClock flush_clock, line_clock;
  AdifRecord rec;
  bool reading = true;
  int status = kExitOk;
  while (reading) {
    switch (reader.next(rec)) {
      case AdifReader::Next::kEnd:
        reading = false;
        continue;
      case AdifReader::Next::kTruncated:
        ++t.records;
        t.skip(rec.number, reader.error().substr(reader.error().find(':') + 2));
        status = kExitProblems;
        reading = false;
        continue;
      case AdifReader::Next::kUnended:
        ++t.records;
        t.skip(rec.number, "the file ends before its <EOR>");
        reading = false;
        continue;
      case AdifReader::Next::kRecord:
        break;
    }
    ++t.records;
    Imported m = qso_from_adif(rec);
    if (!m.reason.empty()) {
      t.skip(rec.number, m.reason);
      continue;
    }
    lookup::STR5 candidate;
    lookup::GETPREFIX(m.qso.CALL.view(), candidate);
    m.qso.PREFIX = lookup::resolve_prefix(candidate.view()).prefix;

    const bool held = !bulk && in_log(m.qso);
    if (held) {
      ++t.duplicates;
      if (skip_duplicates) continue;
    }
    ++t.stored;
    // A repeat of a QSO earlier in the file is counted at the end (a dry run takes it off then).
    if ((dry_run || bulk) && !held) not_in_log->add(repeat_key(m.qso), repeat_minute(m.qso));
    if (!dry_run) {
      store(m.qso, m.note, bulk);
      if (logdb::changed_pages() >= flush_at_changed_pages || flush_clock.due()) {
        flush_log();
        if (!line_clock.due()) continue;
        std::fprintf(stderr, "import-adif: %d records read (%.0f%% of %s), %d QSOs stored\n", t.records,
                     file_size > 0 ? 100.0 * static_cast<double>(reader.bytes_read()) / static_cast<double>(file_size) : 100.0,
                     file.c_str(), t.stored);
        std::fflush(stderr);
      }
    }
  }
  std::fclose(in);
  if (dry_run || bulk) {
    const int64_t again = repeats(*not_in_log);
    t.duplicates += static_cast<int>(again);
    if (skip_duplicates) t.stored -= static_cast<int>(again);
    not_in_log.reset();  // its memory goes before the sort buffers of the build come
  }
  if (bulk) {
    ProgressClock build_clock;
    logdb::finish_bulk_load([&](int64_t done, int64_t total) {
      if (done < total && !build_clock.due()) return;
      std::fprintf(stderr, "import-adif: building the indexes: %lld of %lld QSOs\n", static_cast<long long>(done),
                   static_cast<long long>(total));
      std::fflush(stderr);
    });
  }
  if (!dry_run) logdb::CLEANUPDATABASE();
  if (t.records == 0) std::printf("%s: no ADIF records in the file\n", file.c_str());
  print_summary(file, log, t, dry_run, skip_duplicates);
  return status;
}

}  // namespace tools
