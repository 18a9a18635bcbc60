// find_make_log DIR LOG COUNT [cards]: makes the log LOG in DIR with COUNT QSOs, every one with
// all its keys. With "cards", QSO i has a label queued when i mod 5 is 0 (card not in) or 1
// (card in), and is on the outstanding list when i mod 5 is 2; the others have no card. QSO i (from 0) is W followed by i in three digits, on 7, 14 or 21 by turns, CW or SSB;
// its date and hour follow k = 37 i mod COUNT (day 1 + k / 24 of January 1988, hour k mod 24),
// so that the call order and the date order of the log differ.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "logdb/globvar.h"
#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logdb/taccess.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: find_make_log DIR LOG COUNT [cards]\n");
    return 2;
  }
  if (::chdir(argv[1]) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  const int count = std::atoi(argv[3]);
  const bool cards = argc == 5 && std::string(argv[4]) == "cards";
  platform::start_headless();
  logdb::INITTACCESS();
  logdb::RADIDEZIFILENAME = argv[2];
  logdb::OPENDATABASE();
  static const char* const kBands[] = {"7", "14", "21"};
  for (int i = 0; i < count; ++i) {
    const int k = static_cast<int>((37LL * i) % count);
    char call[16], date[16], time[16];
    std::snprintf(call, sizeof call, "W%03d", i);
    std::snprintf(date, sizeof date, "8801%02d", 1 + k / 24);
    std::snprintf(time, sizeof time, "%02d00", k % 24);
    logdb::QSOREC q;
    q.PREFIX = "K";
    q.CALL = call;
    q.QSODATE = date;
    q.QSOTIME = time;
    q.BAND = kBands[i % 3];
    q.MODE = i % 2 == 0 ? "CW" : "SSB";
    q.RSTSENT = i % 2 == 0 ? "599" : " 59";
    q.RSTRCVD = q.RSTSENT;
    q.QSLSENT = "N";
    q.QSLRCVD = "N";
    if (cards && i % 5 < 3) {
      q.QSLSENT = i % 5 == 2 ? "P" : "Y";
      q.QSLRCVD = i % 5 == 1 ? "Y" : "N";
    }
    const int32_t r = logdb::add_qso(q).record;
    if (q.QSLSENT == "P") {
      logdb::CODESTR key = logdb::card_outstanding_key(q);
      logdb::ADDKEY(logdb::QSLPRINTINDEXFILE, r, key);
    }
  }
  logdb::CLEANUPDATABASE();
  return 0;
}
