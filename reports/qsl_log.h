#pragma once
// The log the label and outstanding-list tests share: four QSOs queued for a label, one not,
// two on the outstanding list (one of them with its card come in meanwhile).
#include <string>
#include <utility>
#include <vector>

#include "reports/reports_fixture.h"

namespace reports::testing {

// Records 1 to 7. The queue in key order: DL1ABC, G3XYZ, JA1ZZ, W1AW.
inline const std::vector<QSOREC> kQslLog = {
    qso("G3XYZ", "G", "7", "SSB", "881225", "1430", " 59", " 57", "Y", "N"),
    qso("DL1ABC", "DL", "14", "CW", "890101", "0800", "599", "579", "Y", "D"),
    qso("JA1ZZ", "JA", "21", "CW", "880102", "0900", "579", "599", "N", "Y"),
    qso("K1ZZ", "K", "14", "SSB", "880103", "1000", " 57", " 55", "N", "N"),
    qso("W1AW", "K", "28", "CW", "880104", "1100", "599", "599", "Y", "Y"),
    qso("VE3ABC", "VE3", "10", "CW", "880105", "1200", "599", "599", "P", "N"),
    qso("ZS6XX", "ZS", "14", "CW", "880106", "1300", "599", "599", "P", "Y"),
};
inline const std::vector<Note> kQslNotes = {{"G3XYZ", "1430", "Card via buro"}};

class QslTest : public ReportsTest {
 protected:
  void SetUp() override {
    ReportsTest::SetUp();
    // ZS6XX's card came in after its label was printed; its outstanding entry is still there.
    damage = [] {
      logdb::CODESTR key = logdb::card_outstanding_key(kQslLog[6]);
      logdb::ADDKEY(logdb::QSLPRINTINDEXFILE, 7, key);
    };
    make_log(kQslLog, {}, kQslNotes);
  }
  // The QSL index as key and record, in key order, on the closed files.
  std::vector<std::pair<std::string, int32_t>> qsl_index() {
    reopen_log();
    std::vector<std::pair<std::string, int32_t>> out;
    logdb::CLEARKEY(logdb::QSLPRINTINDEXFILE);
    logdb::CODESTR key;
    int32_t r = 0;
    for (logdb::NEXTKEY(logdb::QSLPRINTINDEXFILE, r, key); logdb::OK;
         logdb::NEXTKEY(logdb::QSLPRINTINDEXFILE, r, key))
      out.emplace_back(key.str(), r);
    logdb::CLEANUPDATABASE();
    return out;
  }
};

}  // namespace reports::testing
