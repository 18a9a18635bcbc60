#include "logdb/taccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "logdb/testutil.h"
#include "platform/files.h"

namespace logdb {
namespace {

using testing::file_bytes;
using testing::i32_at;

using DataFileTest = testing::ScratchDir;

std::vector<uint8_t> record_of(int len, uint8_t fill) { return std::vector<uint8_t>(len, fill); }

TEST_F(DataFileTest, NewFileIsTheHeaderAloneAndTheFirstRecordIsOne) {
  DATAFILE f;
  MAKEFILE(f, "T.DAT", 20);
  ASSERT_TRUE(OK);
  EXPECT_EQ(FILELEN(f), 1);
  EXPECT_EQ(USEDRECS(f), 0);
  EXPECT_EQ(testing::hex(file_bytes("T.DAT"), 0, 20),
            "ff ff ff ff 00 00 00 00 00 00 00 00 14 00 00 00 00 00 00 00");
  int32_t r = 0;
  const auto rec = record_of(20, 0xAB);
  ADDREC(f, r, rec);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(USEDRECS(f), 1);
  std::vector<uint8_t> back(20);
  GETREC(f, 1, back);
  EXPECT_EQ(back, rec);
  FLUSHFILE(f);
  EXPECT_EQ(file_bytes("T.DAT").size(), 40u) << "a flushed file holds every record added";
  CLOSEFILE(f);
  EXPECT_FALSE(is_open(f));
}

// Appended records wait in a small buffer until a flush, a commit or a close; meanwhile every
// operation sees them as records of the file, and the file gets them byte for byte.
TEST_F(DataFileTest, RecordsWaitingToBeWrittenAreRecordsOfTheFile) {
  DATAFILE a, b;
  MAKEFILE(a, "A.DAT", 68);
  MAKEFILE(b, "B.DAT", 20);
  int32_t r = 0;
  // 200 records of A (more than one buffer's worth) and, between them, records of B.
  for (int i = 1; i <= 200; ++i) {
    ADDREC(a, r, record_of(68, static_cast<uint8_t>(i)));
    ASSERT_EQ(r, i);
    if (i % 50 == 0) ADDREC(b, r, record_of(20, static_cast<uint8_t>(i / 50)));
  }
  EXPECT_EQ(FILELEN(a), 201);
  EXPECT_LT(file_bytes("A.DAT").size(), 201u * 68) << "the last records wait";
  std::vector<uint8_t> back(68);
  GETREC(a, 199, back);
  EXPECT_EQ(back, record_of(68, 199));
  PUTREC(a, 200, record_of(68, 0xEE));
  DELETEREC(a, 198);
  DELETEREC(a, 5);
  ADDREC(a, r, record_of(68, 0x55));
  EXPECT_EQ(r, 5);
  ADDREC(a, r, record_of(68, 0x66));
  EXPECT_EQ(r, 198) << "the free list runs through a waiting record";
  DELETEREC(a, 199);
  FLUSHFILE(a);
  auto bytes = file_bytes("A.DAT");
  ASSERT_EQ(bytes.size(), 201u * 68);
  for (int i = 1; i <= 200; ++i) {
    const uint8_t want = i == 5 ? 0x55 : i == 198 ? 0x66 : i == 200 ? 0xEE : static_cast<uint8_t>(i);
    if (i == 199) {
      EXPECT_EQ(i32_at(bytes, 199 * 68), -1) << "the deleted record holds the end of the list";
      continue;
    }
    EXPECT_EQ(bytes[static_cast<std::size_t>(i) * 68 + 67], want) << "record " << i;
  }
  EXPECT_EQ(i32_at(bytes, 0), 199);
  CLOSEFILE(b);
  bytes = file_bytes("B.DAT");
  ASSERT_EQ(bytes.size(), 5u * 20);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(bytes[static_cast<std::size_t>(i) * 20 + 5], i);
  CLOSEFILE(a);
  EXPECT_EQ(file_bytes("A.DAT").size(), 201u * 68);
}

TEST_F(DataFileTest, FreeListIsLastInFirstOut) {
  DATAFILE f;
  MAKEFILE(f, "T.DAT", 14);
  int32_t r = 0;
  for (int i = 1; i <= 6; ++i) {
    const auto rec = record_of(14, static_cast<uint8_t>(i));
    ADDREC(f, r, rec);
    EXPECT_EQ(r, i);
  }
  std::vector<int32_t> numberfree{f.NUMBERFREE};
  DELETEREC(f, 5);
  numberfree.push_back(f.NUMBERFREE);
  DELETEREC(f, 3);
  numberfree.push_back(f.NUMBERFREE);
  EXPECT_EQ(f.FIRSTFREE, 3);
  CLOSEFILE(f);
  auto bytes = file_bytes("T.DAT");
  EXPECT_EQ(i32_at(bytes, 0), 3);
  EXPECT_EQ(i32_at(bytes, 4), 2);
  EXPECT_EQ(i32_at(bytes, 3 * 14), 5) << "record 3 links to record 5";
  EXPECT_EQ(i32_at(bytes, 5 * 14), -1) << "record 5 ends the list";

  OPENFILE(f, "T.DAT", 14);
  ASSERT_TRUE(OK);
  EXPECT_EQ(FILELEN(f), 7);
  EXPECT_EQ(USEDRECS(f), 4);
  const auto rec = record_of(14, 0x77);
  ADDREC(f, r, rec);
  EXPECT_EQ(r, 3);
  numberfree.push_back(f.NUMBERFREE);
  ADDREC(f, r, rec);
  EXPECT_EQ(r, 5);
  numberfree.push_back(f.NUMBERFREE);
  EXPECT_EQ(f.FIRSTFREE, -1);
  EXPECT_EQ(numberfree, (std::vector<int32_t>{0, 1, 2, 1, 0}));
  ADDREC(f, r, rec);
  EXPECT_EQ(r, 7) << "an empty list appends";
  CLOSEFILE(f);
}

TEST_F(DataFileTest, MissingFilesAreReportedThroughOkAlone) {
  DATAFILE f;
  OK = true;
  OPENFILE(f, "NONE.DAT", 20);
  EXPECT_FALSE(OK);
  INDEXFILE x;
  OPENINDEX(x, "NONE.IXC", 5, DUPLICATES);
  EXPECT_FALSE(OK);
  MAKEFILE(f, "no-such-dir/T.DAT", 20);
  EXPECT_FALSE(OK);
  EXPECT_FALSE(std::filesystem::exists("TACCESS.ERR"));
}

TEST_F(DataFileTest, NamesMatchWithoutRegardToCase) {
  DATAFILE f;
  MAKEFILE(f, "RIVODOVU.DAT", 20);
  int32_t r = 0;
  const auto rec = record_of(20, 1);
  ADDREC(f, r, rec);
  CLOSEFILE(f);
  OPENFILE(f, "Rivodovu.DAT", 20);
  ASSERT_TRUE(OK);
  EXPECT_EQ(FILELEN(f), 2);
  CLOSEFILE(f);
  // Making a file whose name exists in another spelling replaces that file.
  MAKEFILE(f, "rivodovu.dat", 20);
  CLOSEFILE(f);
  EXPECT_TRUE(std::filesystem::exists("RIVODOVU.DAT"));
  EXPECT_FALSE(std::filesystem::exists("rivodovu.dat"));
  EXPECT_EQ(file_bytes("RIVODOVU.DAT").size(), 20u);
  // A new name gets the program's spelling.
  MAKEFILE(f, "PFXlOG.DAT", 53);
  CLOSEFILE(f);
  EXPECT_TRUE(std::filesystem::exists("PFXlOG.DAT"));
  EXPECT_EQ(platform::resolve_path("PFXLog.DAT"), "PFXlOG.DAT");
}

TEST_F(DataFileTest, FlushWritesTheHeader) {
  DATAFILE f;
  MAKEFILE(f, "T.DAT", 14);
  int32_t r = 0;
  const auto rec = record_of(14, 1);
  ADDREC(f, r, rec);
  ADDREC(f, r, rec);
  DELETEREC(f, 1);
  EXPECT_EQ(i32_at(file_bytes("T.DAT"), 0), -1) << "the header waits for a flush";
  FLUSHFILE(f);
  const auto bytes = file_bytes("T.DAT");
  EXPECT_EQ(i32_at(bytes, 0), 1);
  EXPECT_EQ(i32_at(bytes, 4), 1);
  CLOSEFILE(f);
}

// The handler of a program receives the failure as a value; the hook runs once after it and the
// program ends with the handler's exit code.
void install_printing_handler() {
  set_fatal_handler(
      [](const FatalError& e) {
        std::fprintf(stderr, "[%d%s|%s|%d|%s|%s]", e.code, e.message().c_str(), e.file.c_str(),
                     static_cast<int>(e.record), e.operation.c_str(), e.called.c_str());
      },
      3);
  TAERRORPROC = [] { std::fprintf(stderr, "[hook %c]", INHANDLER ? 'H' : '?'); };
}

// Records read one after another come from a window read ahead of them: whatever the file holds
// after a write, a delete, an append or a reopening must read back as the file holds it.
TEST_F(DataFileTest, AscendingReadsShowEveryChangeOfTheFile) {
  constexpr int kLen = 20;
  const auto image = [](int32_t r, uint8_t gen) {
    std::vector<uint8_t> rec(kLen, gen);
    std::memcpy(rec.data() + 4, &r, sizeof r);
    return rec;
  };
  std::vector<std::vector<uint8_t>> model(1);
  DATAFILE f;
  MAKEFILE(f, "T.DAT", kLen);
  int32_t r = 0;
  for (int32_t i = 1; i <= 3000; ++i) {
    model.push_back(image(i, 1));
    ADDREC(f, r, model.back());
  }
  std::vector<uint8_t> back(kLen);
  const auto walk = [&](int32_t from, int32_t to, int32_t step = 1) {
    for (int32_t i = from; i <= to; i += step) {
      GETREC(f, i, back);
      ASSERT_EQ(back, model[static_cast<std::size_t>(i)]) << "record " << i;
    }
  };
  walk(1, 3000);
  walk(1, 3000, 3);  // records passed over still ascend
  walk(1, 100);
  model[101] = image(101, 2);
  PUTREC(f, 101, model[101]);  // inside the window just read
  walk(101, 400);
  DELETEREC(f, 150);  // its link to the next free record
  std::memcpy(model[150].data(), "\xff\xff\xff\xff", 4);
  walk(140, 160);
  walk(2990, 3000);
  model.push_back(image(3001, 3));
  ADDREC(f, r, model.back());  // the free record, 150
  EXPECT_EQ(r, 150);
  model[150] = model.back();
  model.pop_back();
  walk(140, 160);
  walk(2995, 3000);
  model.push_back(image(3001, 4));
  ADDREC(f, r, model.back());  // appended past the window that reached the end
  walk(2995, 3001);
  for (int32_t i = 1; i <= 3001; i += 7) {  // every seventh written while walking
    model[static_cast<std::size_t>(i)] = image(i, 5);
    PUTREC(f, i, model[static_cast<std::size_t>(i)]);
    walk(i, std::min(i + 6, 3001));
  }
  CLOSEFILE(f);

  // Another file under the number the closed one had: none of the old file's bytes.
  const auto t_model = model;
  MAKEFILE(f, "U.DAT", kLen);
  for (int32_t i = 1; i <= 3001; ++i) {
    model[static_cast<std::size_t>(i)] = image(i, 6);
    ADDREC(f, r, model[static_cast<std::size_t>(i)]);
  }
  walk(1, 3001);
  CLOSEFILE(f);
  OPENFILE(f, "T.DAT", kLen);
  model = t_model;
  walk(1, 3001);
  CLOSEFILE(f);
}

TEST_F(DataFileTest, RecordsMoveOnlyThroughBuffersOfTheFilesRecordLength) {
  DATAFILE f;
  MAKEFILE(f, "T.DAT", 30);
  int32_t r = 0;
  ADDREC(f, r, record_of(30, 1));
  install_printing_handler();
  std::vector<uint8_t> small(20), large(68);
  EXPECT_EXIT(GETREC(f, 1, small), ::testing::ExitedWithCode(3),
              "\\[1003: Data File created with different record size\\|T.DAT\\|1\\|GetRec\\|\\]\\[hook H\\]");
  EXPECT_EXIT(PUTREC(f, 1, large), ::testing::ExitedWithCode(3), "\\[1003: .*\\|T.DAT\\|1\\|");
  EXPECT_EXIT(ADDREC(f, r, small), ::testing::ExitedWithCode(3), "\\[1003: .*\\|T.DAT\\|0\\|");
  // A typed record on a file of another record length: the QSO image is 68 bytes.
  QSOREC q;
  EXPECT_EXIT(GETREC(f, 1, q), ::testing::ExitedWithCode(3), "\\[1003: .*\\|T.DAT\\|1\\|");
  PREFIXTRANSREC t;  // 30 bytes: the file's own record type
  GETREC(f, 1, t);
  EXPECT_EQ(t.PREFIXTRANSSTATUS, 0x01010101);
  CLOSEFILE(f);
}

TEST_F(DataFileTest, TheHandlerHearsTheInnerAndTheCalledOperation) {
  INDEXFILE x;
  testing::open_index_cut_in_its_page(x, "T.IXC");
  TAKEYSTR k = "A";
  install_printing_handler();
  int32_t r = 0;
  EXPECT_EXIT(FINDKEY(x, r, k), ::testing::ExitedWithCode(3),
              "\\[100: Disk read error\\|T.IXC\\|1\\|GetRec\\|FindKey\\]\\[hook H\\]");
}

}  // namespace
}  // namespace logdb
