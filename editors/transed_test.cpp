// TRANSED typed on the headless console: folding, keys of five characters shared by several
// entries, Update of the key and of the standard prefix alone, Find, Delete of an entry the
// index lacks, the listing line and a missing index.
#include <gtest/gtest.h>

#include "editors/editor_fixture.h"
#include "editors/record_editor.h"
#include "editors/transed.h"
#include "logdb/globvar.h"
#include "logdb/setlock.h"
#include "logdb/taccess.h"
#include "platform/console.h"
#include "platform/system.h"
#include "toolkit/screen_probe.h"

namespace editors::testing {
namespace {

class TransedTest : public EditorTest {
 protected:
  int run_transed(const std::string& keys) { return run(translation_kind(), keys); }
  // Each index entry reads KEY=record number, so a test sees both the key order and the record a
  // key points to.
  std::vector<std::string> keys_on_disk() { return index_entries("PFXTrans.IXC", 5, true); }
  std::vector<std::string> entries() {
    std::vector<std::string> out;
    // One entry reads KEY:received>standard, in the order of the data file, which lets a test
    // compare the stored key with the prefix it came from.
    for (const auto& t : translations())
      out.push_back(t.PREFIXTRANSCODE.str() + ":" + t.INPREFIX.str() + ">" + t.OUTPREFIX.str());
    return out;
  }
};

TEST_F(TransedTest, ScreenTitlesAndForm) {
  run_transed("");
  EXPECT_NE(screen(1, 1, 80).find("Prefix Translation Database Example"), std::string::npos);
  EXPECT_NE(screen(10, 3, 62).find("Prefix Translation Record"), std::string::npos);
  // The label has 17 characters with its blank and ends at column 18, two left of the value at
  // column 20; the 18 columns read here take in the gap at column 19.
  EXPECT_EQ(form(2, 1, 18), "Received Prefix:  ");
  EXPECT_EQ(form(2, 2, 18), "Standard Prefix:  ");
  EXPECT_EQ(screen(57, 2, 15), "     0 records ");
  EXPECT_TRUE(std::filesystem::exists(dir / "PFXTrans.DAT"));  // a new, empty table
}

TEST_F(TransedTest, AddFoldsBothFieldsAndKeysByTheFirstFiveCharacters) {
  // One A adds both records: Enter on the last field files the first and leaves the form open for
  // the next, F2 files the second and Esc leaves. The second prefix is typed with 14 characters,
  // and the field keeps 13, so the M is lost.
  run_transed(std::string("A") + "ab1cd\rab1\r" + "ab1cdefghijklm\rk" + kF2 + kEsc);
  EXPECT_EQ(entries(), (std::vector<std::string>{"AB1CD:AB1CD>AB1", "AB1CD:AB1CDEFGHIJKL>K"}));
  EXPECT_EQ(keys_on_disk(), (std::vector<std::string>{"AB1CD=1", "AB1CD=2"}));
  EXPECT_EQ(screen(57, 2, 15), "     2 records ");
  expect_check_passes();
}

TEST_F(TransedTest, UpdateToAKeyHeldIsRefusedAndTheOldReceivedPrefixComesBack) {
  make_translations({{"UA9ABC", "UA9"}, {"R1FJ", "R1F"}});
  // UA9ABZ shortens to UA9AB, the key of record 1. Add would accept a shared key, but Update
  // refuses to move a record onto one. The keys end at the message, so the error line can still be
  // read.
  run_transed(std::string("Fr1\rU") + "ua9abz" + kF2);
  EXPECT_TRUE(error_shows("Call taken by another record")) << error_line();
  // The same update again, now with a blank to answer the message and Esc to leave the form, shows
  // that nothing reached the disk.
  run_transed(std::string("Fr1\rU") + "ua9abz" + kF2 + " " + kEsc + "EQ");
  EXPECT_EQ(entries(), (std::vector<std::string>{"UA9AB:UA9ABC>UA9", "R1FJ:R1FJ>R1F"}));
}

TEST_F(TransedTest, UpdateOfTheKeyMovesItAndOfTheStandardPrefixLeavesIt) {
  make_translations({{"UA9ABC", "UA9"}, {"R1FJ", "R1F"}});
  // The first update passes over the received prefix with Enter and changes only CE0, so the key
  // R1FJ stays. The second turns R1FJ into R1FK, and record 2 keeps its number under the new key.
  run_transed(std::string("Fr1\rU") + "\rce0" + kF2 + "U" + "r1fk" + kF2 + "EQ");
  EXPECT_EQ(entries(), (std::vector<std::string>{"UA9AB:UA9ABC>UA9", "R1FK:R1FK>CE0"}));
  EXPECT_EQ(keys_on_disk(), (std::vector<std::string>{"R1FK=2", "UA9AB=1"}));
  expect_check_passes();
}

TEST_F(TransedTest, FindShowsTheFirstEntryAtOrAfterTheText) {
  make_translations({{"UA9ABC", "UA9"}, {"AC4", "A5"}, {"AB1XYZ", "AB"}});
  // No key equals AB, so the search stops at the next one in key order, AB1XY, which is record 3
  // of the file.
  run_transed("Fab\r");
  EXPECT_EQ(form(20, 1, 13), "AB1XYZ       ");
  EXPECT_EQ(form(20, 2, 5), "AB   ");
}

TEST_F(TransedTest, DeleteOfAnEntryTheIndexLacksDeletesItAndGoesOn) {
  make_translations({{"AC4", "A5"}, {"UA9ABC", "UA9"}});
  // The steps are called one by one because the key has to vanish after SETUP: an index already
  // out of step at the start would be rebuilt.
  use_kind(translation_kind());
  SETUP();
  {  // while the program runs, the index loses the key of AC4
    logdb::FXTRANSCODESTR key = "AC4";
    // With duplicate keys allowed, the record number tells which entry of the key is meant.
    int32_t r = 1;
    logdb::DELETEKEY(logdb::PREFIXTRANSINDEXFILE, r, key);
  }
  EditRecord rec = read_record(1);
  ASSERT_EQ(rec.field[0], "AC4");
  int32_t r = 1;
  const int bells = platform::bell_count();
  // Queued before the call, since DELETERECORD waits for a key at its message.
  platform::push_keys(" ");  // the message's key
  DELETERECORD(rec, r);
  EXPECT_EQ(platform::bell_count(), bells + 1);
  EXPECT_EQ(r, 2);  // and the program goes on with the entry that is left
  CLEANUP();
  EXPECT_EQ(entries(), (std::vector<std::string>{"UA9AB:UA9ABC>UA9"}));
  expect_check_passes();
}

TEST_F(TransedTest, AnIndexOutOfStepWithItsRecordsIsRebuiltAtStart) {
  make_translations({{"AC4", "A5"}, {"UA9ABC", "UA9"}});
  {  // as a program killed between a record and its key leaves it
    logdb::INDEXFILE index;
    logdb::OPENINDEX(index, "PFXTrans.IXC", 5, logdb::DUPLICATES);
    logdb::FXTRANSCODESTR key = "AC4";
    int32_t r = 1;
    // Two records now stand beside a single key; the rebuild has to give AC4 its record number 1
    // back.
    logdb::DELETEKEY(index, r, key);
    logdb::CLOSEINDEX(index);
  }
  run_transed("");
  EXPECT_NE(error_line().find("PFXTrans.IXC was out of step: rebuilt from PFXTrans.DAT"), std::string::npos)
      << error_line();
  EXPECT_EQ(keys_on_disk(), (std::vector<std::string>{"AC4=1", "UA9AB=2"}));
  expect_check_passes();
}

TEST_F(TransedTest, MissingIndexBesideItsDataIsRebuiltNotEmptied) {
  make_translations({{"UA9ABC", "UA9"}, {"AC4", "A5"}});
  std::filesystem::remove(dir / "PFXTrans.IXC");
  // The blank answers the notice of the rebuild, and Q then quits.
  run_transed(" Q");
  EXPECT_EQ(entries(), (std::vector<std::string>{"UA9AB:UA9ABC>UA9", "AC4:AC4>A5"}));
  EXPECT_EQ(keys_on_disk(), (std::vector<std::string>{"AC4=2", "UA9AB=1"}));
  expect_check_passes();
}

TEST_F(TransedTest, ATableAnotherProgramWritesRefusesTheStart) {
  make_translations({{"AC4", "A5"}});
  logdb::SetLock other;
  // kTaken means that this test now holds the writer lock, so SETUP cannot get it and the run ends
  // with exit code 1.
  ASSERT_EQ(logdb::lock_for_writing(other, "PFXlog", "The prefix database").outcome, logdb::LockOutcome::kTaken);
  EXPECT_EQ(run_transed(""), 1);
  EXPECT_NE(start_refusal().find("The prefix database is in use by"), std::string::npos) << start_refusal();
  logdb::release(other);
  EXPECT_EQ(entries(), (std::vector<std::string>{"AC4:AC4>A5"}));
}

TEST_F(TransedTest, ScreenListingLineKeepsOneBlankAfterALongReceivedPrefix) {
  make_translations({{"UA9ABCDEF", "UA9"}, {"AC4", "A5"}});
  // L, S and P choose List, Screen and Prefix order, so AC4 comes first although it is record 2.
  run_transed("LSP");
  EXPECT_EQ(screen(3, 2, 33), std::string("AC4     ") + "A5                       ");
  // Nine characters overrun the column of 8, so pad_column adds a single blank and UA9 starts two
  // columns further right than A5 above it.
  EXPECT_EQ(screen(3, 3, 16), "UA9ABCDEF UA9   ");
}

}  // namespace
}  // namespace editors::testing
