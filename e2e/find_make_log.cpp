// find_make_log DIR LOG COUNT [cards]: makes the log LOG in DIR with COUNT QSOs, every one with
// all its keys. With "cards", QSO i has a label queued when i mod 5 is 0 (card not in) or 1
// (card in), and is on the outstanding list when i mod 5 is 2; the others have no card. With
// "years", QSO i is dated in year 1988 + i mod 39 (1988 to 2026), month 1 + i mod 12, day
// 1 + i mod 28, every fourth one from DL (DL1 and i), and its card is in when i mod 3 is 0. QSO i (from 0) is W followed by i in three digits, on 7, 14 or 21 by turns, CW or SSB;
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
    std::fprintf(stderr, "usage: find_make_log DIR LOG COUNT [cards|years]\n");
    return 2;
  }
  if (::chdir(argv[1]) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  const int count = std::atoi(argv[3]);
  const bool cards = argc == 5 && std::string(argv[4]) == "cards";
  const bool years = argc == 5 && std::string(argv[4]) == "years";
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
    if (years) {
      std::snprintf(date, sizeof date, "%02d%02d%02d", (1988 + i % 39) % 100, 1 + i % 12, 1 + i % 28);
      q.QSODATE = date;
      if (i % 4 == 1) {
        std::snprintf(call, sizeof call, "DL1%03d", i);
        q.CALL = call;
        q.PREFIX = "DL";
      }
      if (i % 3 == 0) q.QSLRCVD = "Y";
    }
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
