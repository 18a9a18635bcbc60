#pragma once
// A scratch station directory and a headless console for the editors' screen tests: the prefix
// database, the translation table and a log built from readable rows, helpers to type keys and
// run a program, and the maintenance check on every file the run left.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "editors/record_kind.h"
#include "logdb/globvar.h"
#include "logdb/testutil.h"
#include "lookup/test_files.h"

namespace editors::testing {

inline constexpr char kEnter[] = "\r";
inline constexpr char kEsc[] = "\x1b";
inline constexpr char kTab[] = "\t";
inline constexpr char kF2[] = "\xbc";
inline constexpr char kUp[] = "\xc8";
inline constexpr char kDown[] = "\xd0";
inline constexpr char kLeft[] = "\xcb";
inline constexpr char kRight[] = "\xcd";

using PrefixRow = lookup::fixtures::PrefixRow;  // code, actual prefix, country, lat, lon
using TransRow = std::pair<const char*, const char*>;  // received, standard
// A QSO of the log: call, prefix, band, mode, QSL sent, QSL received.
struct QsoRow {
  std::string call, prefix, band, mode, sent = "N", rcvd = "N";
};

class EditorTest : public logdb::testing::StationDir {
 protected:
  EditorTest() : StationDir("editors") {}
  void SetUp() override;
  void TearDown() override;

  // The files, made afresh from the rows (keys as the programs file them).
  void make_prefixes(const std::vector<PrefixRow>& rows);
  void make_translations(const std::vector<TransRow>& rows);
  // The log TESTLOG with these QSOs, and a Tarvin.Cfg that names it.
  void make_log(const std::vector<QsoRow>& rows);

  // Runs a program on the scripted keys; -1 when the keys ran out first. The files are closed
  // afterwards either way.
  int run(const RecordKind& kind, const std::string& keys);

  // Screen text of row y from column x, len characters; in the record window's text area.
  std::string screen(int x, int y, int len);
  std::string form(int x, int y, int len);
  std::string error_line();
  // The error line holds " Error: ", the message and a blank, in white on red.
  bool error_shows(const std::string& message);
  bool screen_shows(const std::string& text);

  // The files as they stand on disk, read through a fresh open.
  std::vector<logdb::PREFIXREC> prefixes();  // live records, file order
  std::vector<logdb::PREFIXTRANSREC> translations();
  std::vector<logdb::QSOREC> qsos();
  // Index entries "key=record" in key order.
  std::vector<std::string> index_entries(const std::string& name, int key_length, bool duplicates);

  // The maintenance check over the log set and the reference files finds nothing.
  void expect_check_passes();
};

}  // namespace editors::testing
