/*
 * Gives each logger test a known starting state, feeds it scripted keys and reads back the screen
 * and the stored records. SetUp resets the state the modules keep for the whole run; a test then
 * writes its configuration and reference files, runs the logger until it returns or the keys run
 * out, and compares. The key checks need an open log, so reopen_log comes first once the program
 * has closed it. A forked writer adds prefixes to the reference files while the logger runs.
 */
#include "logger/logger_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "logdb/openlog.h"
#include "logdb/setlock.h"
#include "logdb/taccess.h"
#include "logger/config.h"
#include "logger/inputqso.h"
#include "logger/keyscan.h"
#include "logger/logrecs.h"
#include "logger/station.h"
#include "logger/tarvin.h"
#include "logger/transwin.h"
#include "logger/windodef.h"
#include "lookup/pfxfind.h"
#include "lookup/worked.h"
#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/datetime.h"
#include "toolkit/menus.h"
#include "toolkit/screen_probe.h"
#include "toolkit/video.h"
#include "toolkit/windowu.h"

namespace logger::testing {

namespace fs = std::filesystem;

void LoggerTest::SetUp() {
  StationDir::SetUp();
  platform::set_clock({1989, 3, 5, 14, 30, 0});
  toolkit::reset_datetime();
  lookup::pfxfind.reset();
  lookup::worked.reset();
  reset_config();
  reset_windows();
  reset_keyscan();
  // Must follow reset_keyscan, which clears this hook; the other way round Ctrl-T would open
  // nothing.
  translation_window = TRANSLATEAPREFIX;
  reset_inputqso();
  reset_tarvin();
  NOTEFILE = logdb::NOTESREC{};
  USERID.clear();
  menu_actions = MenuActions{};
  port_opener = PortOpener{};
}

void LoggerTest::write_config(const std::string& offset) {
  write_file("Tarvin.Cfg", "TESTLOG," + dir.string() + "/,1,1200,8,1,N,N," + offset + "\r\n");
}

std::vector<PrefixRow> standard_prefix_rows() {
  return {
      {"USER", "", kUserCall, "42.4", "71.1"},
      {"DL", "DL", "Fed. Rep. of Germany", "51.0", "-10.0"},
      {"G", "G", "England", "52.0", "1.0"},
      {"JA", "JA", "Japan", "36.0", "-138.0"},
      {"VE3", "VE3", "Ontario", "44.0", "79.0"},
      {"ZS", "ZS", "South Africa", "-29.0", "-24.0"},
  };
}

void LoggerTest::make_reference_files() { make_reference_files(standard_prefix_rows()); }

void LoggerTest::make_reference_files(const std::vector<PrefixRow>& rows) {
  lookup::fixtures::make_prefix_db(rows);
  lookup::fixtures::make_translations({});
  lookup::fixtures::ScratchDir::close_all();
}

void LoggerTest::keys(const std::string& k) { platform::push_keys(k); }

// Only NoMoreKeys is caught; any other exception passes through to the test.
bool LoggerTest::runs_out_of_keys(const std::function<void()>& f) {
  try {
    f();
    return false;
  } catch (const platform::NoMoreKeys&) {
    return true;
  }
}

int LoggerTest::run_logger(const std::string& k) {
  keys(k);
  // Stays -1 when NoMoreKeys leaves tarvin_main before the assignment.
  int rc = -1;
  runs_out_of_keys([&] { rc = tarvin_main(); });
  return rc;
}

// The last column is inclusive, hence the -1: screen(10, 5, 3) reads columns 10 to 12 of row 5,
// and form(10, 9, 4) reads columns 14 to 17 of row 12.
std::string LoggerTest::screen(int x, int y, int len) { return toolkit::row_text(y, x, x + len - 1); }
std::string LoggerTest::form(int x, int y, int len) { return screen(x + 4, y + 3, len); }
std::string LoggerTest::intro(int x, int y, int len) { return screen(x + 6, y + 5, len); }

std::vector<logdb::QSOREC> LoggerTest::qsos() {
  std::vector<logdb::QSOREC> out;
  for (int32_t r = 1; r < logdb::FILELEN(logdb::DATF); ++r) out.push_back(read_qso(r));
  return out;
}

void LoggerTest::reopen_log() {
  logdb::INITTACCESS();
  logdb::OPENDATABASE();
}

// Several records may share a key, so finding the key is not enough: the walk goes through its
// duplicates until one carries recnum, and ends at the first different key or when OK turns false.
bool index_has(logdb::INDEXFILE& index, std::string_view key, int32_t recnum) {
  int32_t r = 0;
  logdb::TAKEYSTR k = logdb::keyops::cut(index, key);
  // SEARCHKEY and NEXTKEY write the key they find into k, so the key asked for, already cut to fit
  // this index, is kept apart for the comparison.
  const logdb::TAKEYSTR wanted = k;
  logdb::SEARCHKEY(index, r, k);
  while (logdb::OK && k == wanted) {
    if (r == recnum) return true;
    logdb::NEXTKEY(index, r, k);
  }
  return false;
}

void LoggerTest::expect_every_key_in_place() {
  using namespace logdb;
  const auto all = qsos();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const QSOREC& q = all[i];
    // qsos() starts at record 1, so all[0] belongs to record 1.
    const int32_t r = static_cast<int32_t>(i + 1);
    EXPECT_TRUE(index_has(CALLINDEXFILE, call_sign_key(q).view(), r)) << q.CALL.view();
    EXPECT_TRUE(index_has(DATETIMEINDEXFILE, date_time_key(q).view(), r)) << q.CALL.view();
    EXPECT_TRUE(index_has(WORKPREFIXINDEXFILE, worked_prefix_key(q).view(), r)) << q.CALL.view();
    // Compares two truth values, so a card-to-print key left behind for a QSO whose QSLSENT is not
    // "Y" fails just as a missing one does.
    EXPECT_EQ(index_has(QSLPRINTINDEXFILE, card_to_print_key(q).view(), r), q.QSLSENT == "Y")
        << q.CALL.view();
    EXPECT_FALSE(index_has(QSLPRINTINDEXFILE, card_outstanding_key(q).view(), r)) << q.CALL.view();
  }
}

