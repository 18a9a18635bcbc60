#pragma once
// A scratch station for the importer's tests: the prefix database (the operator's station and a
// few countries) and a translation table, closed on disk as a real station has them; helpers to
// write a result file, run the program in this process and read the log back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "importer/resload.h"
#include "logdb/filecheck.h"
#include "logdb/globvar.h"
#include "logdb/openlog.h"
#include "logdb/taccess.h"
#include "lookup/pfxfind.h"
#include "lookup/test_files.h"
#include "platform/console.h"
#include "platform/system.h"

namespace importer::testing {

// A result-file line with each field at its columns: date at 1, time at 10, band in 20-22, call
// at 24, report at 39.
inline std::string res_line(std::string date, std::string time, std::string band, std::string call,
                            std::string report) {
  std::string l = std::move(date);
  l.resize(9, ' ');
  l += time;
  l.resize(19, ' ');
  l += band;
  l.resize(23, ' ');
  l += call;
  l.resize(38, ' ');
  l += report;
  return l;
}

// The fields a contest line gives a QSO.
struct QsoFields {
  const char *call, *date, *time, *band, *mode, *sent, *rcvd;
};
inline void expect_fields(const logdb::QSOREC& q, const QsoFields& w, std::string_view context) {
  EXPECT_EQ(q.CALL.view(), w.call) << context;
  EXPECT_EQ(q.QSODATE.view(), w.date) << context;
  EXPECT_EQ(q.QSOTIME.view(), w.time) << context;
  EXPECT_EQ(q.BAND.view(), w.band) << context;
  EXPECT_EQ(q.MODE.view(), w.mode) << context;
  EXPECT_EQ(q.RSTSENT.view(), w.sent) << context;
  EXPECT_EQ(q.RSTRCVD.view(), w.rcvd) << context;
}

class StationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::start_headless();
    platform::reset_console();
    platform::reset_exit_chain();
    resload.reset();
    lookup::fixtures::make_prefix_db({
        {"USER", "", "N0CALL", "39.05", "95.68"},
        {"DL", "DL", "Fed. Rep. of Germany", "51.0", "-10.0"},
        {"G", "G", "England", "52.0", "1.0"},
        {"JA", "JA", "Japan", "36.0", "-138.0"},
        {"K", "K", "United States", "37.5", "91.7"},
        {"W", "K", "United States", "37.5", "91.7"},
        {"VE3", "VE", "Canada", "44.0", "79.0"},
    });
    // A whole call (not a prefix) and a prefix the database does not hold.
    lookup::fixtures::make_translations({{"G3ABC/DL", "JA"}, {"KG4", "K"}});
    lookup::fixtures::ScratchDir::close_all();
  }
  void TearDown() override {
    logdb::CLEANUPDATABASE();
    platform::reset_exit_chain();
  }

  void write_file(const std::string& name, const std::vector<std::string>& lines,
                  const std::string& end = "\r\n") {
    std::ofstream out(dir_.path() / name, std::ios::binary);
    for (const std::string& l : lines) out << l << end;
  }

  // resload with these arguments in this process; its standard output in `out`.
  int run(std::vector<std::string> args, std::string* out = nullptr) {
    args.insert(args.begin(), "resload");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    const int rc = resload_main(static_cast<int>(args.size()), argv.data());
    const std::string printed = ::testing::internal::GetCapturedStdout();
    if (out != nullptr) *out = printed;
    platform::reset_exit_chain();
    return rc;
  }

  // The live QSOs of a closed log, record 1 on; the log is left open for index lookups.
  std::vector<logdb::QSOREC> open_log(const std::string& log) {
    logdb::INITTACCESS();
    logdb::reset_globvar();
    logdb::RADIDEZIFILENAME = log;
    logdb::OPENDATABASE();
    std::vector<logdb::QSOREC> out;
    for (int32_t r = 1; r < logdb::FILELEN(logdb::DATF); ++r) {
      logdb::QSOREC q;
      logdb::GETREC(logdb::DATF, r, q);
      out.push_back(q);
    }
    return out;
  }

  // The maintenance command on this station: its exit code, what it printed in `out`.
  int run_tarvin_db(const std::string& args, std::string& out) {
    const char* bin = std::getenv("TARVIN_BIN");
    EXPECT_NE(bin, nullptr);
    std::string command(1, '\'');
    command += std::string(bin == nullptr ? "." : bin) + "/tarvin-db' -C '" + dir_.path().string() + "' " + args;
    const std::string file = (dir_.path() / "tarvin-db.out").string();
    command += " > '" + file + "' 2>&1";
    const int rc = std::system(command.c_str());
    out = lookup::fixtures::read_file(file);
    return rc;
  }
  void expect_check_passes(const std::string& log) {
    std::string out;
    EXPECT_EQ(run_tarvin_db("check " + log, out), 0) << out;
  }

  bool exists(const std::string& name) const { return std::filesystem::exists(dir_.path() / name); }

  // The entries of one index of a closed log, read straight from the file.
  std::vector<logdb::IndexEntry> entries(const std::string& log, std::string_view ext) {
    std::vector<logdb::Problem> problems;
    const auto index = logdb::check_index_file(log + std::string(ext), logdb::kLogKeyLength, true, problems);
    EXPECT_TRUE(problems.empty()) << logdb::describe(problems.front());
    return index ? index->entries : std::vector<logdb::IndexEntry>{};
  }

  lookup::fixtures::ScratchDir dir_;
};

}  // namespace importer::testing
