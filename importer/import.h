#pragma once
// The import loop: every line of a contest log becomes a QSO of the open log with all its keys.
// Works on the global handles of logdb (the log and the reference files opened by OPENDATABASE)
// and flushes nothing but what a closing build of the indexes writes; the program closes the
// files at the end.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "logdb/globvar.h"

namespace importer {

// A contest log opened for reading, line by line (a CR before the line end is dropped).
class LogFile {
 public:
  LogFile() = default;
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens `name`, found without regard to case; false with the reason in error() when it is
  // missing, not a plain file or not readable.
  bool open(const std::string& name);
  // The next line; false at the end of the file or on a read error (then error() says so).
  bool read_line(std::string& line);
  const std::string& name() const { return name_; }
  const std::string& error() const { return error_; }

 private:
  std::FILE* file_ = nullptr;
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::string name_;
  std::string error_;
};

struct ImportOptions {
  bool qsl = false;              // every QSO gets QSLSENT "Y" and a card-to-print key, else "N"
  bool skip_duplicates = false;  // a QSO the log held already is left out
  // Called with the QSO number (lines handled so far, this one included) before each line.
  std::function<void(int32_t)> progress;
  // Asked after each line: true ends the import there.
  std::function<bool()> stop;
  // An import into an empty log builds the indexes at the end: how many QSOs are done, now and then.
  std::function<void(int64_t done, int64_t total)> building;
};

struct SkippedLine {
  int32_t line = 0;
  std::string reason;
};

struct ImportSummary {
  bool cabrillo = false;
  int32_t processed = 0;   // QSONUMBER at the end
  int32_t stored = 0;
  int32_t duplicates = 0;  // QSOs the log held already (same call, date, time, band and mode)
  std::vector<SkippedLine> skipped;
  int32_t ended_at_line = 0;  // a result-file line without a blank ended the import (0: none)
  bool stopped = false;       // `stop` ended it
  std::string read_error;     // the file could not be read to its end
};

// The prefix a QSO is stored under, by its candidate prefix: resolved once through the prefix
// database and kept for the rest of the import (the reference files do not change meanwhile).
// A contest log holds a few hundred candidates at most; past kLimit the memory starts afresh.
// Besides the lookups it saves, the five cached index pages then serve the log's indexes.
class PrefixMemo {
 public:
  static constexpr std::size_t kLimit = 65536;
  logdb::FXCODESTR prefix_of(std::string_view candidate);

 private:
  std::unordered_map<std::string, logdb::FXCODESTR> known_;
};

// The QSO stored for a parsed line: the prefix from the call (the candidate prefix without the
// whole-call translation, then the longest prefix of the database), QSLSENT "Y" or "N",
// QSLRCVD "N".
logdb::QSOREC qso_to_store(const logdb::QSOREC& parsed, bool qsl, PrefixMemo& memo);

// Imports every line of `file` into the open log. Into a log that holds no QSO the records go
// in first and the call-sign, date-time, worked-prefix and QSL indexes are built from them at
// the end (logdb/bulkload.h); a log that holds QSOs gets each QSO's keys as it is stored.
ImportSummary import_log(LogFile& file, const ImportOptions& options);

// Writes the log's data file and the indexes the import changes to the disk (FLUSHFILE,
// FLUSHINDEX), then closes every file (CLEANUPDATABASE).
void close_log_flushed();

// The summary for the operator, one text a line.
std::vector<std::string> summary_lines(const ImportSummary& s, std::string_view file_name,
                                       std::string_view log_name, bool skip_duplicates);

}  // namespace importer
