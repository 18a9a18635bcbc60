// export-adif and import-adif, the real binary on logs built here: the round trip, awkward
// files, the reading of every export by an independent ADIF parser, and a kill during import.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "logdb/filecheck.h"
#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logdb/setlock.h"
#include "logdb/testutil.h"
#include "tools/tool_run.h"

namespace {

std::string bin() {
  const char* b = std::getenv("TARVIN_BIN");
  return std::string(b ? b : ".") + "/tarvin-db";
}
std::string source_dir() {
  const char* s = std::getenv("TARVIN_SOURCE");
  return s ? s : "..";
}

using Shell = tools::testing::ToolRun;
Shell sh(const std::string& cmd) { return tools::testing::run_shell(cmd); }

void write_file(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// One line of the dump's CSV as its fields, quotes undone.
std::vector<std::string> csv_fields(const std::string& row) {
  std::vector<std::string> f(1);
  bool quoted = false;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const char c = row[i];
    if (quoted && c == '"' && i + 1 < row.size() && row[i + 1] == '"') {
      f.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      f.emplace_back();
    } else {
      f.back() += c;
    }
  }
  return f;
}

// The dump without its header and record numbers, sorted: the QSOs as a set of rows.
std::vector<std::string> qso_rows(const std::string& dump) {
  std::vector<std::string> rows = lines_of(dump);
  if (!rows.empty()) rows.erase(rows.begin());
  for (std::string& r : rows) r = r.substr(r.find(',') + 1);
  std::sort(rows.begin(), rows.end());
  return rows;
}

constexpr const char* kCtyCsv =
    "DL,Fed. Rep. of Germany,230,EU,14,28,51.00,-10.00,-1.0,DA DB DC DD DF DG DH DJ DK DL DM DN DO DP DQ DR;\n"
    "K,United States,291,NA,05,08,37.60,91.87,5.0,AA AB K N W;\n"
    "VK,Australia,150,OC,30,59,-23.70,-132.33,-10.0,AX VH VI VJ VK VL VM VN VZ;\n"
    "JA,Japan,339,AS,25,45,36.40,-138.38,-9.0,7J 7K 8J JA JE JR;\n";

class AdifToolTest : public logdb::testing::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    const Shell cty = sh(tool("import-cty " + source_dir() + "/testdata/cty_small.dat"));
    ASSERT_EQ(cty.status, 0) << cty.out;
    write_file("cty.csv", kCtyCsv);
  }

  // tarvin-db in the scratch directory, with the small country file's numbers.
  std::string tool(const std::string& args, const std::string& cty = "cty.csv") const {
    return "TARVIN_CTY_CSV='" + cty + "' " + bin() + " -C " + dir_.string() + " " + args;
  }

  // A log built through the logger's own add, with notes: `rows` are call, date, time, band,
  // mode, rst sent, rst received, card sent, card received, prefix, note.
  static void make_log(const std::string& name, const std::vector<std::vector<std::string>>& rows) {
    logdb::INITTACCESS();
    logdb::reset_globvar();
    logdb::RADIDEZIFILENAME = name;
    logdb::OPENDATABASE();
    for (const auto& f : rows) {
      logdb::QSOREC q;
      q.CALL = f[0], q.QSODATE = f[1], q.QSOTIME = f[2], q.BAND = f[3], q.MODE = f[4];
      q.RSTSENT = f[5], q.RSTRCVD = f[6], q.QSLSENT = f[7], q.QSLRCVD = f[8], q.PREFIX = f[9];
      const int32_t r = logdb::add_qso(q).record;
      if (!f[10].empty()) {
        logdb::NOTESREC n;
        n.NOTES = f[10];
        logdb::store_note(n, q);
      }
      if (f.size() > 11) logdb::delete_qso(r, q);
      logdb::FLUSHLOG();
    }
    logdb::CLEANUPDATABASE();
  }
};

