// tarvin-db export-adif LOG [-o FILE] [--since YYYYMMDD]: the live QSOs of LOG as ADIF 3.1 text
// (.adi), in date-time order read in the two-digit-year window, to FILE or standard output.
// The fields and what they lose are the table of adif_map.cpp. A file is written beside its
// final name and renamed into place when it is whole, so a failed export leaves no half file.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <tuple>

#include "logdb/globvar.h"
#include "logdb/logops.h"
#include "logdb/setlock.h"
#include "logdb/taccess.h"
#include "toolkit/yearwin.h"
#include "tools/adif_map.h"
#include "tools/session.h"
#include "tools/commands.h"
#include "tools/dxcc.h"

namespace tools {

namespace {

constexpr std::string_view kUsage = "usage: tarvin-db export-adif LOG [-o FILE] [--since YYYYMMDD]";
constexpr std::string_view kAdifVersion = "3.1.4";
constexpr std::string_view kProgramId = "Tarvin";
constexpr std::string_view kProgramVersion = "1.0";
constexpr int kExportCachePages = 256;
constexpr std::size_t kMaxListedSkips = 100;

std::string utc_timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d %H%M%S", &tm);
  return text;
}

// COUNTRY and DXCC of a stored prefix, looked up once per prefix.
class PrefixFacts {
 public:
  explicit PrefixFacts(std::optional<DxccTable> dxcc) : dxcc_(std::move(dxcc)) {}
  const std::pair<std::string, int>& of(std::string_view prefix) {
    auto [it, fresh] = cache_.try_emplace(std::string(prefix));
    if (fresh && prefix != "UNK" && !prefix.empty()) {
      if (logdb::is_open(logdb::PREFIXINDEXFILE)) {
        logdb::FXCODESTR key = prefix;
        int32_t r = 0;
        logdb::FINDKEY(logdb::PREFIXINDEXFILE, r, key);
        if (logdb::OK) {
          logdb::PREFIXREC p;
          logdb::GETREC(logdb::DATFPREFIX, r, p);
          it->second.first = p.COUNTRY.str();
        }
      }
      if (dxcc_) it->second.second = dxcc_->entity(prefix);
    }
    return it->second;
  }

 private:
  std::optional<DxccTable> dxcc_;
  std::map<std::string, std::pair<std::string, int>> cache_;
};

void open_for_reading(const std::string& log) {
  logdb::RADIDEZIFILENAME = log;
  using logdb::kLogKeyLength;
  open_with_index(logdb::DATF, log + std::string(logdb::kDataExt), logdb::QSOREC::kSize, logdb::DATETIMEINDEXFILE,
                  log + std::string(logdb::kDateTimeIndexExt), kLogKeyLength);
  open_with_index(logdb::DATFNOTES, log + std::string(logdb::kNotesExt), logdb::NOTESREC::kSize,
                  logdb::NOTEINDEXFILE, log + std::string(logdb::kNotesIndexExt), kLogKeyLength);
  open_with_index(logdb::DATFPREFIX, logdb::kPrefixDataName, logdb::PREFIXREC::kSize, logdb::PREFIXINDEXFILE,
                  logdb::kPrefixIndexName, logdb::kPrefixKeyLength);
}

// The note the logger shows for a QSO: the first under its notes key (lowest record number).
std::string note_of(const logdb::QSOREC& q) {
  logdb::CODESTR key = logdb::notes_key(q);
  int32_t r = 0;
  logdb::FINDKEY(logdb::NOTEINDEXFILE, r, key);
  if (!logdb::OK) return "";
  logdb::NOTESREC n;
  logdb::GETREC(logdb::DATFNOTES, r, n);
  return n.NOTES.str();
}

bool is_date(std::string_view s) {
  if (s.size() != 8) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

int cmd_export_adif(const Args& args) {
  std::string log, out_name, since;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) {
      out_name = args[++i];
    } else if (args[i] == "--since" && i + 1 < args.size()) {
      since = args[++i];
    } else if (log.empty() && !args[i].empty() && args[i][0] != '-') {
      log = args[i];
    } else {
      complain(kUsage);
      return kExitUsage;
    }
  }
  if (log.empty()) {
    complain(kUsage);
    return kExitUsage;
  }
  std::string since_stored = "500101";
  if (!since.empty()) {
    const auto d = toolkit::window_date(since);
    if (!is_date(since) || !d) {
      complain("--since needs a date YYYYMMDD from 19500101 to 20491231, not " + since);
      return kExitUsage;
    }
    since_stored = *d;
  }

  // Read under the set's reader lock, so that no writer changes the log while it is walked.
  logdb::SetLock lock;
  if (const logdb::LockResult taken = logdb::lock_for_reading(lock, log, "The log " + log);
      taken.outcome != logdb::LockOutcome::kTaken) {
    complain(taken.message);
    return kExitProblems;
  }
  if (lock.left_open) {
    complain("the log " + log + " was not closed by its last writer; the next writing open repairs it "
             "(tarvin, or tarvin-db import-adif of an empty file)");
    return kExitProblems;
  }
  logdb::INITTACCESS(kExportCachePages);
  open_for_reading(log);
  if (!logdb::is_open(logdb::DATF) || !logdb::is_open(logdb::DATETIMEINDEXFILE)) {
    complain(logdb::is_open(logdb::DATF)
                 ? log + std::string(logdb::kDateTimeIndexExt) + " is missing (tarvin-db rebuild makes it)"
                 : log + std::string(logdb::kDataExt) + ": missing");
    return kExitProblems;
  }
  const bool notes = logdb::is_open(logdb::NOTEINDEXFILE);
  if (!notes) complain("the notes file or its index is missing: notes left out");
  const std::string cty = cty_csv_path();
  std::optional<DxccTable> dxcc = load_cty_csv(cty);
  if (!dxcc) complain("no country file " + (cty.empty() ? std::string("given") : cty) + ": DXCC numbers left out");
  PrefixFacts facts(std::move(dxcc));

