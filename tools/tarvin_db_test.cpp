// tarvin-db against small logs built here and damaged on purpose.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "logdb/logops.h"
#include "logdb/openlog.h"
#include "logdb/setlock.h"
#include "logdb/testutil.h"
#include "tools/tool_run.h"

namespace {

using logdb::testing::file_bytes;
using logdb::testing::write_bytes;

using tools::testing::ToolRun;

// `runner` goes before the program (a command that changes the user it runs as).
ToolRun tarvin_db(const std::string& runner, const std::string& args) {
  const char* bin = std::getenv("TARVIN_BIN");
  // The words are joined into a shell line without quoting, so a path or argument with a blank in
  // it would fall apart. Without TARVIN_BIN the program is looked for in the current directory.
  return tools::testing::run_shell(runner + std::string(bin ? bin : ".") + "/tarvin-db " + args);
}

ToolRun tarvin_db(const std::string& args) { return tarvin_db("", args); }

logdb::QSOREC qso(std::string_view call, std::string_view prefix, std::string_view time,
                  std::string_view band, std::string_view sent, std::string_view rcvd) {
  // Date, mode and reports are the same for every QSO; the tests tell QSOs apart by call, time and
  // band. The blank at the start of " 59" makes the CSV dump quote that field.
  logdb::QSOREC q;
  q.CALL = call;
  q.PREFIX = prefix;
  q.QSODATE = "890305";
  q.QSOTIME = time;
  q.BAND = band;
  q.MODE = "CW";
  q.RSTSENT = "599";
  q.RSTRCVD = " 59";
  q.QSLSENT = sent;
  q.QSLRCVD = rcvd;
  return q;
}

// The tests name files relative to the current directory, while the program gets dir() through -C.
// Both must be the same directory, or the damage would be done to files the program does not read.
class ToolTest : public logdb::testing::ScratchDir {
 protected:
  // A log "Test" of `n` QSOs (one deleted) with one note, and the two reference files.
  void make_log(int n) {
    logdb::reset_globvar();
    logdb::RADIDEZIFILENAME = "Test";
    logdb::DATAFILE d;
    logdb::MAKEFILE(d, "PFXlOG.DAT", logdb::PREFIXREC::kSize);
    logdb::CLOSEFILE(d);
    logdb::INDEXFILE x;
    logdb::MAKEINDEX(x, "PFXlog.IXC", 5, logdb::DUPLICATES);
    logdb::CLOSEINDEX(x);
    logdb::OPENDATABASE();
    std::vector<logdb::QSOREC> all;
    // QSO i becomes record i + 1. For i = 3 that is record 4: DL3AB, time 0021, band 14, card sent
    // "N". The expected texts and keys in the tests rest on these formulas, so a change here must
    // be carried over to them. The time repeats after 2400 QSOs and need not be a real clock time.
    for (int i = 0; i < n; ++i) {
      char call[16], time[8];
      std::snprintf(call, sizeof call, "DL%dAB", i);
      std::snprintf(time, sizeof time, "%04d", (i * 7) % 2400);
      all.push_back(qso(call, "DL", time, i % 2 ? "14" : "7", i % 3 ? "Y" : "N", "N"));
      logdb::add_qso(all.back());
    }
    // Record 2 (DL1AB) becomes the one entry of the free list, which several tests damage or
    // expect to be skipped.
    logdb::delete_qso(2, all[1]);
    logdb::NOTESREC note;
    // The comma and the quotation marks force the dump to quote the note and to double the marks
    // inside it.
    note.NOTES = "QSL, VIA \"BURO\"";
    logdb::store_note(note, all[0]);
    logdb::PREFIXREC p;
    p.PREFIXCODE = "DL";
    p.ACTUALPREFIX = "DL";
    p.COUNTRY = "Germany";
    int32_t r = 0;
    logdb::ADDREC(logdb::DATFPREFIX, r, p);
    logdb::FXCODESTR k = logdb::prefix_key(p);
    logdb::ADDKEY(logdb::PREFIXINDEXFILE, r, k);
    // Closes the set properly, so that the program finds neither an open mark nor a writer at
    // work.
    logdb::CLEANUPDATABASE();
  }

