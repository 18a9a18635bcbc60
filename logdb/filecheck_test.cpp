// The checking reader on logs large enough for trees of several levels: its reads in any order,
// look-ups in a tree with long runs of one key, and the comparison of indexes with records done
// in several passes when the derived keys do not fit in one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <random>
#include <set>

#include "logdb/filecheck.h"
#include "logdb/globvar.h"
#include "logdb/logops.h"
#include "logdb/testutil.h"

namespace logdb {
namespace {

using testing::file_bytes;
using testing::write_bytes;

using FileCheckTest = testing::ScratchDir;

// Text and a number, appended (GCC 12 sees a false overlap in the same joined with +).
std::string text_and(std::string text, int n, std::string_view after = "") {
  text += std::to_string(n);
  text += after;
  return text;
}

TEST_F(FileCheckTest, RecordsReadInAnyOrderAreTheFileBytes) {
  // Three windows and a bit, in records of 68 bytes that straddle the windows' edges.
  constexpr int kRecords = 12000;
  constexpr std::size_t kLength = 68;
  std::vector<uint8_t> bytes(kRecords * kLength);
  std::mt19937 rng(5);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  write_bytes("Bytes.DAT", bytes);
  std::vector<int32_t> forward(kRecords);
  for (int i = 0; i < kRecords; ++i) forward[static_cast<std::size_t>(i)] = i;
  std::vector<int32_t> backward(forward.rbegin(), forward.rend());
  std::vector<int32_t> shuffled = forward;
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  std::vector<int32_t> strides, restarts;
  for (int i = 0; i < kRecords; i += 97) strides.push_back(i);
  for (int pass = 0; pass < 3; ++pass)
    for (int i = pass * 1000; i < kRecords; ++i) restarts.push_back(i);
  const struct {
    const char* name;
    const std::vector<int32_t>& order;
  } orders[] = {{"forward", forward}, {"backward", backward}, {"random", shuffled}, {"strides", strides},
                {"passes that start again", restarts}};
  for (const auto& o : orders) {
    SCOPED_TRACE(o.name);
    RecordSource source(::open("Bytes.DAT", O_RDONLY | O_CLOEXEC), bytes.size());
    int wrong = 0;
    for (int r : o.order) {
      const uint8_t* got = source.at(static_cast<uint64_t>(r) * kLength, kLength);
      wrong += !std::equal(got, got + kLength, bytes.begin() + static_cast<std::ptrdiff_t>(r * kLength));
    }
    EXPECT_EQ(wrong, 0);
    // The same records fetched at once, as a dump fetches a batch.
    CheckedData data;
    data.reclen = kLength;
    data.source = std::make_shared<RecordSource>(::open("Bytes.DAT", O_RDONLY | O_CLOEXEC), bytes.size());
    std::vector<uint8_t> got;
    data.read_records(o.order, got);
    ASSERT_EQ(got.size(), o.order.size() * kLength);
    wrong = 0;
    for (std::size_t i = 0; i < o.order.size(); ++i)
      wrong += !std::equal(got.begin() + static_cast<std::ptrdiff_t>(i * kLength),
                           got.begin() + static_cast<std::ptrdiff_t>((i + 1) * kLength),
                           bytes.begin() + static_cast<std::ptrdiff_t>(o.order[i] * kLength));
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(FileCheckTest, LookupFindsTheLowestRecordOfAKeyInATallTree) {
  // Runs of one key long enough to reach over pages and into the inner ones, added in random
  // order, and keys between them that the index does not hold.
  INDEXFILE x;
  MAKEINDEX(x, "Look.IXC", kLogKeyLength, DUPLICATES);
  std::vector<std::pair<std::string, int32_t>> all;
  std::mt19937 rng(11);
  int32_t ref = 1;
  for (int k = 0; k < 400; ++k) {
    const int run = k % 40 == 0 ? 150 : 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < run; ++i) all.emplace_back(text_and("K", 1000 + 2 * k), ref++);
  }
  std::shuffle(all.begin(), all.end(), rng);
  for (const auto& [key, r] : all) {
    CODESTR k(std::string_view{key});
    ADDKEY(x, r, k);
  }
  CLOSEINDEX(x);

  std::vector<Problem> problems;
  const auto idx = check_index_file("Look.IXC", kLogKeyLength, true, problems);
  ASSERT_TRUE(idx && idx->usable);
  ASSERT_TRUE(problems.empty()) << describe(problems.front());
  ASSERT_GE(idx->height, 3);
  std::map<std::string, int32_t> lowest;
  for (const auto& [key, r] : all) {
    auto [it, fresh] = lowest.emplace(key, r);
    if (!fresh) it->second = std::min(it->second, r);
  }
  IndexLookup lookup(*idx);
  for (int k = -1; k < 401; ++k) {
    for (const std::string& key : {text_and("K", 1000 + 2 * k), text_and("K", 1001 + 2 * k)}) {
      const auto it = lowest.find(key);
      const std::optional<int32_t> want = it == lowest.end() ? std::nullopt : std::optional<int32_t>(it->second);
      EXPECT_EQ(lookup.first_ref(key), want) << key;
    }
  }
  EXPECT_EQ(lookup.first_ref(""), std::nullopt);
  EXPECT_EQ(lookup.first_ref("\xff"), std::nullopt);
}

// A log "Many" of 600 QSOs, every fifth deleted, a note on every seventh.
void make_log() {
  reset_globvar();
  RADIDEZIFILENAME = "Many";
  OPENDATABASE();
  std::vector<QSOREC> all;
  for (int i = 0; i < 600; ++i) {
    QSOREC q;
    q.CALL = text_and("DL", i % 97, "AB");
    q.PREFIX = "DL";
    q.QSODATE = "890305";
    q.QSOTIME = text_and("", 1000 + i % 50);
    q.BAND = i % 2 ? "14" : "7";
    q.MODE = "CW";
    q.RSTSENT = "599";
    q.RSTRCVD = "599";
    q.QSLSENT = i % 3 ? "Y" : "N";
    q.QSLRCVD = "N";
    add_qso(q);
    all.push_back(q);
    if (i % 7 == 0) {
      NOTESREC n;
      n.NOTES = text_and("note ", i);
      store_note(n, q);
    }
  }
  for (int32_t r = 5; r <= 600; r += 5) delete_qso(r, all[static_cast<std::size_t>(r - 1)]);
  CLEANUPDATABASE();
}

std::multiset<std::string> found_with(std::size_t key_bytes) {
  std::multiset<std::string> out;
  check_log_set("Many", [&](const Problem& p) { out.insert(describe(p)); }, {}, key_bytes);
  return out;
}

TEST_F(FileCheckTest, ACheckInManyPassesFindsWhatOnePassFinds) {
  make_log();
  EXPECT_TRUE(found_with(kCheckKeyBytes).empty());
  // Entries out of step with their records in every index, put there through the layer.
  INITTACCESS();
  const auto change = [](const char* name, int32_t gone_ref, const char* gone, int32_t add_ref, const char* add) {
    INDEXFILE x;
    OPENINDEX(x, name, kLogKeyLength, DUPLICATES);
    if (gone) {
      TAKEYSTR k = gone;
      DELETEKEY(x, gone_ref, k);
      ASSERT_TRUE(OK) << name << " " << gone;
    }
    TAKEYSTR k = add;
    ADDKEY(x, add_ref, k);
    CLOSEINDEX(x);
  };
  change("Many.IXC", 301, "DL9AB\\7\\CW", 301, "DL9AB\\14\\CW");  // another key
  change("Many.IXC", 0, nullptr, 5, "DL4AB\\7\\CW");              // a deleted QSO
  change("Many.ixt", 598, "8903051047", 0, "8903051047");         // record 0
  change("Many.IXW", 0, nullptr, 9999, "DL\\7\\CW\\X");           // outside the file
  change("Many.IXQ", 0, nullptr, 3, "DL2ABCW7");                  // a second QSL entry
  change("Many.IXQ", 0, nullptr, 4, "XX");                        // neither QSL key
  change("Many.IXN", 0, nullptr, 1, "ZZ");                        // a note twice
  const std::multiset<std::string> one_pass = found_with(kCheckKeyBytes);
  for (const char* want : {
           "Many.IXC: record 301: no entry \"DL9AB\\7\\CW\" for this record of Many.DAT",
           "Many.IXC: entry \"DL9AB\\14\\CW\" -> 301: record 301 of Many.DAT has another key",
           "Many.IXC: entry \"DL4AB\\7\\CW\" -> 5: record 5 of Many.DAT is deleted",
           "Many.ixt: record 598: no entry \"8903051047\" for this record of Many.DAT",
           "Many.ixt: entry \"8903051047\" -> 0: record 0 of Many.DAT is outside the file",
           "Many.IXW: entry \"DL\\7\\CW\\X\" -> 9999: record 9999 of Many.DAT is outside the file",
           "Many.IXQ: record 3: more than one QSL entry",
           "Many.IXQ: entry \"XX\" -> 4: neither QSL key of record 4",
           "Many.IXN: record 1: more than one notes entry",
       })
    EXPECT_EQ(one_pass.count(want), 1u) << want;
  EXPECT_EQ(one_pass.size(), 9u);
  // A budget for a few records' keys, or none at all: many passes, the same problems.
  for (std::size_t budget : {std::size_t{1000}, std::size_t{1}})
    EXPECT_EQ(found_with(budget), one_pass) << budget << " bytes";
}

TEST_F(FileCheckTest, AnIndexWhoseTreeIsBrokenIsNotComparedWithItsRecords) {
  make_log();
  // The second item of the root's first child points at a page outside the file: the walk
  // misses part of the tree, so what it met cannot be held against the records.
  std::vector<Problem> problems;
  const auto before = check_index_file("Many.IXC", kLogKeyLength, true, problems);
  ASSERT_TRUE(before && before->usable && before->height >= 2);
  auto b = file_bytes("Many.IXC");
  const std::size_t page = index_record_length(kLogKeyLength);
  const auto root = static_cast<std::size_t>(before->root);
  b[root * page + PAGEOVERHEAD + 4] = 0xee;  // the first item's link
  b[root * page + PAGEOVERHEAD + 5] = 0xee;
  write_bytes("Many.IXC", b);
  const auto found = found_with(kCheckKeyBytes);
  ASSERT_FALSE(found.empty());
  for (const std::string& p : found) {
    EXPECT_EQ(p.rfind("Many.IXC: page ", 0), 0u) << p;
    EXPECT_EQ(p.find("for this record"), std::string::npos) << p;
  }
}

}  // namespace
}  // namespace logdb
