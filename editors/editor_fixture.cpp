/*
 * Builds station files from rows, runs an editor on them with scripted keys, and then reads back
 * the screen and the files. The builders close what they opened, so a run starts from what is on
 * disk, and the readers open the data and index files themselves instead of using the editor's
 * state. A typical test builds, runs, probes the screen, compares records and keys, and ends with
 * the check of the whole set.
 */
#include "editors/editor_fixture.h"

#include <unistd.h>

#include <fstream>

#include "editors/record_editor.h"
#include "logdb/filecheck.h"
#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logdb/taccess.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/system.h"
#include "toolkit/menus.h"
#include "toolkit/screen_probe.h"
#include "toolkit/video.h"
#include "toolkit/windowu.h"

namespace editors::testing {

namespace fs = std::filesystem;

void EditorTest::SetUp() {
  StationDir::SetUp();
  reset_editor();
}

void EditorTest::TearDown() {
  CLEANUP();
  StationDir::TearDown();
}

void EditorTest::make_prefixes(const std::vector<PrefixRow>& rows) {
  lookup::fixtures::make_prefix_db(rows);
  lookup::fixtures::ScratchDir::close_all();
}

void EditorTest::make_translations(const std::vector<TransRow>& rows) {
  lookup::fixtures::make_translations(rows);
  lookup::fixtures::ScratchDir::close_all();
}

void EditorTest::make_log(const std::vector<QsoRow>& rows) {
  write_file("Tarvin.Cfg", "TESTLOG," + dir.string() + "/,1,1200,8,1,N,N,+00:00\r\n");
  // Both questions must be asked before OPENDATABASE, which would make the answers true.
  const bool had_prefixes = fs::exists(dir / logdb::kPrefixDataName);
  const bool had_translations = fs::exists(dir / logdb::kTransDataName);
  logdb::RADIDEZIFILENAME = "TESTLOG";
  logdb::OPENDATABASE();
  int minute = 0;
  for (const QsoRow& row : rows) {
    logdb::QSOREC q;
    q.CALL = row.call;
    q.PREFIX = row.prefix;
    q.BAND = row.band;
    q.MODE = row.mode;
    q.QSODATE = "890305";
    // Each row is one minute later than the one before: the first is 0000, the 62nd 0101. After
    // 1440 rows the times start again at 0000.
    char time[8];
    std::snprintf(time, sizeof time, "%02d%02d", (minute / 60) % 24, minute % 60);
    ++minute;
    q.QSOTIME = time;
    q.RSTSENT = "599";
    q.RSTRCVD = "599";
    q.QSLSENT = row.sent;
    q.QSLRCVD = row.rcvd;
    logdb::add_qso(q);
  }
  logdb::CLEANUPDATABASE();
  logdb::reset_globvar();
  // The log's open makes reference files that were not there; a test that had none keeps none.
  if (!had_prefixes) {
    fs::remove(platform::resolve_path(logdb::kPrefixDataName));
    fs::remove(platform::resolve_path(logdb::kPrefixIndexName));
  }
  if (!had_translations) {
    fs::remove(platform::resolve_path(logdb::kTransDataName));
    fs::remove(platform::resolve_path(logdb::kTransIndexName));
  }
}

// Returns the editor's exit code, or -1 when the keys run out before it ends. Tests use the second
// case to stop in the middle of a dialogue and look at the screen.
int EditorTest::run(const RecordKind& kind, const std::string& keys) {
  platform::push_keys(keys);
  int rc = -1;
  try {
    rc = run_editor(kind);
  } catch (const platform::NoMoreKeys&) {
    // The editor was cut off by the exception, so its files are closed here before a test reads
    // them.
    close_files();  // the screen stays as the run left it
  }
  return rc;
}

// Columns and rows count from 1 and row_text takes its last column inclusively: x 57 with length
// 15 reads columns 57 to 71.
std::string EditorTest::screen(int x, int y, int len) { return toolkit::row_text(y, x, x + len - 1); }
// The record window's text area starts at column 12, row 4.
std::string EditorTest::form(int x, int y, int len) { return screen(x + 11, y + 3, len); }
std::string EditorTest::error_line() { return screen(1, 25, 80); }
// The text must start at column 1 in the error colours. The closing blank is compared too, so a
// message cut off inside a word does not match.
bool EditorTest::error_shows(const std::string& message) {
  const std::string text = " Error: " + message + " ";
  return error_line().substr(0, text.size()) == text && toolkit::attr_at(1, 25) == toolkit::attr(15, 4);
}
bool EditorTest::screen_shows(const std::string& text) {
  for (int y = 1; y <= 25; ++y)
    if (toolkit::row_text(y).find(text) != std::string::npos) return true;
  return false;
}

namespace {

// Gives the records in file order without the deleted ones, so a position is not a record number:
// with record 2 of three deleted, element 1 is record 3. A file that does not open gives an empty
// list.
template <class Rec>
std::vector<Rec> live_records(std::string_view name) {
  std::vector<Rec> out;
  logdb::DATAFILE f;
  logdb::OPENFILE(f, name, Rec::kSize);
  if (!logdb::OK) return out;
  // Record 0 is not data, and FILELEN counts it: a length of 4 means records 1 to 3.
  for (int32_t r = 1; r < logdb::FILELEN(f); ++r) {
    uint8_t image[Rec::kSize] = {};
    logdb::GETREC(f, r, std::span<uint8_t>(image));
    if (!record_in_use(image)) continue;
    Rec rec;
    rec.unpack(image);
    out.push_back(rec);
  }
  logdb::CLOSEFILE(f);
  return out;
}

}  // namespace

std::vector<logdb::PREFIXREC> EditorTest::prefixes() { return live_records<logdb::PREFIXREC>(logdb::kPrefixDataName); }
std::vector<logdb::PREFIXTRANSREC> EditorTest::translations() {
  return live_records<logdb::PREFIXTRANSREC>(logdb::kTransDataName);
}
std::vector<logdb::QSOREC> EditorTest::qsos() { return live_records<logdb::QSOREC>("TESTLOG.DAT"); }

// Lists each entry as key=record in key order, such as "AB1=1". The key length and the duplicates
// setting must be those the index was made with; an index that does not open gives an empty list.
std::vector<std::string> EditorTest::index_entries(const std::string& name, int key_length, bool duplicates) {
  std::vector<std::string> out;
  logdb::INDEXFILE index;
  logdb::OPENINDEX(index, name, static_cast<uint8_t>(key_length), duplicates ? logdb::DUPLICATES : logdb::NODUPLICATES);
  if (!logdb::OK) return out;
  logdb::TAKEYSTR key;
  int32_t r = 0;
  for (logdb::NEXTKEY(index, r, key); logdb::OK; logdb::NEXTKEY(index, r, key))
    out.push_back(key.str() + "=" + std::to_string(r));
  logdb::CLOSEINDEX(index);
  return out;
}

void EditorTest::expect_check_passes() {
  // The check works on a log set, so a test without a log gets an empty one first.
  if (!fs::exists(dir / "TESTLOG.DAT")) make_log({});
  for (const logdb::Problem& p : logdb::check_log_set("TESTLOG")) ADD_FAILURE() << logdb::describe(p);
}

}  // namespace editors::testing
