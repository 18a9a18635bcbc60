/*
 * Reads a contest file line by line, parses it as Cabrillo or as a result file, and stores its
 * QSOs in the log opened beforehand through the global handles of logdb. The first line settles
 * the format for the whole file. A parsed QSO gets its prefix through a memo, is compared with the
 * QSOs the log held before, if there were any, and goes in with its keys or, in a bulk load, ahead
 * of them. The counts collected on the way become the operator's text; a separate step flushes and
 * closes the log.
 */
#include "importer/import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "importer/resline.h"
#include "logdb/bulkload.h"
#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logdb/taccess.h"
#include "lookup/callview.h"
#include "lookup/pfxfind.h"
#include "platform/files.h"

namespace importer {

LogFile::~LogFile() {
  // Closing the stream also closes the descriptor that fdopen took over. The buffer was allocated
  // by getline, so it goes back through free and not delete.
  if (file_ != nullptr) std::fclose(file_);
  std::free(buffer_);
}

bool LogFile::open(const std::string& name) {
  name_ = platform::resolve_path(name);
  const int fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error_ = std::strerror(errno);
    return false;
  }
  struct stat sb {};
  // A directory can be opened read-only without an error, so the type is checked here, on the open
  // descriptor, before a line is read.
  if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
    error_ = S_ISDIR(sb.st_mode) ? "it is a directory" : "it is not a plain file";
    ::close(fd);
    return false;
  }
  file_ = ::fdopen(fd, "r");
  if (file_ == nullptr) {
    error_ = std::strerror(errno);
    ::close(fd);
    return false;
  }
  return true;
}