  // Changes the bytes of a file in place.
  static void damage(const std::string& name, const std::function<void(std::vector<uint8_t>&)>& f) {
    // The file is read whole and written back whole, so the function may also shorten it.
    auto b = file_bytes(name);
    f(b);
    write_bytes(name, b);
  }

  std::string dir() const { return dir_.string(); }
};

TEST_F(ToolTest, SoundLogChecksCleanAndDumpsAsCsv) {
  make_log(4);
  ToolRun check = tarvin_db("-C " + dir() + " check Test");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("no problems found"), std::string::npos);

  ToolRun dump = tarvin_db("-C " + dir() + " dump Test --order call");
  EXPECT_EQ(dump.status, 0) << dump.out;
  // Record 2 is missing because it is deleted. Calls rise with the record numbers in this log, so
  // the list by record must come out the same.
  EXPECT_EQ(dump.out,
            "record,call,date,time,band,mode,rstsent,rstrcvd,qslsent,qslrcvd,prefix,note\n"
            "1,DL0AB,890305,0000,7,CW,599,\" 59\",N,N,DL,\"QSL, VIA \"\"BURO\"\"\"\n"
            "3,DL2AB,890305,0014,7,CW,599,\" 59\",Y,N,DL,\n"
            "4,DL3AB,890305,0021,14,CW,599,\" 59\",N,N,DL,\n");
  ToolRun by_record = tarvin_db("-C " + dir() + " dump Test");
  EXPECT_EQ(by_record.out, dump.out) << "record order is the default";
  EXPECT_EQ(tarvin_db("-C " + dir() + " dump Test --order sideways").status, 2);
  EXPECT_EQ(tarvin_db("-C " + dir() + " frobnicate").status, 2);
  EXPECT_EQ(tarvin_db("-C /no/such/dir check Test").status, 2);
}

// A log that a writer left open, or whose indexes a killed import still owes, is listed as it
// is, with a word on standard error of what the list may lack and what mends it; nothing of the
// set is written.
TEST_F(ToolTest, DumpOfALogLeftOpenOrWithIndexesStillToBuildSaysSo) {
  struct Case {
    const char* name;
    bool deferred;
    const char* says;
  } cases[] = {
      {"left open", false,
       "tarvin-db: Test: its last writer did not close it cleanly, so this list may miss QSOs or be out of order; "
       "the next writing open or tarvin-db rebuild Test repairs it\n"},
      {"indexes deferred, closed", true,
       "tarvin-db: Test: the indexes of an import that did not finish are still to be made, so this list may miss "
       "QSOs or be out of order; the next writing open or tarvin-db rebuild Test makes them\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : std::filesystem::directory_iterator(dir_)) std::filesystem::remove(e.path());
    logdb::INITTACCESS();
    make_log(4);
    // Taken while the log is still sound. It serves for both orders below, since call order and
    // record order agree here.
    const std::string listed = tarvin_db("-C " + dir() + " dump Test --order call").out;
    {
      // The lock lives only in this block. In the first case it is released without mark_closed,
      // so the open mark stays in place. In the second the log is closed after the indexes were
      // deferred, so only the debt of the indexes remains.
      logdb::SetLock writer;
      ASSERT_EQ(logdb::lock_for_writing(writer, "Test", "The log Test").outcome, logdb::LockOutcome::kTaken);
      ASSERT_TRUE(logdb::mark_open(writer));
      if (c.deferred) {
        ASSERT_TRUE(logdb::begin_deferred_indexes(writer));
        logdb::mark_closed(writer);
      }
    }  // released as a killed writer's lock is
    // Keyed by file name, so the comparison at the end notices a file that was added or removed as
    // well as changed bytes.
    std::map<std::string, std::vector<uint8_t>> before;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) before[e.path().filename()] = file_bytes(e.path());
    for (const char* order : {"call", "record"}) {
      SCOPED_TRACE(order);
      ToolRun dump = tarvin_db("-C " + dir() + " dump Test --order " + order);
      EXPECT_EQ(dump.status, 1) << dump.out;
      // run_shell merges both outputs, so this also demands that the notice comes out whole before
      // the first line of the list. The status is 1 although the list itself is complete.
      EXPECT_EQ(dump.out, c.says + listed);
    }
    std::map<std::string, std::vector<uint8_t>> after;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) after[e.path().filename()] = file_bytes(e.path());
    EXPECT_TRUE(after == before) << "a dump writes nothing";
  }
}