// QSOs across the window and every card state; the prefixes are those the lookup gives.
const std::vector<std::vector<std::string>> kLog = {
    {"DL1AB", "881225", "1430", "14", "CW", "599", "579", "Y", "N", "DL", "QSL VIA BURO, THANKS"},
    {"K1ABC", "991231", "2359", "7", "SSB", " 59", " 57", "P", "N", "K", "A<B>C & \"Q\" <EOR>"},
    {"VK2XY", "000101", "0000", "28", "ASK", "599", "599", "P", "Y", "VK", ""},
    {"JA1XYZ/P", "500101", "0001", "1.8", "CW", "559", "449", "N", "D", "JA", ""},
    {"W1AW", "491231", "2359", "3.5", "SSB", " 59", " 59", "N", "Y", "K", ""},
    {"DL2CD", "260704", "1200", "10", "CW", "599", "599", "Y", "Y", "DL", "M\x9ANCHEN"},
    {"QQ9ZZ", "050615", "1111", "18", "ASK", "599", "", "N", "N", "UNK", ""},
    {"N2XX", "120229", "0808", "21", "SSB", " 44", " 55", "P", "N", "K", ""},
    {"DL1AB", "881226", "1430", "24", "CW", "599", "599", "N", "N", "DL", ""},  // shares the first one's note
    {"DL9GONE", "890101", "0101", "14", "CW", "599", "599", "N", "N", "DL", "", "deleted"},
};

TEST_F(AdifToolTest, RoundTripGivesTheSameQsosApartFromWhatTheTableLoses) {
  make_log("Orig", kLog);
  const Shell exp = sh(tool("export-adif Orig -o orig.adi"));
  ASSERT_EQ(exp.status, 0) << exp.out;
  EXPECT_NE(exp.out.find("9 QSOs of Orig written to orig.adi"), std::string::npos) << exp.out;
  EXPECT_FALSE(std::filesystem::exists("orig.adi.part"));

  const Shell imp = sh(tool("import-adif Copy orig.adi"));
  ASSERT_EQ(imp.status, 0) << imp.out;
  EXPECT_NE(imp.out.find("9 QSOs stored in Copy"), std::string::npos) << imp.out;
  EXPECT_NE(imp.out.find("0 skipped"), std::string::npos) << imp.out;
  const Shell check = sh(tool("check Copy"));
  EXPECT_EQ(check.status, 0) << check.out;

  std::vector<std::string> want = qso_rows(sh(tool("dump Orig")).out);
  // The one loss in this log: the note's letter outside ASCII.
  for (std::string& r : want) r = replace_all(r, "M\x9A" "NCHEN", "MUNCHEN");
  EXPECT_EQ(qso_rows(sh(tool("dump Copy")).out), want);

  // Cards: to print for the queued ones, awaited for those sent and not received.
  std::vector<logdb::Problem> problems;
  const auto qsl = logdb::check_index_file("Copy.IXQ", logdb::kLogKeyLength, true, problems);
  ASSERT_TRUE(qsl);
  std::vector<std::string> keys;
  for (const auto& e : qsl->entries) keys.push_back(e.key);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"K1ABCSSB7", "N2XXSSB21", "SENDDLDL1AB", "SENDDLDL2CD"}));

  // Exporting the copy gives the same records as the first export.
  ASSERT_EQ(sh(tool("export-adif Copy -o copy.adi")).status, 0);
  const auto records = [](const std::string& file) {
    std::vector<std::string> l = lines_of(logdb::testing::text_file(file));
    return std::vector<std::string>(std::find(l.begin(), l.end(), "<EOH>"), l.end());
  };
  EXPECT_EQ(records("copy.adi"), records("orig.adi"));
}