  // Beside the final name, renamed into place when whole.
  const std::string tmp_name = out_name.empty() ? "" : out_name + ".part";
  std::FILE* out = out_name.empty() ? stdout : std::fopen(tmp_name.c_str(), "wb");
  if (out == nullptr) {
    complain("cannot write " + tmp_name + ": " + std::strerror(errno));
    return kExitProblems;
  }
  // The opening text may hold no '<': it would read as the start of a header field.
  std::string shown_name = ascii_text(log);
  std::replace(shown_name.begin(), shown_name.end(), '<', '?');
  std::string head = "ADIF export of the log " + shown_name + " by tarvin-db\n";
  for (const auto& [name, value] : {std::pair<std::string_view, std::string>{"ADIF_VER", std::string(kAdifVersion)},
                                    {"PROGRAMID", std::string(kProgramId)},
                                    {"PROGRAMVERSION", std::string(kProgramVersion)},
                                    {"CREATED_TIMESTAMP", utc_timestamp()}})
    head += adif_field(name, value) + "\n";
  head += "<EOH>\n";
  std::fputs(head.c_str(), out);

  // The two centuries of the window, each one walk of the date-time index.
  const int32_t live = logdb::USEDRECS(logdb::DATF);
  int32_t written = 0, walked = 0;
  // What is left out: counted, and the first kMaxListedSkips kept for the list.
  std::size_t left_out = 0;
  std::vector<std::string> skipped;
  const auto leave_out = [&](std::string what) {
    if (++left_out <= kMaxListedSkips) skipped.push_back(std::move(what));
  };
  ProgressClock progress;
  std::string line;
  for (const toolkit::LiteralRange& range : toolkit::chronological_ranges(since_stored, "491231")) {
    logdb::TAKEYSTR key(range.first);
    int32_t r = 0;
    logdb::SEARCHKEY(logdb::DATETIMEINDEXFILE, r, key);
    while (logdb::OK && key.view().substr(0, 6) <= std::string_view(range.last)) {
      ++walked;
      logdb::QSOREC q;
      logdb::GETREC(logdb::DATF, r, q);
      if (const std::string why = export_problem(q); !why.empty()) {
        leave_out("record " + std::to_string(r) + " (" + q.CALL.str() + "): " + why);
      } else {
        ExportExtras extras;
        if (notes) {
          extras.note = note_of(q);
        }
        std::tie(extras.country, extras.dxcc) = facts.of(q.PREFIX.view());
        line.clear();
        for (const auto& [name, value] : qso_to_adif(q, extras)) line += adif_field(name, value) + " ";
        line += "<EOR>\n";
        std::fputs(line.c_str(), out);
        ++written;
      }
      if (progress.due()) std::fprintf(stderr, "export-adif: %d of %d QSOs written\n", written, live);
      logdb::NEXTKEY(logdb::DATETIMEINDEXFILE, r, key);
    }
  }
  // Keys that no century holds: a year that is not two digits.
  if (since.empty() && walked < live) {
    logdb::TAKEYSTR key;
    int32_t r = 0;
    logdb::CLEARKEY(logdb::DATETIMEINDEXFILE);
    logdb::NEXTKEY(logdb::DATETIMEINDEXFILE, r, key);
    for (; logdb::OK; logdb::NEXTKEY(logdb::DATETIMEINDEXFILE, r, key)) {
      if (toolkit::window_year(key.view().substr(0, 2))) continue;
      ++walked;
      leave_out("record " + std::to_string(r) + ": date " + key.str().substr(0, 6) + " is not a date");
    }
    if (walked < live)
      leave_out(std::to_string(live - walked) + " QSOs are not in " + log +
                        std::string(logdb::kDateTimeIndexExt) + " (tarvin-db rebuild repairs it)");
  }

  bool failed = std::ferror(out) != 0;
  if (out != stdout) {
    failed = std::fflush(out) != 0 || ::fsync(::fileno(out)) != 0 || failed;
    failed = std::fclose(out) != 0 || failed;
    std::error_code ec;
    if (!failed) std::filesystem::rename(tmp_name, out_name, ec);
    if (failed || ec) {
      std::filesystem::remove(tmp_name, ec);
      complain("cannot write " + out_name);
      return kExitProblems;
    }
  } else if (std::fflush(stdout) != 0) {
    return kExitProblems;
  }
  std::fprintf(stderr, "export-adif: %d QSOs of %s written%s%s\n", written, log.c_str(),
               out_name.empty() ? "" : " to ", out_name.c_str());
  for (const std::string& s : skipped) std::fprintf(stderr, "  left out: %s\n", s.c_str());
  if (left_out > skipped.size()) std::fprintf(stderr, "  ... and %zu more left out\n", left_out - skipped.size());
  return left_out == 0 ? kExitOk : kExitProblems;
}

}  // namespace tools
