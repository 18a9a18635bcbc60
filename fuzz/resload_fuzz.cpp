// Importing a contest log (a result file or a Cabrillo log) with resload.
//
// The input is the contest log. Its lines are parsed one by one as the import reads them, and
// the whole file is then imported into a new log beside a small prefix database. Besides the
// sanitizers' rules: every QSO a line gives has a call of 1 to 12 characters, a YYMMDD date, an
// HHMM time, one of the nine bands, CW, SSB or ASK and the report sent that goes with the mode;
// the import stores exactly the QSOs the lines give (up to the line that ends the log), never
// takes the fatal path, and leaves a log that passes the check.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support.h"
#include "importer/import.h"
#include "importer/resline.h"
#include "logdb/filecheck.h"
#include "logdb/openlog.h"

namespace {

using importer::LineKind;

constexpr char kContestFile[] = "CONTEST.RES";
constexpr char kLogName[] = "CONTEST";

[[noreturn]] void fault(const std::string& what, const std::vector<logdb::Problem>& problems = {}) {
  std::fprintf(stderr, "resload fuzzer: %s\n", what.c_str());
  for (const logdb::Problem& p : problems) std::fprintf(stderr, "  %s\n", describe(p).c_str());
  std::abort();
}

bool digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool one_of(std::string_view v, std::initializer_list<std::string_view> accepted) {
  for (std::string_view a : accepted)
    if (v == a) return true;
  return false;
}

void check_qso(const logdb::QSOREC& q, int line) {
  const std::string where = "line " + std::to_string(line) + ": ";
  if (q.CALL.empty() || q.CALL.size() > 12) fault(where + "a QSO without a call of 1 to 12 characters");
  if (q.QSODATE.size() != 6 || !digits(q.QSODATE.view())) fault(where + "date " + q.QSODATE.str());
  const std::string_view t = q.QSOTIME.view();
  if (t.size() != 4 || !digits(t) || t.substr(0, 2) > "23" || t.substr(2) > "59")
    fault(where + "time " + q.QSOTIME.str());
  if (!one_of(q.BAND.view(), {"1.8", "3.5", "7", "10", "14", "18", "21", "24", "28"}))
    fault(where + "band " + q.BAND.str());
  if (!one_of(q.MODE.view(), {"CW", "SSB", "ASK"})) fault(where + "mode " + q.MODE.str());
  if (q.RSTSENT != importer::report_sent(q.MODE.view())) fault(where + "report sent " + q.RSTSENT.str());
}

// The lines as the import reads them: the number of QSOs they give before the log ends.
int32_t parse_lines() {
  importer::LogFile file;
  if (!file.open(kContestFile)) fault("cannot open the contest log: " + file.error());
  std::string line;
  int32_t qsos = 0;
  bool cabrillo = false;
  for (int n = 1; file.read_line(line); ++n) {
    if (n == 1) cabrillo = importer::is_cabrillo(line);
    const importer::ParsedLine p =
        cabrillo ? importer::parse_cabrillo_line(line) : importer::parse_result_line(line);
    if (p.kind == LineKind::kEnd) break;
    if (p.kind == LineKind::kQso) {
      check_qso(p.qso, n);
      ++qsos;
    }
  }
  return qsos;
}

void make_prefix_database() {
  std::vector<logdb::PREFIXREC> prefixes;
  for (const char* code : {"K", "W", "DL", "JA", "G", "VK", "UA", "UA9"}) {
    logdb::PREFIXREC p;
    p.PREFIXCODE = code;
    p.ACTUALPREFIX = code;
    p.COUNTRY = "Somewhere";
    p.LATITUDE = "10.0";
    p.LONGITUDE = "20.0";
    prefixes.push_back(p);
  }
  logdb::PREFIXTRANSREC t;
  t.INPREFIX = "RW0A";
  t.OUTPREFIX = "UA9";
  fuzz::make_reference_files(prefixes, {t});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::clear_scratch_dir();
  fuzz::write_file(kContestFile, std::vector<uint8_t>(data, data + size));
  const int32_t qsos = parse_lines();

  fuzz::start_layer();
  make_prefix_database();
  importer::ImportSummary summary;
  try {
    logdb::RADIDEZIFILENAME = kLogName;
    logdb::OPENDATABASE();
    importer::LogFile file;
    if (!file.open(kContestFile)) fault("cannot open the contest log: " + file.error());
    importer::ImportOptions options;
    options.qsl = size % 2 == 1;  // both ways, without spending a byte of the input on it
    summary = importer::import_log(file, options);
    importer::close_log_flushed();
  } catch (const fuzz::FatalReached& e) {
    fault("the import into a new log took the fatal path, code " + std::to_string(e.code));
  }
  fuzz::close_log_set_files();
  if (summary.stored != qsos)
    fault("the import stored " + std::to_string(summary.stored) + " QSOs of the " + std::to_string(qsos) +
          " the lines give");
  const std::vector<logdb::Problem> problems = logdb::check_log_set(kLogName);
  if (!problems.empty()) fault("the log fails the check after the import", problems);
  return 0;
}