// Files that may not be written and a directory where no lock file can be made: the readers
// read without a lock file of their own. Root writes anything, so the runs give up root first.
TEST_F(ToolTest, CheckAndLookupReadFilesAndADirectoryThatMayNotBeWritten) {
  make_log(4);
  const std::string as_reader = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  // Modes 0555 and 0444 still let any user enter the directory and read the files; only making,
  // removing and writing are barred.
  const auto writable = [&](bool yes) {
    ::chmod(dir().c_str(), yes ? 0755 : 0555);
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) ::chmod(entry.path().c_str(), yes ? 0644 : 0444);
  };
  // Runs on every way out of the test, a failed assertion included. A directory left at 0555 would
  // not let an ordinary user delete the files in it.
  struct Restore {
    std::function<void()> f;
    ~Restore() { f(); }
  } restore{[&] { writable(true); }};
  // The round with lock files must come first, because the second one removes them for good.
  for (const bool lock_files : {true, false}) {
    SCOPED_TRACE(lock_files ? "lock files beside the data" : "no lock file, none can be made");
    // The round before left everything read-only, and the lock files cannot be removed from such a
    // directory.
    writable(true);
    if (!lock_files) {
      std::filesystem::remove(dir_ / "Test.LCK");
      std::filesystem::remove(dir_ / "PFXlog.LCK");
    }
    writable(false);
    ToolRun check = tarvin_db(as_reader, "-C " + dir() + " check Test");
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("no problems found"), std::string::npos) << check.out;
    ToolRun lookup = tarvin_db(as_reader, "-C " + dir() + " lookup DL1ABC");
    EXPECT_EQ(lookup.status, 0) << lookup.out;
    EXPECT_NE(lookup.out.find("DL1ABC\t"), std::string::npos) << lookup.out;
    EXPECT_NE(lookup.out.find("Germany"), std::string::npos) << lookup.out;
    EXPECT_EQ(std::filesystem::exists(dir_ / "Test.LCK"), lock_files) << "a reader makes no lock file";
  }
}

