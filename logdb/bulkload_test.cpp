#include "logdb/bulkload.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "logdb/bulkbuild.h"
#include "logdb/filecheck.h"
#include "logdb/logops.h"
#include "logdb/notejournal.h"
#include "logdb/setlock.h"
#include "logdb/testutil.h"

namespace logdb {
namespace {

using testing::Entry;
using testing::text_file;
using testing::walk_tree;

class BulkLoadTest : public testing::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    reset_globvar();
    set_log_messages({[this](std::string_view text) { said += std::string(text) + "\n"; }, {}});
  }
  void TearDown() override {
    CLEANUPDATABASE();
    ScratchDir::TearDown();
  }
  void open(std::string_view log) {
    said.clear();
    RADIDEZIFILENAME = log;
    open_log_files();
    ASSERT_TRUE(open_refusal().empty()) << open_refusal();
  }
  // The entries of the five indexes of the open log, in the order of kDerivedIndexes, notes last.
  static std::array<std::vector<Entry>, 5> all_entries() {
    std::array<std::vector<Entry>, 5> out;
    for (std::size_t i = 0; i < 4; ++i) out[i] = walk_tree(*kDerivedIndexes[i].idx);
    out[4] = walk_tree(NOTEINDEXFILE);
    return out;
  }
  static void expect_sound(std::string_view log) {
    for (const Problem& p : check_log_set(log)) ADD_FAILURE() << describe(p);
  }
  // A bulk load of every card state, a note on one QSO in four, cut short by the close of the
  // files (as the exit chain or the fatal hook closes them): its mark and journal stay.
  std::vector<QSOREC> load_cut_short(std::string_view log);
  std::string said;
};

QSOREC qso(int i, std::string_view sent, std::string_view rcvd) {
  static constexpr std::string_view kBands[] = {"14", "7", "3.5"};
  static constexpr std::string_view kModes[] = {"CW", "SSB", "ASK"};
  QSOREC q;
  static constexpr std::string_view kCalls[] = {"DL1ABC", "K1XY", "K2XY", "JA1ZZ", "G3ABC", "K1XY", "DL1ABC"};
  char date[8], time[8];
  std::snprintf(date, sizeof date, "8812%02d", 10 + i % 20);  // dates and times repeat: equal keys
  std::snprintf(time, sizeof time, "1%03d", 100 + i % 50);
  q.CALL = kCalls[i % 7];
  q.PREFIX = i % 3 == 0 ? "DL" : "K";
  q.QSODATE = date;
  q.QSOTIME = time;
  q.BAND = kBands[i % 3];
  q.MODE = kModes[i / 3 % 3];
  q.RSTSENT = "599";
  q.RSTRCVD = "599";
  q.QSLSENT = sent;
  q.QSLRCVD = rcvd;
  return q;
}

// Every card state an import can write, each on several QSOs, and a note on some of them.
std::vector<QSOREC> every_card_state() {
  std::vector<QSOREC> qsos;
  int i = 0;
  for (std::string_view sent : {"Y", "P", "N"})
    for (std::string_view rcvd : {"Y", "N", "D"})
      for (int k = 0; k < 9; ++k) qsos.push_back(qso(i++, sent, rcvd));
  return qsos;
}

// What the importers store for a QSO on the live path: add_qso, and (import-adif) the
// outstanding entry of a card sent and not received.
void add_live(const QSOREC& q, bool outstanding_entry) {
  const int32_t r = add_qso(q).record;
  if (outstanding_entry && derived_qsl_entry(q) == QslEntry::kCardOutstanding) {
    DerivedIndexes qsl;
    qsl.qsl = true;
    add_derived_keys(r, q, qsl);
  }
}

// The note of QSO i (record r) on one QSO in four, as the live path or a bulk load stores it.
void store_note_of(int i, const QSOREC& q, int32_t r, bool bulk) {
  if (i % 4 != 0) return;
  NOTESREC n;
  n.NOTES = "NOTE " + std::to_string(i);
  if (bulk) {
    bulk_add_note(n, q, r);
  } else {
    store_note(n, q);
  }
}

std::vector<QSOREC> BulkLoadTest::load_cut_short(std::string_view log) {
  open(log);
  const std::vector<QSOREC> qsos = every_card_state();
  EXPECT_TRUE(begin_bulk_load());
  for (std::size_t i = 0; i < qsos.size(); ++i)
    store_note_of(static_cast<int>(i), qsos[i], bulk_add_qso(qsos[i]), true);
  CLEANUPDATABASE();
  return qsos;
}

