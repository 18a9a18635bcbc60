#pragma once
// A scratch station directory and a headless console for the logger's screen tests: the
// reference files with a few prefixes and the operator's station, helpers to type keys, run
// the program and read the screen, and the checks that every stored QSO has all its keys.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "logdb/globvar.h"
#include "logdb/testutil.h"
#include "lookup/test_files.h"

namespace logger::testing {

inline constexpr char kEnter[] = "\r";
inline constexpr char kEsc[] = "\x1b";
inline constexpr char kTab[] = "\t";
inline constexpr char kF2[] = "\xbc";
inline constexpr char kUp[] = "\xc8";
inline constexpr char kDown[] = "\xd0";
inline constexpr char kCtrlT[] = "\x14";

// The station: K1ABC near Boston; prefixes DL, G, JA, VE3 and ZS with their positions.
inline constexpr char kUserCall[] = "K1ABC";

// One record of the prefix database: code, actual prefix, country, latitude, longitude.
using PrefixRow = lookup::fixtures::PrefixRow;
// The station's "USER" record and the prefixes above.
std::vector<PrefixRow> standard_prefix_rows();

class LoggerTest : public logdb::testing::StationDir {
 protected:
  LoggerTest() : StationDir("tarvin") {}
  void SetUp() override;
  // The configuration of a log named TESTLOG without a TNC, with the given UTC offset.
  void write_config(const std::string& offset = "+00:00");
  // Reference files: the prefix database (with "USER") and an empty translation table.
  void make_reference_files();
  // The same with a prefix database of these rows.
  void make_reference_files(const std::vector<PrefixRow>& rows);

  void keys(const std::string& k);
  // Runs f until it returns or the scripted keys run out; true when they ran out.
  bool runs_out_of_keys(const std::function<void()>& f);
  // The whole logger from start-up; -1 when the keys ran out before the program ended.
  int run_logger(const std::string& k);

  // Screen text: absolute, and relative to the text areas of the edit and welcome windows.
  std::string screen(int x, int y, int len);
  std::string form(int x, int y, int len);   // edit window: column x + 4, row y + 3
  std::string intro(int x, int y, int len);  // welcome window: column x + 6, row y + 5

  // Every QSO of the open log, record 1 on.
  std::vector<logdb::QSOREC> qsos();
  // Opens the log's files again after the program closed them.
  void reopen_log();
  // For every QSO: its call-sign, date-time and worked-prefix keys and its QSL entry (card to
  // print exactly when QSLSENT is "Y") point at it; every note has its notes key.
  void expect_every_key_in_place();
  // The maintenance command's check on the closed files, when the command is built.
  void expect_check_passes();
};

bool index_has(logdb::INDEXFILE& index, std::string_view key, int32_t recnum);

// Q000 .. Q299: none is the beginning of another, so a call of one not stored yet finds none.
std::string new_prefix(int k);
std::string new_country(int k);
std::string translated_call(int k);  // T<k>ZZ, translated to Q<k>

// Another program's run beside the logger, in a process of its own as atlased and transed run:
// under the reference lock it adds the prefixes Q0 .. Q<n-1> and a translation to each, every
// record flushed as the editors flush it, and ends with status 0.
pid_t another_program_adds_prefixes(int n);

}  // namespace logger::testing