// The records as the independent parser reads them, against the dump through this test's own
// reading of the mapping table.
TEST_F(AdifToolTest, EveryExportReadsBackThroughAnIndependentParser) {
  const std::string modules = source_dir() + "/build/npm/node_modules";
  if (!std::filesystem::exists(modules + "/adif-parser-ts")) {
    if (std::getenv("CI")) FAIL() << "the ADIF parser is not installed: run scripts/install-deps.sh";
    GTEST_SKIP() << "the ADIF parser is not installed (scripts/install-deps.sh installs it)";
  }
  make_log("Orig", kLog);
  const std::map<std::string, std::string> band = {{"1.8", "160m"}, {"3.5", "80m"}, {"7", "40m"},
                                                   {"10", "30m"},   {"14", "20m"},  {"18", "17m"},
                                                   {"21", "15m"},   {"24", "12m"},  {"28", "10m"}};
  const std::map<std::string, std::string> mode = {{"CW", "CW"}, {"SSB", "SSB"}, {"ASK", "RTTY"}};
  const std::map<std::string, std::string> sent = {{"Y", "Q"}, {"P", "Y"}, {"N", "N"}};
  const std::map<std::string, std::string> rcvd = {{"Y", "Y"}, {"N", "N"}, {"D", "I"}};
  const std::map<std::string, std::string> dxcc = {{"DL", "230"}, {"K", "291"}, {"VK", "150"}, {"JA", "339"}};
  const std::map<std::string, std::string> country = {
      {"DL", "Fed. Rep. of Germany"}, {"K", "United States of Ame"}, {"VK", "Australia"}, {"JA", "Japan"}};
  const auto trim = [](std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    return s;
  };

  for (const std::string since : {"", "19991231"}) {
    SCOPED_TRACE("since " + since);
    const Shell exp = sh(tool("export-adif Orig -o out.adi" + (since.empty() ? "" : " --since " + since)));
    ASSERT_EQ(exp.status, 0) << exp.out;
    const Shell parsed = sh("NODE_PATH=" + modules + " node " + source_dir() +
                          "/tools/adif_independent.js out.adi CALL QSO_DATE TIME_ON BAND MODE RST_SENT RST_RCVD "
                          "QSL_SENT QSL_RCVD COUNTRY DXCC COMMENT");
    ASSERT_EQ(parsed.status, 0) << parsed.out;
    std::vector<std::string> got = lines_of(parsed.out);
    ASSERT_FALSE(got.empty());
    // The four header fields, the time stamp as YYYYMMDD HHMMSS.
    const std::vector<std::string> head = csv_fields(replace_all(got[0], "\t", ","));
    ASSERT_EQ(head.size(), 5u) << got[0];
    EXPECT_EQ(head[1], "3.1.4");
    EXPECT_EQ(head[2], "Tarvin");
    EXPECT_FALSE(head[3].empty());
    EXPECT_EQ(head[4].size(), 15u);
    EXPECT_EQ(head[4].find_first_not_of("0123456789 "), std::string::npos) << head[4];
    EXPECT_EQ(head[4][8], ' ');
    got.erase(got.begin());

    std::vector<std::pair<std::string, std::string>> want;  // full date and time, the record
    for (const std::string& row : lines_of(sh(tool("dump Orig")).out)) {
      if (row.starts_with("record,")) continue;
      const std::vector<std::string> f = csv_fields(row);
      ASSERT_EQ(f.size(), 12u) << row;
      // record,call,date,time,band,mode,rstsent,rstrcvd,qslsent,qslrcvd,prefix,note
      const std::string date = (f[2] < "50" ? "20" : "19") + f[2];
      if (date < since) continue;
      const std::string note = replace_all(f[11], "\x9A", "U");
      want.emplace_back(date + f[3], f[1] + "\t" + date + "\t" + f[3] + "\t" + band.at(f[4]) + "\t" + mode.at(f[5]) +
                                         "\t" + trim(f[6]) + "\t" + trim(f[7]) + "\t" + sent.at(f[8]) + "\t" +
                                         rcvd.at(f[9]) + "\t" + (country.count(f[10]) ? country.at(f[10]) : "") +
                                         "\t" + (dxcc.count(f[10]) ? dxcc.at(f[10]) : "") + "\t" + note);
    }
    std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> want_lines;
    for (const auto& w : want) want_lines.push_back(w.second);
    EXPECT_EQ(got, want_lines);
  }
}