TEST_F(ToolTest, CheckFindsPlantedDamage) {
  // One planted fault: `damage` changes the bytes of `file` in a new log, and `expect` must then
  // appear in what check prints.
  struct Case {
    std::string name;
    std::string file;
    std::function<void(std::vector<uint8_t>&)> damage;
    std::string expect;  // part of the report
  };
  // Page 1 of an index starts here, after the header: its item count is byte 0, its first link
  // starts at byte 1 and the key length of its first item is byte 13. PFXlog.IXC has shorter keys
  // and pages of 929 bytes; the bytes 0x3d 0x07 planted there give 7 * 256 + 61 = 1853. Record n
  // of Test.DAT starts at n * 68, so four records and the header make 340 bytes. With 30 cut off,
  // 310 remain: 272 in whole records and 38 over.
  constexpr std::size_t kPageLength = 1853;
  const std::vector<Case> cases = {
      {"cut data file", "Test.DAT", [](auto& b) { b.erase(b.end() - 30, b.end()); },
       "Test.DAT: end of file: 38 bytes after the last whole record (a cut file?)"},
      {"cut index", "Test.IXC", [](auto& b) { b.resize(kPageLength + 100); }, "Test.IXC: header: root page 1 is outside the file"},
      {"item count 200", "Test.IXC", [](auto& b) { b[kPageLength] = 200; }, "Test.IXC: page 1: item count 200 above 66"},
      {"free list cycle", "Test.DAT",
       [](auto& b) {
         // A free record begins with the four-byte number of the next free one, low byte first, so
         // all four are set to make exactly 2.
         b[2 * 68] = 2;  // record 2, the only free one, links to itself
         b[2 * 68 + 1] = b[2 * 68 + 2] = b[2 * 68 + 3] = 0;
       },
       "Test.DAT: record 2: free list runs in a circle"},
      {"page link cycle", "Test.ixt", [](auto& b) { b[kPageLength + 1] = 1; },
       "Test.ixt: page 1: link to page 1, reached twice (a cycle?)"},
      {"key length byte above the key length", "Test.IXW", [](auto& b) { b[kPageLength + 13] = 25; },
       "Test.IXW: page 1: item 1: key length 25 above the key length 19"},
      {"record size differs", "Test.NOT", [](auto& b) { b[12] = 40; }, "Test.NOT: header: record length 40, expected 41"},
      {"index of another key length", "PFXlog.IXC", [](auto& b) { b[12] = 0x3d; b[13] = 0x07; },
       "PFXlog.IXC: header: record length 1853, expected 929"},
      {"free list count", "Test.DAT", [](auto& b) { b[4] = 3; }, "NUMBERFREE is 3 but the free list holds 1"},
      {"live record with a status", "Test.DAT", [](auto& b) { b[1 * 68] = 7; },
       "Test.DAT: record 1: status 7 of a live record, not 0"},
      {"text longer than its field", "Test.DAT", [](auto& b) { b[3 * 68 + 23] = 13; },
       "Test.DAT: record 3: CALL: length 13 above its 12 characters"},
      {"note longer than its field", "Test.NOT", [](auto& b) { b[41 + 4] = 30; },
       "Test.NOT: record 1: NOTES: length 30 above its 25 characters"},
      {"card sent state the form refuses", "Test.DAT", [](auto& b) { b[4 * 68 + 65] = 'X'; },
       "Test.DAT: record 4: QSLSENT \"X\" is not Y, N or P"},
      {"card received state the form refuses", "Test.DAT", [](auto& b) { b[4 * 68 + 67] = 'P'; },
       "Test.DAT: record 4: QSLRCVD \"P\" is not Y, N or D"},
      {"data header filler", "Test.DAT", [](auto& b) { b[20] = 1; }, "Test.DAT: header: filler byte 20 is 1, not 0"},
      {"index header filler", "Test.IXQ", [](auto& b) { b[1000] = 9; }, "Test.IXQ: header: filler byte 1000 is 9, not 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty directory and a new log, so that damage from the case before
    // cannot add to the report.
    for (const auto& e : std::filesystem::directory_iterator(dir_)) std::filesystem::remove(e.path());
    logdb::INITTACCESS();
    make_log(4);
    damage(c.file, c.damage);
    ToolRun check = tarvin_db("-C " + dir() + " check Test");
    EXPECT_EQ(check.status, 1) << check.out;
    EXPECT_NE(check.out.find(c.expect), std::string::npos) << check.out;
    // The other subcommands refuse or go on, but never crash or hang.
    const int dump = tarvin_db("-C " + dir() + " dump Test --order datetime").status;
    // A crash would give a status other than these two, whether the shell passes it on or
    // run_shell turns it into -1.
    EXPECT_TRUE(dump == 0 || dump == 1);
  }
}

TEST_F(ToolTest, KeysOutOfStepAreReportedAndRebuildRepairsThem) {
  // A page holds at most 66 items, so the 119 live QSOs need more than one page in each index of
  // calls.
  make_log(120);
  // Take one key out and put a wrong one in, through the layer, as a faulty program might.
  logdb::INITTACCESS();
  logdb::INDEXFILE x;
  logdb::OPENINDEX(x, "Test.IXC", 19, logdb::DUPLICATES);
  // QSO 5 is record 6, on band 14 as 5 is odd. The key must match the one make_log stored to the
  // letter, or DELETEKEY finds nothing and the assertion stops the test.
  logdb::TAKEYSTR gone = "DL5AB\\14\\CW";
  int32_t six = 6;
  logdb::DELETEKEY(x, six, gone);
  ASSERT_TRUE(logdb::OK);
  logdb::TAKEYSTR wrong = "XX1XX\\14\\CW";
  logdb::ADDKEY(x, 7, wrong);
  // Record 2 is the deleted one, so this entry is wrong although its key once belonged there. The
  // entry for record 7 stands beside that record's right one.
  logdb::TAKEYSTR deleted = "DL1AB\\14\\CW";
  logdb::ADDKEY(x, 2, deleted);
  logdb::CLOSEINDEX(x);
  std::filesystem::remove("Test.IXQ");

  ToolRun check = tarvin_db("-C " + dir() + " check Test");
  EXPECT_EQ(check.status, 1);
  for (const char* want : {"Test.IXC: record 6: no entry \"DL5AB\\14\\CW\" for this record of Test.DAT",
                           "Test.IXC: entry \"XX1XX\\14\\CW\" -> 7: record 7 of Test.DAT has another key",
                           "Test.IXC: entry \"DL1AB\\14\\CW\" -> 2: record 2 of Test.DAT is deleted",
                           "Test.IXQ: file: missing"})
    EXPECT_NE(check.out.find(want), std::string::npos) << want << "\n" << check.out;

  // Notes cannot be derived from the other files, so a rebuild must leave them byte for byte as
  // they were.
  const auto notes_before = file_bytes("Test.NOT");
  ToolRun rebuild = tarvin_db("-C " + dir() + " rebuild Test");
  EXPECT_EQ(rebuild.status, 0) << rebuild.out;
  EXPECT_NE(rebuild.out.find("no problems found"), std::string::npos) << rebuild.out;
  EXPECT_EQ(file_bytes("Test.NOT"), notes_before);
  // A separate check is needed here: the closing check of the rebuild leaves out the indexes it
  // has just made.
  EXPECT_EQ(tarvin_db("-C " + dir() + " check Test").status, 0);
}

TEST_F(ToolTest, DumpInIndexOrderListsEveryLiveQsoOnce) {
  make_log(4);
  // Record 3 loses its call-sign entry and record 1 gains a second one.
  logdb::INITTACCESS();
  logdb::INDEXFILE x;
  logdb::OPENINDEX(x, "Test.IXC", 19, logdb::DUPLICATES);
  // QSO 2 is record 3, on band 7.
  logdb::TAKEYSTR gone = "DL2AB\\7\\CW";
  int32_t three = 3;
  logdb::DELETEKEY(x, three, gone);
  ASSERT_TRUE(logdb::OK);
  logdb::TAKEYSTR again = "ZZ9ZZ\\7\\CW";
  // ZZ9ZZ sorts behind all the DL calls, so the index now leads to the records 1, 4 and 1 again.
  logdb::ADDKEY(x, 1, again);
  logdb::CLOSEINDEX(x);

  ToolRun dump = tarvin_db("-C " + dir() + " dump Test --order call");
  EXPECT_EQ(dump.status, 1) << dump.out;
  std::vector<std::string> rows;
  std::size_t start = 0;
  // Notices and list arrive mixed in one text. A line counts as a row when it starts with a digit,
  // which leaves out the column heading; its record number is what stands before the first comma.
  for (std::size_t nl; (nl = dump.out.find('\n', start)) != std::string::npos; start = nl + 1) {
    const std::string line = dump.out.substr(start, nl - start);
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') rows.push_back(line.substr(0, line.find(',')));
  }
  // The second entry of record 1 is dropped, and record 3, which the index no longer reaches, is
  // added at the end. So each live QSO is listed once, but the status is 1.
  EXPECT_EQ(rows, (std::vector<std::string>{"1", "4", "3"})) << dump.out;
  EXPECT_NE(dump.out.find("record 3 is not in Test.IXC"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("record 1 has more than one entry in Test.IXC"), std::string::npos) << dump.out;
}

TEST_F(ToolTest, TranslationWhoseCodeIsNotTheStartOfItsInputIsReported) {
  make_log(2);
  logdb::INITTACCESS();
  logdb::DATAFILE d;
  logdb::INDEXFILE x;
  logdb::MAKEFILE(d, "PFXTrans.DAT", logdb::PREFIXTRANSREC::kSize);
  logdb::MAKEINDEX(x, "PFXTrans.IXC", 5, logdb::DUPLICATES);
  // RA9AB is the first five characters of RA9ABC and must pass. UA9XYZ would need UA9XY, so UA0 in
  // record 2 is the single problem expected.
  for (auto [code, in] : {std::pair{"RA9AB", "RA9ABC"}, std::pair{"UA0", "UA9XYZ"}}) {
    logdb::PREFIXTRANSREC t;
    t.PREFIXTRANSCODE = code;
    t.INPREFIX = in;
    t.OUTPREFIX = "UA9";
    int32_t r = 0;
    logdb::ADDREC(d, r, t);
    logdb::FXTRANSCODESTR k = logdb::translation_key(t);
    logdb::ADDKEY(x, r, k);
  }
  logdb::CLOSEINDEX(x);
  logdb::CLOSEFILE(d);
  ToolRun check = tarvin_db("-C " + dir() + " check Test");
  EXPECT_EQ(check.status, 1) << check.out;
  EXPECT_NE(check.out.find("PFXTrans.DAT: record 2: key \"UA0\" is not the first five characters of \"UA9XYZ\""),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("1 problem found"), std::string::npos) << check.out;
}

// The closing check leaves out only the indexes the rebuild has just made from the records.
TEST_F(ToolTest, TheClosingCheckOfARebuildReadsWhatTheRebuildDidNotMake) {
  make_log(4);
  // Record 1 starts one record length into the file, after the header, and the length of its text
  // is byte 4 of the record.
  damage("Test.NOT", [](auto& b) { b[logdb::NOTESREC::kSize + 4] = 200; });  // note 1's text length
  damage("Test.DAT", [](auto& b) { b[3 * logdb::QSOREC::kSize + 53] = 'X'; });  // QSO 3's mode "XW"
  ToolRun rebuild = tarvin_db("-C " + dir() + " rebuild Test");
  EXPECT_EQ(rebuild.status, 1) << rebuild.out;
  // Three is the four QSOs less the deleted one. QSO 3 is indexed despite its mode, since the
  // indexes are made from the records as they stand; the status 1 comes from the closing check.
  EXPECT_NE(rebuild.out.find("Test.IXC: rebuilt with 3 QSOs"), std::string::npos) << rebuild.out;
  for (const char* want : {"Test.NOT: record 1: NOTES: length 200 above its 25 characters",
                           "Test.DAT: record 3: MODE \"XW\" is not CW, SSB or ASK", "Test: 2 problems found"})
    EXPECT_NE(rebuild.out.find(want), std::string::npos) << want << "\n" << rebuild.out;
}

TEST_F(ToolTest, RebuildRefusesADamagedDataFile) {
  make_log(4);
  // Byte 0 belongs to the header's link to the first free record. The file ends at record 4, so 99
  // leads outside it.
  damage("Test.DAT", [](auto& b) { b[0] = 99; });
  ToolRun rebuild = tarvin_db("-C " + dir() + " rebuild Test");
  EXPECT_EQ(rebuild.status, 1);
  EXPECT_NE(rebuild.out.find("free list points to record 99, outside the file"), std::string::npos) << rebuild.out;
  EXPECT_NE(rebuild.out.find("cannot rebuild"), std::string::npos);
}

TEST_F(ToolTest, ADamagedReferenceFileStopsLookupAndImportWithTheReport) {
  make_log(2);
  {
    std::ofstream cty("mini.dat");
    // The colon form of the country file, which import-cty reads: one entity with the primary
    // prefix DL and the aliases DF and DL.
    cty << "Fed. Rep. of Germany:      14:  28:  EU:   51.00:   -10.00:    -1.0:  DL:\n    DF,DL;\n";
  }
  // The root page of the prefix index claims 200 items.
  damage("PFXlog.IXC", [](auto& b) { b[929] = 200; });
  // Unlike check, which lists damage and goes on, these commands meet it through the record layer.
  // Its fatal error ends the program with the report and status 1. The byte changed is the first
  // of page 1, as pages of this index are 929 bytes long.
  for (const char* command : {"lookup DL1ABC", "import-cty mini.dat"}) {
    SCOPED_TRACE(command);
    ToolRun run = tarvin_db("-C " + dir() + " " + command);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("Error 100: Disk read error"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("File: PFXlog.IXC"), std::string::npos) << run.out;
  }
}

// tarvin-db started with `args`, killed with SIGKILL after `micros` microseconds unless it ended
// before; true when the kill came first.
bool run_and_kill(const std::string& dir, const std::vector<std::string>& args, long micros) {
  const char* bin = std::getenv("TARVIN_BIN");
  const std::string program = std::string(bin ? bin : ".") + "/tarvin-db";
  const pid_t pid = ::fork();
  // The child sends both outputs to /dev/null, so the messages of the many killed runs do not mix
  // with those of the test.
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<const char*> argv = {program.c_str(), "-C", dir.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    ::execv(program.c_str(), const_cast<char* const*>(argv.data()));
    // Reached only when execv fails. _Exit skips the exit handlers and the unwritten output
    // buffers that the child copied from the test program.
    std::_Exit(127);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    // With WNOHANG waitpid returns 0 while the child still runs. Once it returns the pid, the
    // child is reaped and the number may go to another process, so no signal may be sent after
    // that.
    if (::waitpid(pid, &status, WNOHANG) == pid) return false;
    ::usleep(100);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  // The child may end between the last poll and the signal. The status then shows a normal exit,
  // and the run does not count as killed.
  return WIFSIGNALED(status);
}

// Kills a run at a random moment within `full` microseconds, the time a whole run took; a run
// that ends first tells how long a run takes now (a busy machine measured the first one slow).
bool kill_within(long& full, const std::string& dir, const std::vector<std::string>& args, std::mt19937& rng) {
  // Gives 0 to `full`, both included; the + 1 also keeps the divisor from being 0.
  const long at = static_cast<long>(rng() % static_cast<unsigned>(full + 1));
  const auto start = std::chrono::steady_clock::now();
  if (run_and_kill(dir, args, at)) return true;
  // `full` can only shrink. If it was 40000 and this run ended by itself after 15000, later kills
  // fall within 15000 and are likelier to hit a run still at work.
  full = std::min(full, static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - start).count()));
  return false;
}

long time_of_run(const std::string& dir, const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  // The limit is 60 seconds; a run that takes longer is killed and counts as that long.
  run_and_kill(dir, args, 60'000'000);
  return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - start).count());
}

