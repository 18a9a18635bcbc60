// tarvin-db lookup [--date YYMMDD] CALL...
//
// Resolves calls as the entry form does, from the prefix database and translation table of the
// current directory, and prints one tab-separated line per call: the call, the candidate
// prefix, the prefix a QSO would store (or "UNK"), the country, bearing and distance from the
// station record (empty when a position is unknown), sunrise and sunset in UTC on the date
// (today by default; "None" when the sun does not rise or set). Without calls on the command
// line they are read one per line from standard input.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "logdb/globvar.h"
#include "logdb/setlock.h"
#include "logdb/taccess.h"
#include "lookup/callview.h"
#include "platform/system.h"
#include "toolkit/misctool.h"
#include "tools/commands.h"

namespace tools {

namespace {

bool valid_date(const std::string& d) {
  if (d.size() != 6) return false;
  for (char c : d) {
    if (c < '0' || c > '9') return false;
  }
  const int month = std::stoi(d.substr(2, 2));
  const int day = std::stoi(d.substr(4, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::string today() {
  const platform::LocalTime t = platform::local_now();
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%02d", t.year % 100, t.month, t.day);
  return text;
}

// The call as the entry form keeps it: blanks around it dropped, upper case, 12 characters.
std::string form_call(std::string call) {
  const std::size_t first = call.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  call = call.substr(first, call.find_last_not_of(" \t\r") - first + 1);
  return toolkit::UPCASESTR(toolkit::Str<12>(call).view());
}

void close_reference_files() {
  if (logdb::is_open(logdb::PREFIXTRANSINDEXFILE)) logdb::CLOSEINDEX(logdb::PREFIXTRANSINDEXFILE);
  if (logdb::is_open(logdb::TRANSDATF)) logdb::CLOSEFILE(logdb::TRANSDATF);
  if (logdb::is_open(logdb::PREFIXINDEXFILE)) logdb::CLOSEINDEX(logdb::PREFIXINDEXFILE);
  if (logdb::is_open(logdb::DATFPREFIX)) logdb::CLOSEFILE(logdb::DATFPREFIX);
}

}  // namespace

int lookup_command(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                   std::ostream& err) {
  const char* usage = "usage: tarvin-db lookup [--date YYMMDD] CALL...\n";
  std::string date = today();
  std::vector<std::string> calls;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--date") {
      if (i + 1 >= args.size() || !valid_date(args[i + 1])) {
        err << "--date needs a date YYMMDD\n" << usage;
        return 2;
      }
      date = args[++i];
    } else if (args[i].rfind("--", 0) == 0) {
      err << "unexpected argument " << args[i] << "\n" << usage;
      return 2;
    } else {
      calls.push_back(args[i]);
    }
  }

  // A replacement that a killed import left half done is finished first. An editor at work on
  // the files is said, and the lookup goes on: it follows the editor's changes as they are
  // written.
  logdb::settle_set(logdb::kReferenceSetName);
  logdb::SetLock lock;
  if (const logdb::LockResult taken = logdb::lock_for_reading(lock, logdb::kReferenceSetName, "The prefix database");
      taken.outcome != logdb::LockOutcome::kTaken) {
    err << taken.message << "\n";
  }
  // The reference files as the logger opens them; the prefix database must be there.
  logdb::OPENFILE(logdb::DATFPREFIX, logdb::kPrefixDataName, logdb::PREFIXREC::kSize);
  if (logdb::OK) {
    logdb::OPENINDEX(logdb::PREFIXINDEXFILE, logdb::kPrefixIndexName, logdb::kPrefixKeyLength,
                     logdb::DUPLICATES);
  }
  if (!logdb::OK) {
    close_reference_files();
    err << "no prefix database (" << logdb::kPrefixDataName << ", " << logdb::kPrefixIndexName
        << ") in this directory\n";
    return 1;
  }
  logdb::OPENFILE(logdb::TRANSDATF, logdb::kTransDataName, logdb::PREFIXTRANSREC::kSize);
  if (logdb::OK) {
    logdb::OPENINDEX(logdb::PREFIXTRANSINDEXFILE, logdb::kTransIndexName,
                     logdb::kPrefixKeyLength, logdb::DUPLICATES);
  }

  const auto one = [&](const std::string& raw) {
    const std::string call = form_call(raw);
    if (call.empty()) return;
    out << lookup::lookup_line(call, lookup::view_call(call, date)) << "\n";
  };
  if (calls.empty()) {
    for (std::string line; std::getline(in, line);) one(line);
  } else {
    for (const std::string& c : calls) one(c);
  }
  close_reference_files();
  return 0;
}

}  // namespace tools

namespace tools {

int cmd_lookup(const Args& args) { return lookup_command(args, std::cin, std::cout, std::cerr); }

}  // namespace tools