bool LogFile::read_line(std::string& line) {
  if (file_ == nullptr) return false;
  // getline returns a negative number both at the end of the file and on a failure; ferror tells
  // them apart. errno is cleared first so that an old value is not taken for the cause.
  errno = 0;
  const ssize_t n = ::getline(&buffer_, &capacity_, file_);
  if (n < 0) {
    if (std::ferror(file_)) error_ = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  std::size_t len = static_cast<std::size_t>(n);
  // The LF must go before the CR: "AB" with CR and LF has length 4, then 3, then 2. A last line
  // without an LF is still returned.
  if (len > 0 && buffer_[len - 1] == '\n') --len;
  if (len > 0 && buffer_[len - 1] == '\r') --len;
  line.assign(buffer_, len);
  return true;
}

namespace {

// Records stored by this import, so that a QSO is only counted as a duplicate of one the log
// held before.
struct NewRecords {
  int32_t first_appended = 0;      // records from here on were appended by this import
  std::vector<int32_t> reused;     // records taken from the free list
  bool contains(int32_t r) const {
    return r >= first_appended || std::find(reused.begin(), reused.end(), r) != reused.end();
  }
};

bool same_qso(const logdb::QSOREC& a, const logdb::QSOREC& b) {
  return a.CALL == b.CALL && a.QSODATE == b.QSODATE && a.QSOTIME == b.QSOTIME && a.BAND == b.BAND &&
         a.MODE == b.MODE;
}

// Whether the log held this QSO before the import: the call-sign key's entries, then the record.
bool held_before(const logdb::QSOREC& q, const NewRecords& fresh) {
  // The wanted key is cut as the index's keys are, or a long one would not equal the stored key
  // and the loop would end at once.
  const logdb::TAKEYSTR wanted = logdb::keyops::cut(logdb::CALLINDEXFILE, logdb::call_sign_key(q).view());
  logdb::TAKEYSTR key = wanted;
  int32_t r = 0;
  logdb::SEARCHKEY(logdb::CALLINDEXFILE, r, key);
  while (logdb::OK && key == wanted) {
    if (!fresh.contains(r)) {
      logdb::QSOREC old;
      logdb::GETREC(logdb::DATF, r, old);
      // Equal keys alone do not settle it: the record's five fields decide, and the walk goes on
      // through further entries with the same key.
      if (same_qso(old, q)) return true;
    }
    logdb::NEXTKEY(logdb::CALLINDEXFILE, r, key);
  }
  return false;
}

}  // namespace

logdb::FXCODESTR PrefixMemo::prefix_of(std::string_view candidate) {
  const std::string key(candidate);
  if (const auto it = known_.find(key); it != known_.end()) return it->second;
  // Tested only on a miss and before the insertion, so the map does not grow beyond kLimit
  // entries.
  if (known_.size() >= kLimit) known_.clear();
  const logdb::FXCODESTR prefix = lookup::resolve_prefix(candidate).prefix;
  known_.emplace(key, prefix);
  return prefix;
}

logdb::QSOREC qso_to_store(const logdb::QSOREC& parsed, bool qsl, PrefixMemo& memo) {
  logdb::QSOREC q = parsed;
  q.QSOSTATUS = 0;
  q.QSOCODE.clear();
  q.PREFIX = memo.prefix_of(lookup::candidate_prefix(q.CALL.view()).view());
  q.QSLSENT = qsl ? "Y" : "N";
  q.QSLRCVD = "N";
  return q;
}

ImportSummary import_log(LogFile& file, const ImportOptions& options) {
  ImportSummary s;
  NewRecords fresh;
  PrefixMemo memo;
  // The length includes record 0, the header, so it is also the number of the next appended
  // record: with records 1 and 2 in the file it is 3.
  fresh.first_appended = logdb::FILELEN(logdb::DATF);
  const bool log_had_qsos = logdb::USEDRECS(logdb::DATF) > 0;
  // Into an empty log the QSOs go in without their keys, which are built at the end.
  const bool bulk = logdb::begin_bulk_load();

  std::string line;
  int32_t line_number = 0;
  bool more = file.read_line(line);
  if (more) s.cabrillo = is_cabrillo(line);
  while (more) {
    ++line_number;
    const ParsedLine parsed = s.cabrillo ? parse_cabrillo_line(line) : parse_result_line(line);
    if (parsed.kind == LineKind::kEnd) {
      // The end of a Cabrillo log is not reported, that of a result file is. The break comes
      // before the count, so the ending line is not in processed.
      if (!s.cabrillo) s.ended_at_line = line_number;
      break;
    }
    if (parsed.kind != LineKind::kIgnore) {
      ++s.processed;
      if (options.progress) options.progress(s.processed);
    }
    if (parsed.kind == LineKind::kSkip) {
      s.skipped.push_back({line_number, parsed.reason});
    } else if (parsed.kind == LineKind::kQso) {
      const logdb::QSOREC q = qso_to_store(parsed.qso, options.qsl, memo);
      // Without earlier QSOs there is nothing to find, so the index search is spared.
      const bool duplicate = log_had_qsos && held_before(q, fresh);
      s.duplicates += duplicate;
      if (bulk) {
        logdb::bulk_add_qso(q);
        ++s.stored;
      } else if (!duplicate || !options.skip_duplicates) {
        // The length must be read before add_qso, which may extend the file. At length 3 with
        // record 2 free, the first QSO gets 2, below 3, and is noted as reused; the next gets 3,
        // which first_appended covers.
        const int32_t before = logdb::FILELEN(logdb::DATF);
        const logdb::AddQsoResult added = logdb::add_qso(q);
        if (added.record < before) fresh.reused.push_back(added.record);
        ++s.stored;
      }
    }
    if (options.stop && options.stop()) {
      s.stopped = true;
      break;
    }
    more = file.read_line(line);
  }
  s.read_error = file.error();
  // A stop and a read error also lead here, so the records added without keys still get their
  // indexes.
  if (bulk) logdb::finish_bulk_load(options.building);
  return s;
}

void close_log_flushed() {
  if (logdb::is_open(logdb::DATF)) logdb::FLUSHFILE(logdb::DATF);
  // Handles that are not open are passed over. The flushes have to precede CLEANUPDATABASE, which
  // closes the files.
  for (logdb::INDEXFILE* i : {&logdb::CALLINDEXFILE, &logdb::QSLPRINTINDEXFILE,
                              &logdb::WORKPREFIXINDEXFILE, &logdb::DATETIMEINDEXFILE})
    if (logdb::is_open(*i)) logdb::FLUSHINDEX(*i);
  logdb::CLEANUPDATABASE();
}

std::vector<std::string> summary_lines(const ImportSummary& s, std::string_view file_name,
                                       std::string_view log_name, bool skip_duplicates) {
  // Only 1 takes the singular: 0 gives "0 QSOs".
  const auto count = [](int32_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
  };
  std::vector<std::string> out;
  out.push_back(count(s.stored, "QSO", "QSOs") + " from " + std::string(file_name) + " stored in the log " +
                std::string(log_name) + (s.cabrillo ? " (Cabrillo log)" : ""));
  if (s.duplicates > 0) {
    out.push_back(count(s.duplicates, "QSO was", "QSOs were") + " in the log already (same call, date, time, band and mode): " +
                  (skip_duplicates ? "left out" : "stored again"));
  }
  if (!s.skipped.empty()) {
    out.push_back(count(static_cast<int32_t>(s.skipped.size()), "line", "lines") + " skipped:");
    for (const SkippedLine& k : s.skipped) out.push_back("  line " + std::to_string(k.line) + ": " + k.reason);
  }
  if (s.ended_at_line > 0) {
    out.push_back("line " + std::to_string(s.ended_at_line) +
                  " is empty or holds no blank: the import ended there");
  }
  if (s.stopped) out.push_back("stopped by a key after QSO number " + std::to_string(s.processed));
  if (!s.read_error.empty()) out.push_back("reading " + std::string(file_name) + " failed: " + s.read_error);
  return out;
}

}  // namespace importer