TEST_F(AdifToolTest, DxccNumbersFromTheInstalledCountryFileOrLeftOut) {
  make_log("Orig", {kLog[0]});
  // No country file: the export goes on without the numbers and says so.
  Shell r = sh(tool("export-adif Orig", "/no/such/cty.csv"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("DXCC numbers left out"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("<DXCC:"), std::string::npos);
  EXPECT_NE(r.out.find("<COUNTRY:20>Fed. Rep. of Germany"), std::string::npos);
  // The Debian package's file, which the install script installs.
  if (!std::filesystem::exists("/usr/share/hamradio-files/cty.csv")) {
    if (std::getenv("CI")) FAIL() << "hamradio-files is not installed";
    GTEST_SKIP() << "hamradio-files is not installed";
  }
  r = sh("env -u TARVIN_CTY_CSV " + bin() + " -C " + dir_.string() + " export-adif Orig");
  EXPECT_NE(r.out.find("<DXCC:3>230 "), std::string::npos) << r.out;
}

struct Awkward {
  const char* name;
  std::string text;
  const char* options;
  int status;
  int stored;
  std::vector<std::string> says;  // texts the output holds
};

constexpr char kJunkBytes[] = "\x7f" "ELF\x02\x01<\x00\x00<<:>>\xff\xfe<CALL:x>\x80<:3>abc<EOR\x00<EOR";
const std::string kJunk(kJunkBytes, sizeof kJunkBytes - 1);

TEST_F(AdifToolTest, AwkwardFilesGiveAClearMessageOrACountedSkip) {
  const std::string ok = "<CALL:5>DL1AB<QSO_DATE:8>19890305<TIME_ON:4>1430<BAND:3>20m<MODE:2>CW<EOR>\n";
  std::string no_dates;
  for (int i = 0; i < 250; ++i) no_dates += "<CALL:4>K1AB<TIME_ON:4>1430<BAND:3>20m<MODE:2>CW<EOR>\n";
  const Awkward cases[] = {
      {"more skipped than the list shows", no_dates + ok, "", 0, 1,
       {"251 records read", "250 skipped", "record 200: no QSO_DATE", "... and 50 more"}},
      {"any order and case, no header, extra fields, CR LF",
       "<mode:2>cw\r\n<My_Gridsquare:4>JO40 <time_on:6>143000\r\n<Band:3>20M <qso_date:8>19890305 <call:5>dl1ab "
       "<APP_X_Y:3>a b <eor>\r\n",
       "", 0, 1, {"1 record read", "1 QSO stored", "0 skipped"}},
      {"'<' and '>' inside data, header with EOH",
       "exported by somebody <x@y>\n<ADIF_VER:5>3.1.4<EOH>\n<CALL:5>DL1AB<QSO_DATE:8>19890305<TIME_ON:4>1430"
       "<BAND:3>20m<MODE:2>CW<COMMENT:11><EOR> a<b>c<EOR>\n",
       "", 0, 1, {"1 QSO stored"}},
      {"FREQ when BAND is missing, other bands skipped",
       ok + "<CALL:4>K1AB<QSO_DATE:8>20240101<TIME_ON:4>0000<FREQ:6>50.313<MODE:3>FT8<EOR>"
            "<CALL:4>K2AB<QSO_DATE:8>20240101<TIME_ON:4>0000<FREQ:6>14.074<MODE:3>FT8<EOR>",
       "", 0, 2, {"3 records read", "record 2: FREQ 50.313 lies on none of the nine bands"}},
      {"missing call, date, time; a date outside the window; an image mode",
       "<QSO_DATE:8>19890305<TIME_ON:4>1430<BAND:3>20m<MODE:2>CW<EOR>"
       "<CALL:4>K1AB<TIME_ON:4>1430<BAND:3>20m<MODE:2>CW<EOR>"
       "<CALL:4>K1AB<QSO_DATE:8>19890305<BAND:3>20m<MODE:2>CW<EOR>"
       "<CALL:4>K1AB<QSO_DATE:8>20510101<TIME_ON:4>1430<BAND:3>20m<MODE:2>CW<EOR>"
       "<CALL:4>K1AB<QSO_DATE:8>19890305<TIME_ON:4>1430<BAND:3>20m<MODE:4>SSTV<EOR>",
       "", 0, 0,
       {"5 skipped", "record 1: no CALL", "record 2: no QSO_DATE", "record 3: no TIME_ON",
        "record 4: QSO_DATE 20510101 lies outside 1950-2049", "record 5: mode SSTV"}},
      {"a length that runs past the end", ok + "<CALL:4>K1AB<COMMENT:900>cut short", "", 1, 1,
       {"record 2: field COMMENT declares 900 bytes but the file ends before them"}},
      {"no EOR at the end", ok + "<CALL:4>K1AB<QSO_DATE:8>20240101<TIME_ON:4>0000<BAND:3>20m<MODE:2>CW", "", 0, 1,
       {"record 2: the file ends before its <EOR>"}},
      {"header only", "a header\n<ADIF_VER:5>3.1.4\n<EOH>\n", "", 0, 0, {"no ADIF records in the file"}},
      {"empty file", "", "", 0, 0, {"no ADIF records in the file"}},
      {"binary junk", kJunk, "", 0, 0, {"1 record read", "0 QSOs stored"}},
      {"duplicates stored and counted", ok + ok, "", 0, 2, {"1 duplicate of QSOs in the log stored all the same"}},
      {"duplicates skipped", ok + ok, "--skip-duplicates", 0, 1, {"1 duplicate of QSOs in the log skipped"}},
  };
  int n = 0;
  for (const Awkward& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = std::string("L").append(std::to_string(++n));
    write_file(log + ".adi", c.text);
    const Shell r = sh(tool("import-adif " + log + " " + log + ".adi " + c.options));
    EXPECT_EQ(r.status, c.status) << r.out;
    for (const std::string& s : c.says) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
    const Shell check = sh(tool("check " + log));
    EXPECT_EQ(check.status, 0) << check.out;
    const Shell dump = sh(tool("dump " + log));
    EXPECT_EQ(static_cast<int>(lines_of(dump.out).size()) - 1, c.stored) << dump.out;
  }
}

TEST_F(AdifToolTest, ExportListsTheFirstHundredLeftOutAndCountsTheRest) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 130; ++i)
    rows.push_back({"DL1AB", "881225", "1430", i < 120 ? "99" : "14", "CW", "599", "599", "N", "N", "DL", ""});
  make_log("Bad", rows);
  const Shell r = sh(tool("export-adif Bad -o bad.adi"));
  EXPECT_EQ(r.status, 1) << r.out;
  for (const char* want : {"10 QSOs of Bad written", "left out: record 100 (DL1AB): band 99", "... and 20 more left out"})
    EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
  EXPECT_EQ(r.out.find("record 101 (DL1AB)"), std::string::npos) << r.out;
}