TEST_F(BulkLoadTest, EveryIndexHoldsWhatTheLivePathWouldHaveStored) {
  const std::vector<QSOREC> all = every_card_state();
  std::vector<QSOREC> no_label_sent;  // resload's QSOs: QSLSENT "Y" or "N" ("P" only comes from ADIF)
  for (const QSOREC& q : all)
    if (q.QSLSENT != "P") no_label_sent.push_back(q);
  struct Case {
    const char* name;
    const std::vector<QSOREC>& qsos;
    bool outstanding_entry;
  };
  for (const Case& c : {Case{"import-adif", all, true}, Case{"resload", no_label_sent, false}}) {
    SCOPED_TRACE(c.name);
    open(std::string("LIVE") + c.name);
    for (std::size_t i = 0; i < c.qsos.size(); ++i) {
      add_live(c.qsos[i], c.outstanding_entry);
      store_note_of(static_cast<int>(i), c.qsos[i], 0, false);
    }
    const auto live = all_entries();
    CLEANUPDATABASE();

    const std::string log = std::string("BULK") + c.name;
    open(log);
    ASSERT_TRUE(begin_bulk_load());
    EXPECT_TRUE(bulk_load_active());
    EXPECT_NE(text_file(lock_file_name(log)).find("indexes-deferred"), std::string::npos);
    for (std::size_t i = 0; i < c.qsos.size(); ++i)
      store_note_of(static_cast<int>(i), c.qsos[i], bulk_add_qso(c.qsos[i]), true);
    EXPECT_TRUE(walk_tree(CALLINDEXFILE).empty()) << "the keys wait for the end";
    EXPECT_TRUE(walk_tree(NOTEINDEXFILE).empty()) << "the notes' keys wait as well";
    EXPECT_TRUE(std::filesystem::exists(log + ".NOJ"));
    int64_t heard = 0;
    finish_bulk_load([&](int64_t done, int64_t) { heard = done; });
    EXPECT_FALSE(bulk_load_active());
    const auto bulk = all_entries();
    for (std::size_t i = 0; i < bulk.size(); ++i) EXPECT_EQ(bulk[i], live[i]) << "index " << i;
    EXPECT_GT(bulk[3].size(), 0u);
    EXPECT_EQ(text_file(lock_file_name(log)).find("indexes-deferred"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(log + ".NOJ"));
    CLEANUPDATABASE();
    expect_sound(log);
    open(log);
    EXPECT_EQ(said, "") << "closed cleanly: no repair";
    CLEANUPDATABASE();
  }
}

TEST_F(BulkLoadTest, ALogThatHoldsAnythingKeepsTheLivePath) {
  // A live QSO.
  open("HELD");
  add_qso(qso(1, "Y", "N"));
  EXPECT_FALSE(begin_bulk_load());
  EXPECT_FALSE(bulk_load_active());
  // Its only QSO deleted: empty again, a bulk load may start.
  open("GONE");
  const QSOREC q = qso(2, "Y", "N");
  delete_qso(add_qso(q).record, q);
  EXPECT_TRUE(begin_bulk_load());
  finish_bulk_load();
  // No QSO, but an entry left in the worked-prefix index: not empty.
  open("STRAY");
  TAKEYSTR key = "DL\\14\\CW\\X";
  ADDKEY(WORKPREFIXINDEXFILE, 7, key);
  EXPECT_FALSE(begin_bulk_load());
  EXPECT_EQ(text_file(lock_file_name("STRAY")).find("indexes-deferred"), std::string::npos);
  CLEANUPDATABASE();
  EXPECT_FALSE(begin_bulk_load()) << "no log open";
}

// A note left by a deleted QSO keeps its entry: the notes index is not empty, so the new notes
// get theirs at once and nothing is journalled.
TEST_F(BulkLoadTest, ANotesIndexThatHoldsEntriesTakesTheNewNotesAtOnce) {
  open("KEPT");
  const QSOREC gone = qso(3, "Y", "N");
  store_note_of(0, gone, 0, false);
  delete_qso(add_qso(gone).record, gone);
  ASSERT_TRUE(begin_bulk_load());
  EXPECT_FALSE(std::filesystem::exists("KEPT.NOJ"));
  const QSOREC q = qso(5, "N", "N");
  store_note_of(0, q, bulk_add_qso(q), true);
  EXPECT_EQ(walk_tree(NOTEINDEXFILE).size(), 2u);
  finish_bulk_load();
  EXPECT_EQ(walk_tree(NOTEINDEXFILE).size(), 2u);
  CLEANUPDATABASE();
  expect_sound("KEPT");
}

// The journal is read to its last whole pair (a kill may cut the last one), and one that the
// lock file does not name (a load killed as it began) goes at the next open.
TEST_F(BulkLoadTest, TheNoteJournalIsReadToItsLastWholePairAndAStaleOneGoes) {
  open("JRN");
  ASSERT_TRUE(begin_bulk_load());
  const QSOREC q = qso(1, "Y", "N");
  const int32_t r = bulk_add_qso(q);
  store_note_of(0, q, r, true);
  store_note_of(0, q, r, true);
  sync_bulk_notes();
  EXPECT_EQ(read_note_journal(), (std::vector<std::pair<int32_t, int32_t>>{{1, r}, {2, r}}));
  std::filesystem::resize_file("JRN.NOJ", 13);
  EXPECT_EQ(read_note_journal(), (std::vector<std::pair<int32_t, int32_t>>{{1, r}}));
  finish_bulk_load();
  CLEANUPDATABASE();

  std::ofstream("JRN.NOJ", std::ios::binary) << std::string(16, '\1');
  open("JRN");
  EXPECT_EQ(said, "");
  EXPECT_FALSE(std::filesystem::exists("JRN.NOJ"));
  EXPECT_EQ(walk_tree(NOTEINDEXFILE).size(), 2u);
}

// The exit chain or the fatal hook closes the files in the middle of a bulk load: the close is
// clean, but the mark stays, and the next writing open makes all four indexes.
TEST_F(BulkLoadTest, ALoadCutShortIsMadeWholeByTheNextOpen) {
  const std::vector<QSOREC> qsos = load_cut_short("CUT");
  const std::string lock = text_file(lock_file_name("CUT"));
  EXPECT_NE(lock.find("\nclosed\n"), std::string::npos) << lock;
  EXPECT_NE(lock.find("indexes-deferred"), std::string::npos) << lock;
  EXPECT_FALSE(check_log_set("CUT").empty()) << "the indexes miss the QSOs until the next open";

  open("CUT");
  EXPECT_NE(said.find("an import into the empty log had not built its indexes"), std::string::npos) << said;
  EXPECT_NE(said.find("made from " + std::to_string(qsos.size()) + " QSOs"), std::string::npos) << said;
  EXPECT_NE(said.find(std::to_string((qsos.size() + 3) / 4) + " notes of the import entered in the notes index"),
            std::string::npos) << said;
  EXPECT_EQ(said.find("freed"), std::string::npos) << said;
  EXPECT_FALSE(std::filesystem::exists("CUT.NOJ"));
  EXPECT_FALSE(bulk_load_active());
  EXPECT_EQ(walk_tree(DATETIMEINDEXFILE).size(), qsos.size());
  EXPECT_EQ(walk_tree(NOTEINDEXFILE).size(), (qsos.size() + 3) / 4);
  CLEANUPDATABASE();
  EXPECT_EQ(text_file(lock_file_name("CUT")).find("indexes-deferred"), std::string::npos);
  expect_sound("CUT");

  // What the repair made is what a finished load gives.
  open("WHOLE");
  ASSERT_TRUE(begin_bulk_load());
  for (std::size_t i = 0; i < qsos.size(); ++i)
    store_note_of(static_cast<int>(i), qsos[i], bulk_add_qso(qsos[i]), true);
  finish_bulk_load();
  const auto whole = all_entries();
  CLEANUPDATABASE();
  open("CUT");
  EXPECT_EQ(said, "");
  EXPECT_EQ(all_entries(), whole);
}

// A log whose files are moved to another name, its lock file and note journal with them, while
// the mark of a load cut short stands: its next open under the new name gives every journalled
// note its entry, and frees none of them.
TEST_F(BulkLoadTest, ALogMovedToAnotherNameWithItsMarkStandingKeepsTheNotesOfItsLoad) {
  const std::vector<QSOREC> qsos = load_cut_short("OLD");
  ASSERT_TRUE(std::filesystem::exists("OLD.NOJ"));
  for (const auto& file : std::filesystem::directory_iterator("."))
    if (const std::string name = file.path().filename().string(); name.starts_with("OLD."))
      std::filesystem::rename(name, "moved" + name.substr(3));  // another case as well

  open("MOVED");
  EXPECT_NE(said.find(std::to_string((qsos.size() + 3) / 4) + " notes of the import entered in the notes index"),
            std::string::npos) << said;
  EXPECT_EQ(said.find("freed"), std::string::npos) << said;
  EXPECT_EQ(walk_tree(NOTEINDEXFILE).size(), (qsos.size() + 3) / 4);
  EXPECT_FALSE(std::filesystem::exists("moved.NOJ"));
  CLEANUPDATABASE();
  expect_sound("MOVED");
}

// The record files and indexes of a log are deleted while the mark of a load cut short stands,
// its lock file and journal left behind: the new log made in their place takes neither. The
// mark would repair the new log at every open until one finished it, and the journal's pairs
// name records of the files that went: a note of the new log whose entry a kill lost would be
// hung on whichever QSO now has the record a pair names.
TEST_F(BulkLoadTest, ANewLogMadeWhereACutShortLoadsFilesWereDeletedTakesNeitherItsMarkNorItsJournal) {
  const std::vector<QSOREC> qsos = load_cut_short("AGAIN");
  for (const char* ext : {".DAT", ".NOT", ".IXC", ".IXN", ".IXQ", ".IXW", ".ixt"})
    ASSERT_TRUE(std::filesystem::remove(std::string("AGAIN") + ext)) << ext;
  ASSERT_TRUE(std::filesystem::exists("AGAIN.NOJ"));

  open("AGAIN");
  EXPECT_FALSE(std::filesystem::exists("AGAIN.NOJ"));
  EXPECT_EQ(text_file(lock_file_name("AGAIN")).find("indexes-deferred"), std::string::npos);
  // The new log's first QSO has no note, its second the first note record.
  add_qso(qsos[1]);
  store_note_of(0, qsos[0], add_qso(qsos[0]).record, false);
  const auto notes = walk_tree(NOTEINDEXFILE);
  CLEANUPDATABASE();
  open("AGAIN");
  EXPECT_EQ(said, "") << "closed cleanly: nothing to repair";
  EXPECT_EQ(walk_tree(NOTEINDEXFILE), notes);
  CLEANUPDATABASE();
  expect_sound("AGAIN");
}

// A write of the closing build that fails (no file may grow past 64 KiB, as on a full disk) ends
// the program through the ordinary fatal path with the report of the file and the operation,
// whether it fails in an index's own thread (its pages) or while the entries are gathered (a
// sort run that no longer fits the scratch file). The records are on disk already and the mark
// stays, so the next open makes the indexes from every QSO.
TEST_F(BulkLoadTest, AFailedWriteOfTheBuildEndsItAndTheNextOpenBuildsAgain) {
  constexpr int kQsos = 5000;
  const struct {
    const char* log;
    bool small_sort;  // 64 KiB of sort memory: the runs spill to the scratch file
    const char* report;
  } cases[] = {
      {"PAGES", false, "Error 101: Disk write error.*File: PAGES\\.(IXC|ixt|IXW|IXQ)\\.new\n"},
      {"RUNS", true, "Error 101: Disk write error.*File: RUNS\\.(IXC|ixt|IXW|IXQ)\\.new\\.sort\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    const auto build_under_a_limit = [&] {
      open(c.log);
      if (!begin_bulk_load()) std::_Exit(9);
      for (int i = 0; i < kQsos; ++i) bulk_add_qso(qso(i, i % 2 ? "Y" : "N", "N"));
      FLUSHFILE(DATF);  // the records are whole on disk before the limit comes
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{64 << 10, 64 << 10};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      if (c.small_sort) {
        DerivedIndexes all;
        all.call = all.date_time = all.worked = all.qsl = true;
        for (const DerivedIndex& d : kDerivedIndexes) begin_aside(*d.idx, log_file_name(d.ext), kLogKeyLength, DUPLICATES);
        fill_derived_indexes(all, [](const QsoVisitor& visit) { for_each_live_qso(visit); }, 64 << 10);
      } else {
        finish_bulk_load();
      }
      std::_Exit(0);
    };
    EXPECT_EXIT(build_under_a_limit(),
        ::testing::ExitedWithCode(1), c.report);
    open(c.log);
    EXPECT_NE(said.find("an import into the empty log had not built its indexes"), std::string::npos) << said;
    EXPECT_NE(said.find("made from " + std::to_string(kQsos) + " QSOs"), std::string::npos) << said;
    for (const DerivedIndex& d : kDerivedIndexes)
      EXPECT_EQ(walk_tree(*d.idx).size(), d.idx == &QSLPRINTINDEXFILE ? kQsos / 2 : kQsos) << d.ext;
    CLEANUPDATABASE();
    expect_sound(c.log);
  }
}

}  // namespace
}  // namespace logdb