void LoggerTest::expect_check_passes() {
  const char* bin = std::getenv("TARVIN_BIN");
  ASSERT_NE(bin, nullptr);
  const std::string tool = std::string(bin) + "/tarvin-db";
  if (!fs::exists(tool)) GTEST_SKIP() << "tarvin-db is not built";
  // The paths are quoted for the shell, so blanks in them do no harm. Both output streams go to
  // check.out, whose text becomes the failure message.
  const std::string command = "'" + tool + "' -C '" + dir.string() + "' check TESTLOG > '" +
                              (dir / "check.out").string() + "' 2>&1";
  const int rc = std::system(command.c_str());
  EXPECT_EQ(rc, 0) << read_file("check.out");
}

namespace {

// The buffer takes 15 characters and longer text is cut. With k = 7 the three callers give Q007,
// Land 7 and T007ZZ.
std::string numbered(const char* form, int k) {
  char text[16];
  std::snprintf(text, sizeof text, form, k);
  return text;
}

}  // namespace

std::string new_prefix(int k) { return numbered("Q%03d", k); }
std::string new_country(int k) { return numbered("Land %d", k); }
std::string translated_call(int k) { return numbered("T%03dZZ", k); }

pid_t another_program_adds_prefixes(int n) {
  const pid_t pid = ::fork();
  // The parent gets the child's pid at once, while the prefixes are still being added; the caller
  // has to wait on it to know they are all there. Exit status 0 means done, 2 that the lock or the
  // open mark was not obtained, 3 a fatal database error.
  if (pid != 0) return pid;
  // Only handles of its own: the cache, the exit hooks and the handles it was born with are the logger's.
  platform::reset_exit_chain();
  logdb::INITTACCESS();
  logdb::set_fatal_handler([](const logdb::FatalError&) { ::_exit(3); }, 3);
  logdb::SetLock lock;
  // The lock is taken and the set marked open before any file is opened, and mark_closed comes
  // only after all four files are closed.
  if (logdb::lock_for_writing(lock, logdb::kReferenceSetName, "The prefix database").outcome != logdb::LockOutcome::kTaken)
    ::_exit(2);
  if (!logdb::mark_open(lock)) ::_exit(2);
  logdb::DATAFILE prefixes, translations;
  logdb::INDEXFILE prefix_index, translation_index;
  logdb::OPENFILE(prefixes, logdb::kPrefixDataName, logdb::PREFIXREC::kSize);
  logdb::OPENINDEX(prefix_index, logdb::kPrefixIndexName, logdb::kPrefixKeyLength, logdb::DUPLICATES);
  logdb::OPENFILE(translations, logdb::kTransDataName, logdb::PREFIXTRANSREC::kSize);
  logdb::OPENINDEX(translation_index, logdb::kTransIndexName, logdb::kPrefixKeyLength, logdb::DUPLICATES);
  for (int k = 0; k < n; ++k) {
    logdb::PREFIXREC p;
    p.PREFIXCODE = new_prefix(k);
    p.ACTUALPREFIX = new_prefix(k);
    p.COUNTRY = new_country(k);
    p.LATITUDE = "10.0";
    p.LONGITUDE = "20.0";
    int32_t r = 0;
    logdb::ADDREC(prefixes, r, p);
    // ADDREC has put the new record's number in r, which the key needs, so the record is added
    // before its key.
    logdb::FXCODESTR key = logdb::prefix_key(p);
    logdb::ADDKEY(prefix_index, r, key);
    logdb::FLUSHFILE(prefixes);
    logdb::FLUSHINDEX(prefix_index);
    // The prefix is stored and flushed before the translation that leads to it, so a reader who
    // finds T000ZZ can also find Q000.
    logdb::PREFIXTRANSREC t;
    t.INPREFIX = translated_call(k);
    t.OUTPREFIX = new_prefix(k);
    t.PREFIXTRANSCODE = logdb::translation_key(t.INPREFIX.view());
    logdb::ADDREC(translations, r, t);
    logdb::FXTRANSCODESTR tkey = logdb::translation_key(t);
    logdb::ADDKEY(translation_index, r, tkey);
    logdb::FLUSHFILE(translations);
    logdb::FLUSHINDEX(translation_index);
  }
  logdb::CLOSEFILE(prefixes);
  logdb::CLOSEINDEX(prefix_index);
  logdb::CLOSEFILE(translations);
  logdb::CLOSEINDEX(translation_index);
  // Leaving through _exit skips the exit handlers and stream buffers copied from the parent by
  // fork, and keeps the child from returning into the test.
  logdb::mark_closed(lock);
  ::_exit(0);
}

}  // namespace logger::testing
