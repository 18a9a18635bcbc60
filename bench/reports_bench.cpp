// Figures for the two reports that walk a whole log: the DXCC totals and the log sheets of the
// whole log to a .LOG file, each run as the logger runs it (headless console, scripted answers)
// in a process of its own, with its wall time and peak memory (largest resident set), beside
// one ordered walk of the date-time index reading every record (what the sheets must do at
// least) and a process that only opens the log (the floor of the memory figures).
//
// usage: reports_bench [N]     (default N = 1000000; run in a scratch directory with room for
//                              the log, about 200 bytes a QSO, and the sheet file)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "bench/bench_support.h"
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

using bench::Clock;

const char* const kPrefixes[] = {"DL", "K", "JA", "G", "F", "I", "EA", "VK", "VE", "PY", "UA", "SM", "OH", "ON",
                                 "PA", "OK", "SP", "HA", "LU", "ZS", "VU", "BY", "ZL", "YB", "9A"};

// Runs `work` in a child process on the freshly opened log and measures it.
bench::ToolRun measure(const std::function<void()>& work) {
  return bench::run_in_child([&] {
    platform::start_headless();
    logdb::INITTACCESS();
    logdb::reset_globvar();
    logdb::RADIDEZIFILENAME = "Bench";
    logdb::OPENDATABASE();
    work();
    logdb::CLEANUPDATABASE();
  });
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
    const char* prefix = kPrefixes[rng() % std::size(kPrefixes)];
    logdb::QSOREC q = bench::generated_qso(rng, prefix, minute);
    q.PREFIX = prefix;
    q.QSLSENT = "P";
    q.QSLRCVD = rng() % 3 == 0 ? "Y" : "N";
    bench::add_with_note(q, static_cast<std::size_t>(i));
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

  bench::print_run("open and close the log (memory floor)", measure([] {}), n);
  bench::print_run("ordered walk of the date-time index + records", measure([] {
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
  bench::print_run("log sheets of the whole log to BENCH.LOG", measure([] {
          windows();
          // Both dates empty (the whole log), a file, the default page length, and the key at
          // the end.
          platform::push_keys("\r\rFBENCH\r\r ");
          reports::PRINTLOGRIGHTNOW();
        }),
        n);
  bench::print_run("DXCC totals (summary on the screen)", measure([] {
          windows();
          platform::push_keys("nnn ");
          reports::TOTAL();
        }),
        n);
  bench::print_run("DXCC totals (grid to the printer file)", measure([] {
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