// The dry run finds the repeats within the file at its end: its counts must be those of the
// import itself, for QSOs that differ from another in one field only as well as for repeats.
TEST_F(AdifToolTest, DryRunCountsWhatTheImportThenDoes) {
  const auto qso = [](std::string call, std::string date, std::string time, std::string band, std::string mode) {
    std::string r = "<CALL:" + std::to_string(call.size()) + ">" + call;
    r += "<QSO_DATE:8>" + date + "<TIME_ON:" + std::to_string(time.size()) + ">" + time;
    r += "<BAND:" + std::to_string(band.size()) + ">" + band + "<MODE:" + std::to_string(mode.size()) + ">" + mode;
    return r + "<EOR>\n";
  };
  const std::string base = qso("DL1AB", "19881225", "1430", "20m", "CW");
  const std::string text =
      base + base + base +                             // two repeats
      qso("DL1ABC", "19881225", "1430", "20m", "CW") +  // each differs from the first in one field
      qso("DL1AB", "19881226", "1430", "20m", "CW") + qso("DL1AB", "20881225", "1430", "20m", "CW") +
      qso("DL1AB", "19881225", "1431", "20m", "CW") + qso("DL1AB", "19881225", "143059", "20m", "CW") +
      qso("DL1AB", "19881225", "1430", "40m", "CW") + qso("DL1AB", "19881225", "1430", "20m", "SSB") +
      qso("DL1AB", "19881225", "1430", "20m", "RTTY") + qso("DL1AB", "19881225", "1430", "20m", "USB") +
      qso("DL1AB", "19881224", "2400", "20m", "CW") +      // not a time: skipped
      qso("K1ABC", "19991231", "2359", "40m", "SSB") +     // in the log
      qso("K1ABC", "19991231", "2359", "40m", "SSB") + qso("VK2XY", "20000101", "0000", "10m", "RTTY");
  write_file("in.adi", text);
  // Into an empty log the QSOs are stored first and their indexes built at the end: the repeats
  // within the file are then counted without the call-sign index.
  for (const bool empty : {false, true})
  for (const char* options : {"", " --skip-duplicates"}) {
    SCOPED_TRACE(std::string(options) + (empty ? " into an empty log" : ""));
    for (const char* log : {"Dry", "Wet"}) {
      for (const char* ext : {".DAT", ".NOT", ".IXC", ".IXN", ".IXQ", ".IXW", ".ixt", ".LCK", ".NOJ"})
        std::filesystem::remove(std::string(log) + ext);
      if (!empty) make_log(log, {kLog[1]});
    }
    const Shell dry = sh(tool(std::string("import-adif Dry in.adi --dry-run") + options));
    const Shell wet = sh(tool(std::string("import-adif Wet in.adi") + options));
    ASSERT_EQ(dry.status, 0) << dry.out;
    ASSERT_EQ(wet.status, 0) << wet.out;
    EXPECT_EQ(replace_all(replace_all(dry.out, "would be stored in Dry", "stored in"), "Dry", "Wet"),
              replace_all(wet.out, "stored in Wet", "stored in"));
    // Repeats: two of the first QSO, one each of 20m SSB, of the seconds dropped and of K1ABC in
    // the log, twice (once, the second of the file, into the empty log).
    EXPECT_NE(wet.out.find(empty ? "5 duplicates of QSOs in the log" : "6 duplicates of QSOs in the log"),
              std::string::npos) << wet.out;
    const Shell check = sh(tool("check Wet"));
    EXPECT_EQ(check.status, 0) << check.out;
    // The 15 usable records stored, or without their repeats, beside the QSO the log held.
    EXPECT_EQ(lines_of(sh(tool("dump Wet")).out).size(), (empty ? 15u : 16u) - (*options ? (empty ? 5u : 6u) : 0u));
  }
}

