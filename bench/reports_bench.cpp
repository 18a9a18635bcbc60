// Figures for the two reports that walk a whole log: the DXCC totals and the log sheets of the
// whole log to a .LOG file, each run as the logger runs it (headless console, scripted answers)
// in a process of its own, with its wall time and peak memory (largest resident set), beside
// one ordered walk of the date-time index reading every record (what the sheets must do at
// least) and a process that only opens the log (the floor of the memory figures).
//
// usage: reports_bench [N]     (default N = 1000000; run in a scratch directory with room for
//                              the log, about 200 bytes a QSO, and the sheet file)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "logdb/globvar.h"
#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logdb/taccess.h"
#include "logger/logrecs.h"
#include "logger/windodef.h"
#include "platform/console.h"
#include "platform/system.h"
#include "reports/logsheet.h"
#include "reports/totals.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kPrefixes[] = {"DL", "K", "JA", "G", "F", "I", "EA", "VK", "VE", "PY", "UA", "SM", "OH", "ON",
                                 "PA", "OK", "SP", "HA", "LU", "ZS", "VU", "BY", "ZL", "YB", "9A"};
const char* const kBands[] = {"1.8", "3.5", "7", "10", "14", "18", "21", "24", "28"};
const char* const kModes[] = {"CW", "SSB", "ASK"};

struct Measured {
  double seconds = 0;
  long peak_kib = 0;
  int status = -1;
};

// Runs `work` in a child process on the freshly opened log and measures it.
Measured measure(const std::function<void()>& work) {
  Measured m;
  std::fflush(stdout);
  const auto t0 = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    platform::start_headless();
    logdb::INITTACCESS();
    logdb::reset_globvar();
    logdb::RADIDEZIFILENAME = "Bench";
    logdb::OPENDATABASE();
    work();
    logdb::CLEANUPDATABASE();
    ::_exit(0);
  }
  int st = 0;
  rusage usage{};
  ::wait4(pid, &st, 0, &usage);
  m.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  m.peak_kib = usage.ru_maxrss;
  m.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return m;
}

void print(const char* what, const Measured& m, long qsos) {
  std::printf("%-44s %8.2f s %10.0f QSOs/s  peak %7.1f MiB%s\n", what, m.seconds,
              static_cast<double>(qsos) / m.seconds, static_cast<double>(m.peak_kib) / 1024.0,
              m.status == 0 ? "" : "  (exit status not 0)");
}

