#pragma once
// The logger's scratch station with a log of given QSOs, and a session of the whole logger with
// the reports plugged into its main menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logdb/taccess.h"
#include "logger/logger_fixture.h"
#include "logger/tarvin.h"
#include "platform/printer.h"
#include "platform/system.h"
#include "reports/listing.h"
#include "reports/vxutil.h"

namespace reports::testing {

using logdb::QSOREC;

inline QSOREC qso(const char* call, const char* prefix, const char* band, const char* mode,
                  const char* date, const char* time, const char* rst_sent = "599",
                  const char* rst_rcvd = "579", const char* sent = "N", const char* rcvd = "N") {
  QSOREC q;
  q.CALL = call;
  q.PREFIX = prefix;
  q.BAND = band;
  q.MODE = mode;
  q.QSODATE = date;
  q.QSOTIME = time;
  q.RSTSENT = rst_sent;
  q.RSTRCVD = rst_rcvd;
  q.QSLSENT = sent;
  q.QSLRCVD = rcvd;
  return q;
}

struct Note {
  const char* call;
  const char* time;
  const char* text;
};

class ReportsTest : public logger::testing::LoggerTest {
 protected:
  void SetUp() override {
    LoggerTest::SetUp();
    unsetenv(platform::kPrinterVariable);
    write_config();
    make_reference_files();
  }
  void TearDown() override {
    unsetenv(platform::kPrinterVariable);
    LoggerTest::TearDown();
  }

  // The log TESTLOG of these QSOs in record order, then the records numbered in `deleted`
  // deleted (with their keys), and the notes stored; the files are closed again.
  void make_log(const std::vector<QSOREC>& log, const std::vector<int32_t>& deleted = {},
                const std::vector<Note>& notes = {}) {
    logdb::RADIDEZIFILENAME = "TESTLOG";
    logdb::OPENDATABASE();
    for (const QSOREC& q : log) {
      // The QSL entry the logger's changes leave for the QSO: add_qso queues "Send QSL" Y
      // only; a card come in for a QSO without one sent and a card awaited after printing get
      // theirs here.
      const int32_t r = logdb::add_qso(q).record;
      const logdb::QslEntry entry = logdb::derived_qsl_entry(q);
      if (entry == logdb::QslEntry::kCardOutstanding) {
        logdb::CODESTR key = logdb::card_outstanding_key(q);
        logdb::ADDKEY(logdb::QSLPRINTINDEXFILE, r, key);
      } else if (entry == logdb::QslEntry::kNone && q.QSLSENT == "N" && q.QSLRCVD == "Y") {
        logdb::TARVINCALLBANDMODE key = logdb::card_to_print_key(q);
        logdb::ADDKEY(logdb::QSLPRINTINDEXFILE, r, key);
      }
    }
    for (int32_t r : deleted) logdb::delete_qso(r, log[static_cast<std::size_t>(r - 1)]);
    for (const Note& n : notes) {
      QSOREC q;
      q.CALL = n.call;
      q.QSOTIME = n.time;
      logdb::NOTESREC rec;
      rec.NOTES = n.text;
      logdb::store_note(rec, q);
    }
    if (damage) damage();
    logdb::CLEANUPDATABASE();
    logdb::reset_globvar();
  }
  // Runs on the log just built, before its files are closed.
  std::function<void()> damage;

  // The logger from its start (the welcome question answered N), then `k` at the main menu.
  // Returns the exit code, -1 when the keys ran out first (the files then stay open).
  int session(const std::string& k) { return staged({k}); }
  // The same with keys typed in stages, each ten seconds after the one before, so that a
  // listing running meanwhile (it looks at the keyboard between lines) leaves them alone.
  int staged(const std::vector<std::string>& stages) {
    logger::menu_actions.list = LIST;
    logger::menu_actions.utilities = VXUTILITIES;
    keys("N" + stages.front());
    for (std::size_t i = 1; i < stages.size(); ++i) {
      platform::push_keys_later(static_cast<int>(i) * kStageMs, stages[i]);
    }
    return run_logger("");
  }
  static constexpr int kStageMs = 10000;

  std::string row(int y) { return screen(1, y, 80); }
  // Does any row of the screen hold this text?
  bool on_screen(const std::string& text) {
    for (int y = 1; y <= 25; ++y)
      if (row(y).find(text) != std::string::npos) return true;
    return false;
  }
  // A file of testdata/, written by hand.
  std::string golden(const std::string& name) {
    const char* source = std::getenv("TARVIN_SOURCE");
    EXPECT_NE(source, nullptr);
    std::ifstream in(std::string(source ? source : ".") + "/testdata/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
};

}  // namespace reports::testing
