#include "logdb/openlog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "logdb/filecheck.h"
#include "logdb/logops.h"
#include "logdb/setlock.h"
#include "logdb/testutil.h"

namespace logdb {
namespace {

using testing::Entry;
using testing::file_bytes;
using testing::hex;
using testing::walk_tree;

QSOREC qso(std::string_view call, std::string_view prefix, std::string_view date,
           std::string_view time, std::string_view band, std::string_view mode,
           std::string_view sent, std::string_view rcvd) {
  QSOREC q;
  q.CALL = call;
  q.PREFIX = prefix;
  q.QSODATE = date;
  q.QSOTIME = time;
  q.BAND = band;
  q.MODE = mode;
  q.RSTSENT = "599";
  q.RSTRCVD = " 59";
  q.QSLSENT = sent;
  q.QSLRCVD = rcvd;
  return q;
}

// The note the logger would show for q: the one with the lowest record number under its key.
std::optional<std::string> note_of(const QSOREC& q) {
  CODESTR key = notes_key(q);
  int32_t r = 0;
  FINDKEY(NOTEINDEXFILE, r, key);
  if (!OK) return std::nullopt;
  NOTESREC n;
  GETREC(DATFNOTES, r, n);
  return n.NOTES.str();
}

TEST(RecordImages, QsoRecordLaysItsFieldsAtTheirOffsets) {
  QSOREC q = qso("DL1ABC", "DL", "881225", "1430", "14", "CW", "Y", "N");
  const auto b = to_bytes(q);
  ASSERT_EQ(b.size(), 68u);
  const std::vector<uint8_t> v(b.begin(), b.end());
  EXPECT_EQ(hex(v, 0, 5), "00 00 00 00 00") << "status 0, QSOCODE empty";
  EXPECT_EQ(hex(v, 17, 3), "02 44 4c");
  EXPECT_EQ(hex(v, 23, 7), "06 44 4c 31 41 42 43");
  EXPECT_EQ(hex(v, 36, 7), "06 38 38 31 32 32 35");
  EXPECT_EQ(hex(v, 43, 5), "04 31 34 33 30");
  EXPECT_EQ(hex(v, 48, 3), "02 31 34");
  EXPECT_EQ(hex(v, 52, 3), "02 43 57");
  EXPECT_EQ(hex(v, 56, 4), "03 35 39 39");
  EXPECT_EQ(hex(v, 60, 4), "03 20 35 39");
  EXPECT_EQ(hex(v, 64, 4), "01 59 01 4e");
  QSOREC back;
  back.unpack(b.data());
  EXPECT_EQ(to_bytes(back), b);
}

TEST(RecordImages, OtherRecordsAndDamagedLengths) {
  NOTESREC n;
  n.NOTES = "QSL VIA BURO";
  EXPECT_EQ(to_bytes(n).size(), 41u);
  EXPECT_EQ(to_bytes(n)[4], 12);
  EXPECT_EQ(to_bytes(n)[30], 0) << "QSLMANAGER starts at 30";
  PREFIXREC p;
  p.PREFIXCODE = "VE3";
  p.ACTUALPREFIX = "VE";
  p.COUNTRY = "Canada";
  p.LATITUDE = "43.7";
  p.LONGITUDE = "79.4";
  const auto pb = to_bytes(p);
  EXPECT_EQ(pb.size(), 53u);
  EXPECT_EQ(pb[10], 2);
  EXPECT_EQ(pb[16], 6);
  EXPECT_EQ(pb[37], 4);
  EXPECT_EQ(pb[45], 4);
  PREFIXTRANSREC t;
  t.INPREFIX = "LONGPREFIX123";
  t.PREFIXTRANSCODE = translation_key(t.INPREFIX);
  t.OUTPREFIX = "UA";
  const auto tb = to_bytes(t);
  EXPECT_EQ(tb.size(), 30u);
  EXPECT_EQ(std::string(tb.begin() + 5, tb.begin() + 10), "LONGP");
  EXPECT_EQ(tb[10], 13);
  EXPECT_EQ(tb[24], 2);
  // A length byte above the field's size is cut to the field.
  auto bad = to_bytes(qso("K1A", "K", "880101", "0000", "7", "CW", "N", "N"));
  bad[23] = 200;
  QSOREC q;
  q.unpack(bad.data());
  EXPECT_EQ(q.CALL.size(), 12u);
}

TEST(KeyBuilders, EveryKeyForm) {
  const QSOREC a = qso("DL1ABC", "DL", "881225", "1430", "14", "CW", "Y", "N");
  const QSOREC long_call = qso("VP2VABCDEFGH", "VP2VA", "890101", "0005", "3.5", "SSB", "Y", "Y");
  struct Case {
    std::string name;
    std::string got;
    std::string want;
  };
  CODESTR cut = call_sign_key(long_call);  // what the index keeps
  TAKEYSTR print_cut = card_to_print_key(long_call);
  const std::vector<Case> cases = {
      {"call", call_sign_key(a).str(), "DL1ABC\\14\\CW"},
      {"call of 12 characters on 3.5 SSB", call_sign_key(long_call).str(), "VP2VABCDEFGH\\3.5\\SSB"},
      {"... as stored", cut.str(), "VP2VABCDEFGH\\3.5\\SS"},
      {"date-time", date_time_key(a).str(), "8812251430"},
      {"worked, not confirmed", worked_prefix_key(a).str(), "DL\\14\\CW\\X"},
      {"worked, confirmed", worked_prefix_key(long_call).str(), "VP2VA\\3.5\\SSB\\C"},
      {"worked, from fields", worked_prefix_key("DL", "7", "SSB", true).str(), "DL\\7\\SSB\\C"},
      {"worked prefix start", worked_prefix_start("DL").str(), "DL\\"},
      {"card to print", card_to_print_key(a).str(), "SENDDLDL1ABC"},
      {"card to print, 5 + 12 characters", print_cut.str(), "SENDVP2VAVP2VABCDEF"},
      {"card outstanding", card_outstanding_key(a).str(), "DL1ABCCW14"},
      {"notes", notes_key(a).str(), "DL1ABC1430"},
      {"prefix", prefix_key("VE3").str(), "VE3"},
      {"translation", translation_key("ABCDEFG").str(), "ABCDE"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  EXPECT_EQ(call_sign_key(long_call).size(), 20u);
  EXPECT_LT(call_sign_key("K1A", "10", "CW"), call_sign_key("K1A", "14", "CW"));
  EXPECT_LT(call_sign_key("K1A", "1.8", "CW"), call_sign_key("K1A", "10", "CW"));
  EXPECT_LT(worked_prefix_key("DL", "14", "CW", true), worked_prefix_key("DL", "14", "CW", false));
  EXPECT_LT(worked_prefix_key("DL1", "14", "CW", true), worked_prefix_start("DL"))
      << "a longer prefix sorts before the shorter one's entries";
}

class LogTest : public testing::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    reset_globvar();
    RADIDEZIFILENAME = "Rivodovu";
    said.clear();
    set_log_messages({[this](std::string_view text) { said += std::string(text) + "\n"; }, {}});
  }
  void TearDown() override {
    CLEANUPDATABASE();
    ScratchDir::TearDown();
  }
  static std::vector<Entry> entries(INDEXFILE& idx) { return walk_tree(idx); }
  std::string said;  // the messages of OPENDATABASE, one a line
};

TEST_F(LogTest, NewLogNameMakesSevenEmptyFilesAndOpensTheReferenceFiles) {
  // Reference files present in other spellings: opened, never created.
  DATAFILE d;
  INDEXFILE i;
  MAKEFILE(d, "PFXLOG.DAT", 53);
  CLOSEFILE(d);
  MAKEINDEX(i, "pfxlog.ixc", 5, DUPLICATES);
  CLOSEINDEX(i);
  OPENDATABASE();
  for (const char* name : {"Rivodovu.DAT", "Rivodovu.NOT", "Rivodovu.IXC", "Rivodovu.IXN",
                           "Rivodovu.IXQ", "Rivodovu.IXW", "Rivodovu.ixt"})
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
  EXPECT_EQ(USEDRECS(DATF), 0);
  EXPECT_TRUE(is_open(DATFPREFIX));
  EXPECT_TRUE(is_open(PREFIXINDEXFILE));
  EXPECT_FALSE(is_open(TRANSDATF));
  EXPECT_FALSE(std::filesystem::exists("PFXTrans.DAT"));
  EXPECT_FALSE(std::filesystem::exists("PFXlOG.DAT")) << "the existing spelling is used";
  const std::string screen = said;
  EXPECT_EQ(screen.find("At least one PFXlog.xxx file failed to open"), std::string::npos);
  EXPECT_NE(screen.find("At least one PFXTrans.xxx file failed to open"), std::string::npos);
}

TEST_F(LogTest, AddChangeAndDeleteKeepTheIndexesInStep) {
  OPENDATABASE();
  const QSOREC a = qso("DL1ABC", "DL", "881225", "1430", "14", "CW", "Y", "N");
  const QSOREC b = qso("K1A", "K", "881226", "0100", "7", "SSB", "N", "Y");
  const AddQsoResult ra = add_qso(a);
  const AddQsoResult rb = add_qso(b);
  EXPECT_TRUE(ra.all_ok() && rb.all_ok());
  ASSERT_EQ(ra.record, 1);
  ASSERT_EQ(rb.record, 2);
  EXPECT_EQ(entries(CALLINDEXFILE), (std::vector<Entry>{{"DL1ABC\\14\\CW", 1}, {"K1A\\7\\SSB", 2}}));
  EXPECT_EQ(entries(DATETIMEINDEXFILE), (std::vector<Entry>{{"8812251430", 1}, {"8812260100", 2}}));
  EXPECT_EQ(entries(WORKPREFIXINDEXFILE), (std::vector<Entry>{{"DL\\14\\CW\\X", 1}, {"K\\7\\SSB\\C", 2}}));
  EXPECT_EQ(entries(QSLPRINTINDEXFILE), (std::vector<Entry>{{"SENDDLDL1ABC", 1}}))
      << "a new QSO with QSLRCVD Y and QSLSENT N gets no QSL entry";

  // Card received for a QSO with QSLSENT N: it goes on the card-to-print list.
  QSOREC b2 = b;
  b2.QSLRCVD = "Y";
  change_qso(2, b, b2, false);
  EXPECT_EQ(entries(QSLPRINTINDEXFILE), (std::vector<Entry>{{"SENDDLDL1ABC", 1}, {"SENDKK1A", 2}}));

  // Labels printed for a: QSLSENT P, card outstanding.
  QSOREC a2 = a;
  a2.QSLSENT = "P";
  remove_qsl_entry(1, a);
  CODESTR outstanding = card_outstanding_key(a2);
  ADDKEY(QSLPRINTINDEXFILE, 1, outstanding);
  PUTREC(DATF, 1, a2);
  EXPECT_EQ(entries(QSLPRINTINDEXFILE), (std::vector<Entry>{{"DL1ABCCW14", 1}, {"SENDKK1A", 2}}));

  // An edit that leaves the card awaited (a report corrected) keeps a on the outstanding list.
  QSOREC a2b = a2;
  a2b.RSTSENT = "579";
  change_qso(1, a2, a2b);
  EXPECT_EQ(entries(QSLPRINTINDEXFILE), (std::vector<Entry>{{"DL1ABCCW14", 1}, {"SENDKK1A", 2}}));
  change_qso(1, a2b, a2);

  // Card received for a: worked-prefix key goes from \X to \C; the change takes it off the
  // outstanding list and re-adds only the card-to-print form, which P does not ask for.
  QSOREC a3 = a2;
  a3.QSLRCVD = "Y";
  change_qso(1, a2, a3, false);
  EXPECT_EQ(entries(WORKPREFIXINDEXFILE), (std::vector<Entry>{{"DL\\14\\CW\\C", 1}, {"K\\7\\SSB\\C", 2}}));
  EXPECT_EQ(entries(QSLPRINTINDEXFILE), (std::vector<Entry>{{"SENDKK1A", 2}}));

  // An edit of call, band and time moves every key.
  QSOREC a4 = a3;
  a4.CALL = "DL2XYZ";
  a4.BAND = "21";
  a4.QSOTIME = "1500";
  change_qso(1, a3, a4);
  EXPECT_EQ(entries(CALLINDEXFILE), (std::vector<Entry>{{"DL2XYZ\\21\\CW", 1}, {"K1A\\7\\SSB", 2}}));
  EXPECT_EQ(entries(DATETIMEINDEXFILE), (std::vector<Entry>{{"8812251500", 1}, {"8812260100", 2}}));
  QSOREC stored;
  GETREC(DATF, 1, stored);
  EXPECT_EQ(to_bytes(stored), to_bytes(a4));

  // Deleting a QSO on the outstanding list removes its entry; its note stays.
  QSOREC c = qso("G3XYZ", "G", "890101", "1200", "28", "CW", "P", "N");
  const int32_t rc = add_qso(c).record;
  CODESTR ck = card_outstanding_key(c);
  ADDKEY(QSLPRINTINDEXFILE, rc, ck);
  NOTESREC n;
  n.NOTES = "NICE SIGNAL";
  const int32_t nr = store_note(n, c);
  delete_qso(rc, c);
  EXPECT_EQ(entries(QSLPRINTINDEXFILE), (std::vector<Entry>{{"SENDKK1A", 2}}));
  EXPECT_EQ(entries(CALLINDEXFILE).size(), 2u);
  EXPECT_EQ(entries(DATETIMEINDEXFILE).size(), 2u);
  EXPECT_EQ(USEDRECS(DATF), 2);
  EXPECT_EQ(entries(NOTEINDEXFILE), (std::vector<Entry>{{"G3XYZ1200", nr}}));
  EXPECT_EQ(note_of(c), "NICE SIGNAL");
  EXPECT_TRUE(remove_note(c, nr));
  EXPECT_FALSE(note_of(c).has_value());
}

TEST_F(LogTest, APrintedLabelLeavesTheQueueAndAnAwaitedCardGoesOnTheOutstandingList) {
  OPENDATABASE();
  const QSOREC waiting = qso("DL1ABC", "DL", "881225", "1430", "14", "CW", "Y", "N");
  const QSOREC received = qso("G3XYZ", "G", "881226", "0100", "7", "SSB", "Y", "Y");
  const QSOREC unwanted = qso("JA1ZZ", "JA", "881227", "0200", "21", "CW", "Y", "D");
  for (const QSOREC& q : {waiting, received, unwanted}) add_qso(q);
  for (int32_t r = 1; r <= 3; ++r) {
    QSOREC q;
    GETREC(DATF, r, q);
    EXPECT_TRUE(mark_label_printed(r, q));
    EXPECT_EQ(q.QSLSENT, "P");
    QSOREC stored;
    GETREC(DATF, r, stored);
    EXPECT_EQ(to_bytes(stored), to_bytes(q));
  }
  EXPECT_EQ(entries(QSLPRINTINDEXFILE), (std::vector<Entry>{{"DL1ABCCW14", 1}}));
  // No card-to-print entry (printed already): nothing changes.
  QSOREC again;
  GETREC(DATF, 1, again);
  again.QSLSENT = "Y";
  EXPECT_FALSE(mark_label_printed(1, again));
  EXPECT_EQ(again.QSLSENT, "Y");
  QSOREC stored;
  GETREC(DATF, 1, stored);
  EXPECT_EQ(stored.QSLSENT, "P");
  EXPECT_EQ(entries(QSLPRINTINDEXFILE), (std::vector<Entry>{{"DL1ABCCW14", 1}}));
}

TEST_F(LogTest, FlushLogPutsTheDataHeaderAndTheQslIndexOnDisk) {
  OPENDATABASE();
  add_qso(qso("DL1ABC", "DL", "881225", "1430", "14", "CW", "Y", "N"));
  EXPECT_EQ(file_bytes("Rivodovu.IXQ").size(), 2u * 1853) << "the QSL page was made";
  FLUSHLOG();
  EXPECT_EQ(CHANGES, 0);
  const auto dat = file_bytes("Rivodovu.DAT");
  EXPECT_EQ(dat.size(), 2u * 68);
  const auto ixq = file_bytes("Rivodovu.IXQ");
  EXPECT_EQ(testing::i32_at(ixq, 8), 1) << "the QSL index's root is on disk";
  EXPECT_EQ(testing::i32_at(file_bytes("Rivodovu.IXC"), 8), 0) << "the call index waits for close";
}

TEST_F(LogTest, MissingDerivableIndexesAreRebuiltAndAMissingNotesIndexIsMadeEmpty) {
  OPENDATABASE();
  std::vector<QSOREC> qsos;
  for (int i = 0; i < 150; ++i) {
    char call[16], time[12];
    std::snprintf(call, sizeof call, "W%dAB", i);
    std::snprintf(time, sizeof time, "%04d", i);
    qsos.push_back(qso(call, "W", "890301", time, i % 2 ? "14" : "7", "CW", i % 3 ? "Y" : "P", "N"));
    add_qso(qsos.back());
  }
  delete_qso(5, qsos[4]);
  NOTESREC n;
  n.NOTES = "KEPT";
  store_note(n, qsos[0]);
  const auto want_call = entries(CALLINDEXFILE);
  const auto want_time = entries(DATETIMEINDEXFILE);
  const auto want_worked = entries(WORKPREFIXINDEXFILE);
  CLEANUPDATABASE();
  const auto notes_before = file_bytes("Rivodovu.NOT");
  for (const char* name : {"Rivodovu.IXC", "Rivodovu.ixt", "Rivodovu.IXW", "Rivodovu.IXQ", "Rivodovu.IXN"})
    std::filesystem::remove(name);

  reset_globvar();
  RADIDEZIFILENAME = "Rivodovu";
  platform::reset_console();
  OPENDATABASE();
  EXPECT_EQ(USEDRECS(DATF), 149) << "the QSOs are kept";
  EXPECT_EQ(entries(CALLINDEXFILE), want_call);
  EXPECT_EQ(entries(DATETIMEINDEXFILE), want_time);
  EXPECT_EQ(entries(WORKPREFIXINDEXFILE), want_worked);
  // The QSL entries come from QSLSENT and QSLRCVD: Y to print, P with N outstanding.
  const auto qsl = entries(QSLPRINTINDEXFILE);
  EXPECT_EQ(qsl.size(), 149u);
  EXPECT_NE(std::find(qsl.begin(), qsl.end(), Entry{"W0ABCW7", 1}), qsl.end());
  EXPECT_NE(std::find(qsl.begin(), qsl.end(), Entry{"SENDWW1AB", 2}), qsl.end());
  EXPECT_TRUE(entries(NOTEINDEXFILE).empty());
  EXPECT_EQ(file_bytes("Rivodovu.NOT"), notes_before) << "the notes file is left untouched";
  const std::string screen = said;
  EXPECT_NE(screen.find(rebuilt_index_message("Rivodovu.IXC")), std::string::npos);
  EXPECT_NE(screen.find("Notes index Rivodovu.IXN could not be opened: made a new empty one, "
                        "Rivodovu.NOT left untouched"),
            std::string::npos);
}

TEST_F(LogTest, ExistingLogOpensItsIndexesInTheSetOrder) {
  // The call-sign index comes before the notes index: with both of another key length the
  // report names the call-sign index.
  OPENDATABASE();
  CLEANUPDATABASE();
  for (const char* name : {"Rivodovu.IXC", "Rivodovu.IXN"}) {
    INDEXFILE x;
    MAKEINDEX(x, name, 5, DUPLICATES);
    CLOSEINDEX(x);
  }
  reset_globvar();
  RADIDEZIFILENAME = "Rivodovu";
  // Without a handler of the program's own the report goes to standard error, exit code 1.
  EXPECT_EXIT(OPENDATABASE(), ::testing::ExitedWithCode(1),
              "Error 1004: Index File created with different key or page size\n\nFile: Rivodovu\\.IXC\n");
}

TEST_F(LogTest, AnEditCopiesANoteThatAnotherQsoSharesAndMovesOneThatNoneDoes) {
  OPENDATABASE();
  // Two QSOs with one call at one time of day on two dates share the notes key "G3XYZ1200".
  const QSOREC a = qso("G3XYZ", "G", "890101", "1200", "14", "CW", "N", "N");
  const QSOREC b = qso("G3XYZ", "G", "890202", "1200", "7", "CW", "N", "N");
  const int32_t ra = add_qso(a).record;
  add_qso(b);
  NOTESREC n;
  n.NOTES = "SHARED";
  const int32_t nr = store_note(n, a);
  QSOREC a2 = a;
  a2.QSOTIME = "1300";
  change_qso(ra, a, a2);
  replace_note(ra, a, nr, n, a2);
  EXPECT_EQ(note_of(b), "SHARED") << "the other QSO keeps its note";
  EXPECT_EQ(note_of(a2), "SHARED") << "the edited one has its copy";
  EXPECT_EQ(USEDRECS(DATFNOTES), 2);

  // Now no other QSO has "G3XYZ1300": a second edit moves the note.
  QSOREC a3 = a2;
  a3.QSOTIME = "1400";
  CODESTR key = notes_key(a2);
  int32_t copy = 0;
  FINDKEY(NOTEINDEXFILE, copy, key);
  ASSERT_TRUE(OK);
  change_qso(ra, a2, a3);
  replace_note(ra, a2, copy, n, a3);
  EXPECT_FALSE(note_of(a2).has_value());
  EXPECT_EQ(note_of(a3), "SHARED");
  EXPECT_EQ(note_of(b), "SHARED");
  EXPECT_EQ(USEDRECS(DATFNOTES), 2);
}

// A notes index left damaged, whose free and leftover pages still hold items of notes given to
// other QSOs since: page 1 is on the free list (its link, 4, reads as an item count) and holds
// "W1AW1200" -> 1 from before note 1 went to K1ABC; page 2, freed but not yet listed, holds
// "G3XYZ1400" -> 1 of a deleted QSO; the tree (page 3) holds the true "K1ABC1300" -> 1 and has
// lost "DL1AB1500" -> 2, which only page 1 still holds. The repair hangs note 1 on K1ABC, whose
// QSO has the key, and keeps note 2 where only a free page has it.
TEST_F(LogTest, AGatheredNotesIndexHangsEachNoteOnTheQsoThatOwnsIt) {
  OPENDATABASE();
  const QSOREC a = qso("W1AW", "W", "890101", "1200", "14", "CW", "N", "N");
  const QSOREC b = qso("K1ABC", "K", "890101", "1300", "14", "CW", "N", "N");
  const QSOREC c = qso("G3XYZ", "G", "890101", "1400", "14", "CW", "N", "N");
  const QSOREC d = qso("DL1AB", "DL", "890101", "1500", "14", "CW", "N", "N");
  add_qso(a);
  add_qso(b);
  const int32_t rc = add_qso(c).record;
  add_qso(d);
  delete_qso(rc, c);
  NOTESREC nb, nd;
  nb.NOTES = "FOR K1ABC";
  nd.NOTES = "FOR DL1AB";
  ASSERT_EQ(store_note(nb, b), 1);
  ASSERT_EQ(store_note(nd, d), 2);
  CLEANUPDATABASE();

  // One page of items, made by the index code: page 1 of a scratch index.
  const auto reclen = static_cast<std::size_t>(index_record_length(kLogKeyLength));
  const auto page_of = [&](const std::vector<std::pair<const QSOREC*, int32_t>>& items) {
    INDEXFILE x;
    MAKEINDEX(x, "page.ix", kLogKeyLength, DUPLICATES);
    for (const auto& [q, ref] : items) {
      TAKEYSTR key = notes_key(*q).view();
      ADDKEY(x, ref, key);
    }
    CLOSEINDEX(x);
    const auto bytes = file_bytes("page.ix");
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(reclen),
                                bytes.begin() + static_cast<std::ptrdiff_t>(2 * reclen));
  };
  std::vector<uint8_t> ixn = file_bytes("Rivodovu.IXN");
  ixn.resize(reclen);
  std::vector<uint8_t> listed = page_of({{&a, 1}, {&d, 2}});
  codec::put_i32(listed.data(), 4);
  std::vector<uint8_t> last_free(reclen, 0);
  codec::put_i32(last_free.data(), -1);
  for (const auto& page : {listed, page_of({{&c, 1}}), page_of({{&b, 1}}), last_free})
    ixn.insert(ixn.end(), page.begin(), page.end());
  codec::put_i32(ixn.data(), 1);      // the free list: 1, then 4
  codec::put_i32(ixn.data() + 4, 2);
  codec::put_i32(ixn.data() + 8, 3);  // the root
  testing::write_bytes("Rivodovu.IXN", ixn);
  {
    SetLock lock;
    ASSERT_EQ(lock_for_writing(lock, "Rivodovu", "The log Rivodovu").outcome, LockOutcome::kTaken);
    ASSERT_TRUE(mark_open(lock));
    release(lock);
  }