void build_log(long n) {
  logdb::INITTACCESS(1024);
  logdb::reset_globvar();
  // The reference files the log set opens: the prefix database and the translation table.
  logdb::DATAFILE data;
  logdb::INDEXFILE index;
  logdb::MAKEFILE(data, logdb::kPrefixDataName, logdb::PREFIXREC::kSize);
  logdb::MAKEINDEX(index, logdb::kPrefixIndexName, logdb::kPrefixKeyLength, logdb::DUPLICATES);
  logdb::CLOSEFILE(data);
  logdb::CLOSEINDEX(index);
  logdb::MAKEFILE(data, logdb::kTransDataName, logdb::PREFIXTRANSREC::kSize);
  logdb::MAKEINDEX(index, logdb::kTransIndexName, logdb::kPrefixKeyLength, logdb::DUPLICATES);
  logdb::CLOSEFILE(data);
  logdb::CLOSEINDEX(index);
  logdb::RADIDEZIFILENAME = "Bench";
  logdb::OPENDATABASE();
  // The countries: one prefix record each, and the station.
  int32_t r = 0;
  logdb::PREFIXREC user;
  user.PREFIXCODE = "USER";
  user.ACTUALPREFIX = "USER";
  user.COUNTRY = "K1ABC";
  user.LATITUDE = "42.4";
  user.LONGITUDE = "71.1";
  logdb::ADDREC(logdb::DATFPREFIX, r, user);
  logdb::FXCODESTR key = logdb::prefix_key(user);
  logdb::ADDKEY(logdb::PREFIXINDEXFILE, r, key);
  for (const char* p : kPrefixes) {
    logdb::PREFIXREC rec;
    rec.PREFIXCODE = p;
    rec.ACTUALPREFIX = p;
    rec.COUNTRY = p;
    rec.LATITUDE = "10";
    rec.LONGITUDE = "10";
    logdb::ADDREC(logdb::DATFPREFIX, r, rec);
    key = logdb::prefix_key(rec);
    logdb::ADDKEY(logdb::PREFIXINDEXFILE, r, key);
  }
  std::mt19937 rng(15);
  long minute = 0;
  for (long i = 0; i < n; ++i) {
    logdb::QSOREC q;
    const char* prefix = kPrefixes[rng() % std::size(kPrefixes)];
    char call[16], date[8], time[8];
    std::snprintf(call, sizeof call, "%s%u%c%c%c", prefix, static_cast<unsigned>(rng() % 10),
                  'A' + static_cast<char>(rng() % 26), 'A' + static_cast<char>(rng() % 26),
                  'A' + static_cast<char>(rng() % 26));
    q.CALL = call;
    q.PREFIX = prefix;
    // 1988 to 2026: across the century, as the window reads it.
    minute += 1 + static_cast<long>(rng() % 19);
    const long day = minute / 1440, in_day = minute % 1440;
    std::snprintf(date, sizeof date, "%02ld%02ld%02ld", (88 + day / 336) % 100, 1 + day / 28 % 12, 1 + day % 28);
    std::snprintf(time, sizeof time, "%02ld%02ld", in_day / 60, in_day % 60);
    q.QSODATE = date;
    q.QSOTIME = time;
    q.BAND = kBands[rng() % 9];
    q.MODE = kModes[rng() % 3];
    q.RSTSENT = q.MODE == "SSB" ? " 59" : "599";
    q.RSTRCVD = q.RSTSENT;
    q.QSLSENT = "P";
    q.QSLRCVD = rng() % 3 == 0 ? "Y" : "N";
    logdb::add_qso(q);
    if (i % 10 == 0) {
      logdb::NOTESREC note;
      note.NOTES = "QSL VIA BURO, TNX " + std::to_string(i);
      logdb::store_note(note, q);
    }
  }
  logdb::CLEANUPDATABASE();
}

// The logger's windows, which the reports draw in.
void windows() {
  logger::DEFINEEARLYWINDOWS();
}

}  // namespace

int main(int argc, char** argv) {
  const long n = argc > 1 ? std::atol(argv[1]) : 1000000;
  platform::start_headless();
  std::printf("building a log of %ld QSOs ...\n", n);
  const auto t0 = Clock::now();
  build_log(n);
  std::printf("built in %.1f s\n\n", std::chrono::duration<double>(Clock::now() - t0).count());

  print("open and close the log (memory floor)", measure([] {}), n);
  print("ordered walk of the date-time index + records", measure([] {
          logdb::CLEARKEY(logdb::DATETIMEINDEXFILE);
          logdb::CODESTR key;
          int32_t r = 0;
          long seen = 0;
          for (logdb::NEXTKEY(logdb::DATETIMEINDEXFILE, r, key); logdb::OK;
               logdb::NEXTKEY(logdb::DATETIMEINDEXFILE, r, key)) {
            seen += logger::read_qso(r).QSOTIME.size();
          }
          if (seen == 0) std::printf("(no QSOs)\n");
        }),
        n);
  print("log sheets of the whole log to BENCH.LOG", measure([] {
          windows();
          // Both dates empty (the whole log), a file, the default page length, and the key at
          // the end.
          platform::push_keys("\r\rFBENCH\r\r ");
          reports::PRINTLOGRIGHTNOW();
        }),
        n);
  print("DXCC totals (summary on the screen)", measure([] {
          windows();
          platform::push_keys("nnn ");
          reports::TOTAL();
        }),
        n);
  print("DXCC totals (grid to the printer file)", measure([] {
          windows();
          ::setenv("TARVIN_LPT1", "BENCH.PRN", 1);
          platform::push_keys("yy ");
          reports::TOTAL();
        }),
        n);
  std::printf("\nThe sheets read the same index entries and records as the ordered walk, and a note\n"
              "lookup per QSO; the totals look up 17 keys per country and read no QSO record.\n");
  return 0;
}