TEST_F(ToolTest, AKilledRebuildLeavesALogThatTheNextOpenRepairs) {
  make_log(3000);
  // This run goes to its end unless it passes the limit, and its time is the first range for the
  // kills.
  long full = time_of_run(dir(), {"rebuild", "Test"});
  // A fixed seed repeats the same random numbers, but the moments still vary with the measured
  // time.
  std::mt19937 rng(5);
  int kills = 0;
  // The log is not made anew between rounds: each rebuild works on what the open of the round
  // before repaired.
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    kills += kill_within(full, dir(), {"rebuild", "Test"}, rng);
    // The layer runs inside the test process too, so its state from the round before is cleared
    // before the files are opened again.
    logdb::INITTACCESS();
    logdb::reset_globvar();
    logdb::RADIDEZIFILENAME = "Test";
    logdb::set_log_messages({[](std::string_view) {}, {}});
    logdb::OPENDATABASE();
    ASSERT_TRUE(logdb::open_refusal().empty()) << logdb::open_refusal();
    // The 3000 QSOs less the one deleted.
    ASSERT_EQ(logdb::USEDRECS(logdb::DATF), 2999);
    for (int i = 0; i < 3000; ++i) {
      if (i == 1) continue;  // deleted by make_log
      char call[16];
      std::snprintf(call, sizeof call, "DL%dAB", i);
      char time[8];
      std::snprintf(time, sizeof time, "%04d", (i * 7) % 2400);
      // Must be built by the same formulas as in make_log, since the keys searched for come from
      // its fields.
      const logdb::QSOREC q = qso(call, "DL", time, i % 2 ? "14" : "7", i % 3 ? "Y" : "N", "N");
      logdb::TARVINCALLBANDMODE by_call = logdb::call_sign_key(q);
      logdb::CODESTR by_date = logdb::date_time_key(q);
      // Only the presence of each key is tested, not the record number. Times repeat from QSO 2400
      // on, so QSO 0 and QSO 2400 share date and time.
      int32_t found = 0;
      logdb::FINDKEY(logdb::CALLINDEXFILE, found, by_call);
      ASSERT_TRUE(logdb::OK) << call;
      logdb::FINDKEY(logdb::DATETIMEINDEXFILE, found, by_date);
      ASSERT_TRUE(logdb::OK) << call;
    }
    // Must come before the check, which would otherwise report this process as a writer at work
    // and end with status 1.
    logdb::CLEANUPDATABASE();
    ToolRun check = tarvin_db("-C " + dir() + " check Test");
    ASSERT_EQ(check.status, 0) << check.out;
  }
  EXPECT_GE(kills, 5) << "most runs were killed on the way (a full run takes " << full << " us)";
}