  reset_globvar();
  RADIDEZIFILENAME = "Rivodovu";
  OPENDATABASE();
  EXPECT_NE(said.find("notes index gathered again"), std::string::npos) << said;
  EXPECT_EQ(entries(NOTEINDEXFILE), (std::vector<Entry>{{"DL1AB1500", 2}, {"K1ABC1300", 1}}));
  EXPECT_EQ(note_of(b), "FOR K1ABC");
  EXPECT_EQ(note_of(d), "FOR DL1AB");
  EXPECT_FALSE(note_of(a).has_value());
  CLEANUPDATABASE();
  for (const Problem& p : check_log_set("Rivodovu")) ADD_FAILURE() << describe(p);
}

// The durable add syncs what changed: a QSO without a card to print leaves the QSL index alone.
TEST_F(LogTest, FlushLogWritesAndSyncsOnlyTheFilesThatChanged) {
  OPENDATABASE();
  add_qso(qso("DL1ABC", "DL", "881225", "1430", "14", "CW", "Y", "N"));
  FLUSHLOG();
  auto modified = [](const char* name) {
    struct stat sb {};
    ::stat(name, &sb);
    return std::pair{sb.st_mtim.tv_sec, sb.st_mtim.tv_nsec};
  };
  const auto qsl_bytes = file_bytes("Rivodovu.IXQ");
  const auto qsl_time = modified("Rivodovu.IXQ");
  const auto data_time = modified("Rivodovu.DAT");
  ::usleep(20000);  // past the file system's clock tick
  add_qso(qso("K1A", "K", "881226", "0100", "7", "SSB", "N", "N"));
  FLUSHLOG();
  EXPECT_EQ(modified("Rivodovu.IXQ"), qsl_time) << "the QSL index was not written again";
  EXPECT_EQ(file_bytes("Rivodovu.IXQ"), qsl_bytes);
  EXPECT_NE(modified("Rivodovu.DAT"), data_time);
  EXPECT_EQ(testing::i32_at(file_bytes("Rivodovu.DAT"), 0), -1);
  EXPECT_EQ(file_bytes("Rivodovu.DAT").size(), 3u * 68u) << "the data file is current on disk";
  FLUSHLOG();  // nothing changed: nothing written
  EXPECT_EQ(modified("Rivodovu.IXQ"), qsl_time);
}

// A second writer of the reference files beside an open log, as the prefix editor runs beside
// a logger: it holds their lock, works through handles of its own and closes them.
class ReferenceWriterTest : public LogTest {
 protected:
  static std::string code(int n) {
    std::string c = "P";
    return c.append(std::to_string(n));  // appended: GCC 12 mistakes "P" + text for an overlap
  }
  // Adds the prefixes code(from) .. code(from + n - 1); then deletes record `deleted`, if any.
  static void other_program_writes(int from, int n, int32_t deleted = 0) {
    SetLock lock;
    ASSERT_EQ(lock_for_writing(lock, kReferenceSetName, "The prefix database").outcome, LockOutcome::kTaken);
    DATAFILE d;
    INDEXFILE x;
    OPENFILE(d, kPrefixDataName, PREFIXREC::kSize);
    if (!OK) MAKEFILE(d, kPrefixDataName, PREFIXREC::kSize);
    OPENINDEX(x, kPrefixIndexName, kPrefixKeyLength, DUPLICATES);
    if (!OK) MAKEINDEX(x, kPrefixIndexName, kPrefixKeyLength, DUPLICATES);
    for (int k = from; k < from + n; ++k) add_prefix(d, x, code(k));
    if (deleted > 0) {
      PREFIXREC p;
      GETREC(d, deleted, p);
      FXCODESTR key = prefix_key(p);
      DELETEKEY(x, deleted, key);
      DELETEREC(d, deleted);
    }
    CLOSEFILE(d);
    CLOSEINDEX(x);
  }
  static void add_prefix(DATAFILE& d, INDEXFILE& x, const std::string& prefix) {
    PREFIXREC p;
    p.PREFIXCODE = prefix;
    p.ACTUALPREFIX = prefix;
    p.COUNTRY = "Somewhere";
    int32_t r = 0;
    ADDREC(d, r, p);
    FXCODESTR key = prefix_key(p);
    ADDKEY(x, r, key);
  }
  // The prefix codes the files hold, checked sound, as a program opening them afresh sees them.
  static std::vector<std::string> on_disk() {
    std::vector<std::string> codes;
    for (const Problem& p : check_log_set("Rivodovu")) ADD_FAILURE() << describe(p);
    DATAFILE d;
    INDEXFILE x;
    OPENFILE(d, kPrefixDataName, PREFIXREC::kSize);
    OPENINDEX(x, kPrefixIndexName, kPrefixKeyLength, DUPLICATES);
    for (const Entry& e : walk_tree(x)) {
      PREFIXREC p;
      GETREC(d, e.second, p);
      codes.push_back(p.PREFIXCODE.str());
    }
    EXPECT_EQ(static_cast<std::size_t>(USEDRECS(d)), codes.size());
    CLOSEFILE(d);
    CLOSEINDEX(x);
    std::sort(codes.begin(), codes.end());
    return codes;
  }
  static std::vector<std::string> codes(std::initializer_list<std::pair<int, int>> ranges) {
    std::vector<std::string> out;
    for (const auto& [from, n] : ranges)
      for (int k = from; k < from + n; ++k) out.push_back(code(k));
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Enough prefixes to split the root page, so that a stale root or free list shows.
constexpr int kMany = 150;

TEST_F(ReferenceWriterTest, ClosingTheLogLeavesWhatAnotherProgramWroteMeanwhile) {
  other_program_writes(0, 3);
  OPENDATABASE();
  ASSERT_TRUE(is_open(DATFPREFIX));
  other_program_writes(3, kMany, 2);
  CLEANUPDATABASE();
  std::vector<std::string> want = codes({{0, 3 + kMany}});
  std::erase(want, code(1));
  EXPECT_EQ(on_disk(), want);
}

TEST_F(ReferenceWriterTest, AChangeUnderTheLockStartsFromWhatAnotherProgramWrote) {
  other_program_writes(0, 3);
  OPENDATABASE();
  other_program_writes(3, kMany, 2);  // record 2 is free on disk, not in the logger's header
  {
    ReferenceChange change;
    ASSERT_EQ(change.refusal(), "");
    add_prefix(DATFPREFIX, PREFIXINDEXFILE, "USER");
    EXPECT_EQ(FILELEN(DATFPREFIX), 3 + kMany + 1) << "the free record was taken, nothing appended";
  }
  std::vector<std::string> want = codes({{0, 3 + kMany}});
  std::erase(want, code(1));
  want.insert(std::lower_bound(want.begin(), want.end(), "USER"), "USER");
  EXPECT_EQ(on_disk(), want) << "on disk when the change ends";
  other_program_writes(3 + kMany, 5);  // the lock was let go
  CLEANUPDATABASE();
  for (const std::string& c : codes({{3 + kMany, 5}}))
    want.insert(std::lower_bound(want.begin(), want.end(), c), c);
  EXPECT_EQ(on_disk(), want);
}

// A writer killed after it wrote a record taken from the free list but before the header: the
// header still lists that live record as free. The logger's next change (the lock says the files
// were left open) makes the list from the records instead of writing over the record.
TEST_F(ReferenceWriterTest, AChangeAfterAWriterWasKilledTakesNoLiveRecordFromTheFreeList) {
  other_program_writes(0, 3, 2);  // record 2 free
  std::vector<uint8_t> header = file_bytes(std::string(kPrefixDataName));
  header.resize(PREFIXREC::kSize);
  other_program_writes(3, 1);  // into record 2
  std::vector<uint8_t> bytes = file_bytes(std::string(kPrefixDataName));
  std::copy(header.begin(), header.end(), bytes.begin());
  testing::write_bytes(std::string(kPrefixDataName), bytes);
  const std::string left_open = "atlased 4711\nopen\n";
  testing::write_bytes(lock_file_name(kReferenceSetName), {left_open.begin(), left_open.end()});

  OPENDATABASE();
  {
    ReferenceChange change;
    ASSERT_EQ(change.refusal(), "");
    add_prefix(DATFPREFIX, PREFIXINDEXFILE, "USER");
  }
  CLEANUPDATABASE();
  std::vector<std::string> want = codes({{0, 4}});
  std::erase(want, code(1));
  want.insert(std::lower_bound(want.begin(), want.end(), "USER"), "USER");
  EXPECT_EQ(on_disk(), want);
}

TEST_F(ReferenceWriterTest, RefusedWhileAnotherProgramHoldsTheLockAndTakenOnceItEnds) {
  other_program_writes(0, 3);
  OPENDATABASE();
  const auto before = file_bytes(std::string(kPrefixDataName));
  {
    SetLock editor;
    ASSERT_EQ(lock_for_writing(editor, kReferenceSetName, "The prefix database").outcome, LockOutcome::kTaken);
    ASSERT_TRUE(mark_open(editor));
    ReferenceChange change;
    const std::string pid = "(process " + std::to_string(::getpid()) + ")";
    EXPECT_EQ(change.refusal(), "Nothing written: prefix database in use by openlog_test " + pid);
    SetLock third;
    EXPECT_EQ(lock_for_writing(third, kReferenceSetName, "The prefix database").outcome, LockOutcome::kHeld)
        << "the editor still holds it";
  }
  EXPECT_EQ(file_bytes(std::string(kPrefixDataName)), before);
  ReferenceChange change;
  EXPECT_EQ(change.refusal(), "");
  SetLock other;
  EXPECT_EQ(lock_for_writing(other, kReferenceSetName, "The prefix database").outcome, LockOutcome::kHeld);
}

}  // namespace
}  // namespace logdb