TEST_F(AdifToolTest, DryRunWritesNothingAndUsageIsChecked) {
  const std::string ok = "<CALL:5>DL1AB<QSO_DATE:8>19881225<TIME_ON:4>1430<BAND:3>20m<MODE:2>CW<EOR>\n";
  write_file("in.adi", ok + ok);
  Shell r = sh(tool("import-adif New in.adi --dry-run"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("2 QSOs would be stored in New"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 duplicate"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists("New.DAT"));
  make_log("Orig", {kLog[0]});
  const auto before = logdb::testing::file_bytes("Orig.DAT");
  r = sh(tool("import-adif Orig in.adi --dry-run --skip-duplicates"));
  EXPECT_NE(r.out.find("0 QSOs would be stored"), std::string::npos) << r.out;
  EXPECT_EQ(logdb::testing::file_bytes("Orig.DAT"), before);

  // Another writer has the log: import and export are refused and change nothing.
  {
    logdb::SetLock writer;
    ASSERT_EQ(logdb::lock_for_writing(writer, "Orig", "the log Orig").outcome, logdb::LockOutcome::kTaken);
    for (const char* cmd : {"import-adif Orig in.adi", "import-adif Orig in.adi --dry-run", "export-adif Orig"}) {
      r = sh(tool(cmd));
      EXPECT_EQ(r.status, 1) << cmd << "\n" << r.out;
      EXPECT_EQ(r.out.find("QSO"), std::string::npos) << cmd << "\n" << r.out;
    }
    EXPECT_EQ(logdb::testing::file_bytes("Orig.DAT"), before);
  }

  EXPECT_EQ(sh(tool("import-adif Orig")).status, 2);
  EXPECT_EQ(sh(tool("import-adif Orig in.adi --frobnicate")).status, 2);
  EXPECT_EQ(sh(tool("import-adif Orig no-such.adi")).status, 1);
  EXPECT_EQ(sh(tool("export-adif Orig --since 1989")).status, 2);
  EXPECT_EQ(sh(tool("export-adif Orig --since 20500101")).status, 2);
  EXPECT_EQ(sh(tool("export-adif Nothing")).status, 1);
}

// A disk on which no file may grow: a command that would write a set cannot mark it open, and
// ends with the reason, having written nothing (the lock files included).
TEST_F(AdifToolTest, ACommandWhoseLockMarkIsNotWrittenIsRefused) {
  make_log("Orig", {kLog[0], kLog[1]});
  write_file("in.adi", "<CALL:5>DL1AB<QSO_DATE:8>19890101<TIME_ON:4>1430<BAND:3>20m<MODE:2>CW<EOR>\n");
  std::map<std::string, std::vector<uint8_t>> before;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) before[e.path().filename()] = logdb::testing::file_bytes(e.path());
  ASSERT_TRUE(before.contains("Orig.LCK"));
  struct Case {
    std::string command, refusal;
  };
  const std::string log_refusal = "Orig.LCK (File too large): The log Orig is not opened for writing";
  for (const Case& c : {Case{"import-adif Orig in.adi", log_refusal}, Case{"rebuild Orig", log_refusal},
                        Case{"import-cty " + source_dir() + "/testdata/cty_small.dat",
                             ".LCK (File too large): The prefix database is not opened for writing"}}) {
    const Shell r = sh("bash -c 'trap \"\" XFSZ; ulimit -f 0; exec \"$0\" \"$@\"' env " + tool(c.command));
    EXPECT_EQ(r.status, 1) << c.command << "\n" << r.out;
    EXPECT_NE(r.out.find("Cannot write the lock file "), std::string::npos) << c.command << "\n" << r.out;
    EXPECT_NE(r.out.find(c.refusal), std::string::npos) << c.command << "\n" << r.out;
    for (const auto& [name, bytes] : before) EXPECT_EQ(logdb::testing::file_bytes(name), bytes) << c.command << ": " << name;
  }
}

// A file of n QSOs DL<i>A, each with the note N<i>, in file order.
std::string numbered_qsos(int n) {
  std::string text = "numbered QSOs\n<EOH>\n";
  char line[256];
  for (int i = 0; i < n; ++i) {
    const std::string number = std::to_string(i);
    const std::string call = std::string("DL").append(number).append("A"), note = std::string("N").append(number);
    std::snprintf(line, sizeof line,
                  "<CALL:%zu>%s<QSO_DATE:8>%04d%02d%02d<TIME_ON:4>%02d%02d<BAND:3>20m<MODE:2>CW<QSL_SENT:1>%c"
                  "<COMMENT:%zu>%s<EOR>\n",
                  call.size(), call.c_str(), 1960 + i % 80, 1 + i % 12, 1 + i % 28, i / 60 % 24, i % 60, "YNQ"[i % 3],
                  note.size(), note.c_str());
    text += line;
  }
  return text;
}

// The moment of a kill: once a progress line has counted QSOs stored (the QSOs go in, their
// indexes wait), or once the closing build of the indexes has begun; then a random delay.
enum class KillWhen { kAdding, kBuilding };

// Kills import-adif of a new log at random moments while it stores QSOs and while it builds the
// indexes at the end; after the repair every QSO a progress line counted as stored is in the
// log with its note and in every index, and the log passes the check.
TEST_F(AdifToolTest, KilledImportLosesNoAcknowledgedQso) {
  constexpr int kQsos = 250000;
  write_file("many.adi", numbered_qsos(kQsos));
  std::mt19937 random(std::random_device{}());
  int round = 0, killed = 0;
  for (const auto& [when, most_ms] : {std::pair{KillWhen::kAdding, 1000}, std::pair{KillWhen::kAdding, 2500},
                                     std::pair{KillWhen::kBuilding, 20}, std::pair{KillWhen::kBuilding, 300}}) {
    const std::string log = std::string("K").append(std::to_string(++round));
    const int delay_ms = std::uniform_int_distribution<int>(0, most_ms)(random);
    SCOPED_TRACE(testing::Message() << log << (when == KillWhen::kAdding ? " adding" : " building") << ", killed "
                                    << delay_ms << " ms later");
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(err[1], 2);
      ::close(err[0]);
      std::freopen("/dev/null", "w", stdout);
      const std::string b = bin();
      ::execl(b.c_str(), b.c_str(), "import-adif", log.c_str(), "many.adi", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(err[1]);
    std::string progress;
    const auto building = [&] {
      for (const auto& e : std::filesystem::directory_iterator(dir_))
        if (e.path().extension() == ".new") return true;
      return false;
    };
    int st = 0;
    bool ended = false;
    // The progress lines are read as they come, so the pipe never fills.
    const auto read_some = [&] {
      pollfd p{err[0], POLLIN, 0};
      char buf[4096];
      if (::poll(&p, 1, 1) > 0)
        if (const ssize_t n = ::read(err[0], buf, sizeof buf); n > 0) progress.append(buf, static_cast<std::size_t>(n));
    };
    while (!(when == KillWhen::kAdding ? progress.find(" QSOs stored\n") != std::string::npos : building())) {
      read_some();
      if (::waitpid(pid, &st, WNOHANG) == pid) {
        ended = true;
        break;
      }
    }
    if (!ended) {
      for (const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms);
           std::chrono::steady_clock::now() < until;)
        read_some();
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &st, 0);
    }
    for (char buf[4096]; const ssize_t n = ::read(err[0], buf, sizeof buf);) {
      if (n <= 0) break;
      progress.append(buf, static_cast<std::size_t>(n));
    }
    ::close(err[0]);
    killed += WIFSIGNALED(st);
    int acknowledged = 0;
    for (const std::string& l : lines_of(progress)) {
      const std::size_t at = l.rfind(", ");
      if (l.ends_with(" QSOs stored") && at != std::string::npos)
        acknowledged = std::max(acknowledged, std::stoi(l.substr(at + 2)));
    }
    // The build begins (its first new index is made) only once every QSO and note is on disk.
    if (WIFSIGNALED(st) && when == KillWhen::kBuilding) acknowledged = kQsos;
    EXPECT_GT(acknowledged, 0) << "no progress line before the kill:\n" << progress;

    // The next writing open repairs the log: here an import of an empty file. A kill that came
    // after the build had taken its mark away (the import was closing) leaves an ordinary repair.
    const bool deferred = logdb::testing::text_file(log + ".LCK").find("indexes-deferred") != std::string::npos;
    write_file("empty.adi", "");
    const Shell reopen = sh(tool("import-adif " + log + " empty.adi"));
    EXPECT_EQ(reopen.status, 0) << reopen.out;
    if (WIFSIGNALED(st) && deferred) {
      EXPECT_NE(reopen.out.find("an import into the empty log had not built its indexes"), std::string::npos)
          << reopen.out;
    }
    const Shell check = sh(tool("check " + log));
    EXPECT_EQ(check.status, 0) << check.out;

    std::vector<bool> seen(kQsos, false);
    int rows = 0, wrong_notes = 0;
    std::string first_wrong;
    for (const std::string& row : lines_of(sh(tool("dump " + log + " --order call")).out)) {
      const std::vector<std::string> f = csv_fields(row);
      if (f.size() != 12 || !f[1].starts_with("DL")) continue;
      ++rows;
      const std::string number = f[1].substr(2, f[1].size() - 3);
      const int i = std::stoi(number);
      // A QSO stored after the last flush may have reached the disk without its note.
      if (i < acknowledged && f[11] != "N" + number && ++wrong_notes == 1) first_wrong = row;
      if (i < kQsos) seen[static_cast<std::size_t>(i)] = true;
    }
    EXPECT_EQ(wrong_notes, 0) << "acknowledged QSOs without their note, the first: " << first_wrong;
    EXPECT_GE(rows, acknowledged);
    int missing = 0;
    for (int i = 0; i < acknowledged; ++i) missing += seen[static_cast<std::size_t>(i)] ? 0 : 1;
    EXPECT_EQ(missing, 0) << "of the " << acknowledged << " QSOs acknowledged, found through the call-sign index";
  }
  if (killed == 0) GTEST_SKIP() << "every import ended before its kill came";
}

}  // namespace