TEST_F(ToolTest, AKilledImportLeavesTheOldOrTheNewReferenceFiles) {
  make_log(2);
  {
    std::ofstream mini("mini.dat");
    mini << "Fed. Rep. of Germany:      14:  28:  EU:   51.00:   -10.00:    -1.0:  DL:\n    DF,DL;\n";
    std::ofstream cty("big.dat");
    for (int i = 0; i < 1500; ++i) {
      char code[8];
      // Each number gives its own code: 0 becomes X000 and 1499 becomes X5DB. The alias takes the
      // digits after the X, as in Y5DB, so no two lands share a prefix and the import gives 1500
      // prefixes and 1500 translations.
      std::snprintf(code, sizeof code, "X%03X", i);
      cty << "Land " << i << ": 14: 28: EU: 51.00: -10.00: -1.0: " << code << ":\n    " << code << ",Y" << (code + 1)
          << ";\n";
    }
  }
  long full = time_of_run(dir(), {"import-cty", "big.dat"});
  std::mt19937 rng(8);
  int kills = 0;
  std::set<int32_t> counts_seen;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Odd rounds start from whatever the round before left, be it the old or the new set.
    if (round % 2 == 0) {
      // Back to the old set of one prefix, so that each kill may fall between old and new.
      ASSERT_EQ(tarvin_db("-C " + dir() + " import-cty mini.dat").status, 0);
    }
    kills += kill_within(full, dir(), {"import-cty", "big.dat"}, rng);
    logdb::INITTACCESS();
    logdb::reset_globvar();
    logdb::RADIDEZIFILENAME = "Test";
    logdb::set_log_messages({[](std::string_view) {}, {}});
    logdb::OPENDATABASE();  // finishes a replacement that the kill cut
    const int32_t prefixes = logdb::USEDRECS(logdb::DATFPREFIX);
    const int32_t translations = logdb::USEDRECS(logdb::TRANSDATF);
    logdb::CLEANUPDATABASE();
    // Both counts must come from the same import. A pair such as 1 and 1500 would mean that only
    // one of the two files was replaced.
    EXPECT_TRUE((prefixes == 1 && translations == 1) || (prefixes == 1500 && translations == 1500))
        << prefixes << " prefixes, " << translations << " translations";
    counts_seen.insert(prefixes);
    ToolRun check = tarvin_db("-C " + dir() + " check Test");
    ASSERT_EQ(check.status, 0) << check.out;
  }
  EXPECT_GE(kills, 5) << "a full import takes " << full << " us";
}

TEST_F(ToolTest, ReadersSayThatAWriterIsAtWork) {
  make_log(2);
  // The test process itself is the writer. It holds both locks while the commands run as other
  // processes, so the number they report must be its own.
  logdb::SetLock log_writer, reference_writer;
  ASSERT_EQ(logdb::lock_for_writing(log_writer, "Test", "The log Test").outcome, logdb::LockOutcome::kTaken);
  ASSERT_EQ(logdb::lock_for_writing(reference_writer, logdb::kReferenceSetName, "The prefix database").outcome,
            logdb::LockOutcome::kTaken);
  ASSERT_TRUE(logdb::mark_open(log_writer));
  ASSERT_TRUE(logdb::mark_open(reference_writer));
  const std::string by = "(process " + std::to_string(::getpid()) + ")";
  // These three need the log's own set and stop with status 1, rebuild included, which would have
  // to write it.
  for (const char* command : {"check Test", "dump Test", "rebuild Test"}) {
    SCOPED_TRACE(command);
    ToolRun run = tarvin_db("-C " + dir() + " " + command);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(by), std::string::npos) << run.out;
  }
  // A lookup says so and goes on: it follows an editor's changes as they are written.
  ToolRun lookup = tarvin_db("-C " + dir() + " lookup DL1ABC");
  EXPECT_EQ(lookup.status, 0) << lookup.out;
  EXPECT_NE(lookup.out.find("The prefix database is open for writing by"), std::string::npos) << lookup.out;
  EXPECT_NE(lookup.out.find("DL1ABC\t"), std::string::npos) << lookup.out;
}

}  // namespace
