#include "logdb/taccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "logdb/btree.h"
#include "logdb/filecheck.h"
#include "logdb/pagecache.h"
#include "logdb/recfile.h"
#include "logdb/testutil.h"

namespace logdb {
namespace {

using testing::Entry;
using testing::file_bytes;
using testing::hex;
using testing::i32_at;
using testing::walk_tree;
using testing::write_bytes;

using IndexTest = testing::ScratchDir;

// ---- index files ---------------------------------------------------------------------------

struct Index {
  INDEXFILE f;
  void add(std::string key, int32_t r) {
    TAKEYSTR k(std::string_view{key});
    ADDKEY(f, r, k);
  }
  bool del(std::string key, int32_t r) {
    TAKEYSTR k(std::string_view{key});
    DELETEKEY(f, r, k);
    return OK;
  }
  // Returns (key, record) or ("-", 0) when OK is false.
  Entry next() {
    TAKEYSTR k = "?";
    int32_t r = -5;
    NEXTKEY(f, r, k);
    return OK ? Entry{k.str(), r} : Entry{"-", 0};
  }
  Entry prev() {
    TAKEYSTR k = "?";
    int32_t r = -5;
    PREVKEY(f, r, k);
    return OK ? Entry{k.str(), r} : Entry{"-", 0};
  }
  // FINDKEY: OK, the key and record afterwards.
  std::tuple<bool, std::string, int32_t> find(std::string key) {
    TAKEYSTR k(std::string_view{key});
    int32_t r = -5;
    FINDKEY(f, r, k);
    return {OK, k.str(), r};
  }
  std::tuple<bool, std::string, int32_t> search(std::string key) {
    TAKEYSTR k(std::string_view{key});
    int32_t r = -5;
    SEARCHKEY(f, r, k);
    return {OK, k.str(), r};
  }
  // The position: (page, item) from the root down.
  std::vector<std::pair<int32_t, int32_t>> position() const {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int i = 0; i < f.PP; ++i) out.emplace_back(f.PATH[i].PAGEREF, f.PATH[i].ITEMARRINDEX);
    return out;
  }
};

TEST_F(IndexTest, NewIndexHeaderAndRecordLengths) {
  EXPECT_EQ(index_record_length(19), 1853);
  EXPECT_EQ(index_record_length(5), 929);
  INDEXFILE x;
  MAKEINDEX(x, "T.IXC", 5, DUPLICATES);
  ASSERT_TRUE(OK);
  CLOSEINDEX(x);
  const auto bytes = file_bytes("T.IXC");
  ASSERT_EQ(bytes.size(), 929u);
  EXPECT_EQ(hex(bytes, 0, 16), "ff ff ff ff 00 00 00 00 00 00 00 00 a1 03 00 00");
}

TEST_F(IndexTest, SixtySevenKeysSplitTheRootIntoOneAndTwoPagesOfThirtyThree) {
  Index x;
  MAKEINDEX(x.f, "T.IXC", 5, DUPLICATES);
  for (int i = 1; i <= 67; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "K%03d", i);
    x.add(key, i);
  }
  CLOSEINDEX(x.f);
  const auto b = file_bytes("T.IXC");
  constexpr int kPageLength = 929;
  ASSERT_EQ(b.size(), 4u * kPageLength) << "header, the old root leaf, the new leaf, the new root";
  EXPECT_EQ(i32_at(b, 8), 3) << "the root is the page made last";
  EXPECT_EQ(i32_at(b, 0), -1);
  // Page 3: one item, K034 for record 34, below it page 1, after it page 2.
  const std::size_t root = 3 * kPageLength;
  EXPECT_EQ(b[root], 1);
  EXPECT_EQ(i32_at(b, root + 1), 1);
  EXPECT_EQ(i32_at(b, root + 5), 34);
  EXPECT_EQ(i32_at(b, root + 9), 2);
  EXPECT_EQ(hex(b, root + 13, 6), "04 4b 30 33 34 00");
  // Page 1 holds K001..K033, page 2 K035..K067: items are 5 + 9 bytes apart.
  EXPECT_EQ(b[1 * kPageLength], 33);
  EXPECT_EQ(b[2 * kPageLength], 33);
  EXPECT_EQ(i32_at(b, 1 * kPageLength + 1), 0) << "a leaf";
  EXPECT_EQ(hex(b, 1 * kPageLength + 5 + 32 * 14, 14), "21 00 00 00 00 00 00 00 04 4b 30 33 33 00");
  EXPECT_EQ(hex(b, 2 * kPageLength + 5, 14), "23 00 00 00 00 00 00 00 04 4b 30 33 35 00");
  EXPECT_EQ(hex(b, 2 * kPageLength + 5 + 33 * 14, 4), "00 00 00 00") << "unused slots are zeros";
}

TEST_F(IndexTest, KeysArePackedToTheKeyLengthOfTheIndex) {
  Index x;
  MAKEINDEX(x.f, "T.IXC", 19, DUPLICATES);
  x.add("ABCDEFGHIJKLMNOPQRS", 1);
  x.add("B", 2);
  CLOSEINDEX(x.f);
  const auto b = file_bytes("T.IXC");
  ASSERT_EQ(b.size(), 2u * 1853);
  EXPECT_EQ(b[1853], 2);
  EXPECT_EQ(b[1853 + 13], 19);
  EXPECT_EQ(std::string(b.begin() + 1853 + 14, b.begin() + 1853 + 33), "ABCDEFGHIJKLMNOPQRS");
  EXPECT_EQ(i32_at(b, 1853 + 5 + 28), 2) << "the second item starts 19 + 9 bytes later";
  EXPECT_EQ(hex(b, 1853 + 5 + 28 + 8, 3), "01 42 00");

  OPENINDEX(x.f, "T.IXC", 19, DUPLICATES);
  ASSERT_TRUE(OK);
  EXPECT_EQ(walk_tree(x.f), (std::vector<Entry>{{"ABCDEFGHIJKLMNOPQRS", 1}, {"B", 2}}));
  CLOSEINDEX(x.f);
}

TEST_F(IndexTest, APageReadFromAnotherWriterIsWrittenBackInTheWrittenForm) {
  // Bytes past a key's length and unused slots may hold anything in a file written elsewhere;
  // once such a page changes, it is written with them cleared, as a page made here is.
  Index clean;
  MAKEINDEX(clean.f, "C.IXC", 5, DUPLICATES);
  for (auto [k, r] : {std::pair{"AB", 1}, {"BC", 2}, {"CD", 3}}) clean.add(k, r);
  CLOSEINDEX(clean.f);

  Index x;
  MAKEINDEX(x.f, "T.IXC", 5, DUPLICATES);
  x.add("AB", 1);
  x.add("CD", 3);
  CLOSEINDEX(x.f);
  auto b = file_bytes("T.IXC");
  ASSERT_EQ(b.size(), 2u * 929);
  for (std::size_t at : {929u + 5 + 9 + 2, 929u + 5 + 9 + 4}) b[at] = 0xEE;        // item 1 key tail
  for (std::size_t at = 929u + 5 + 2 * 14; at < 929u + 5 + 4 * 14; ++at) b[at] = 0xEE;  // slots 3, 4
  write_bytes("T.IXC", b);

  OPENINDEX(x.f, "T.IXC", 5, DUPLICATES);
  ASSERT_TRUE(OK);
  x.add("BC", 2);
  CLOSEINDEX(x.f);
  EXPECT_EQ(file_bytes("T.IXC"), file_bytes("C.IXC"));
}

TEST_F(IndexTest, DuplicatesAreOrderedByRecordNumber) {
  Index x;
  MAKEINDEX(x.f, "T.IXC", 19, DUPLICATES);
  x.add("AB", 7);
  x.add("AB", 3);
  EXPECT_EQ(x.find("AB"), std::make_tuple(true, std::string("AB"), 3));
  EXPECT_EQ(x.next(), Entry("AB", 7));
  x.add("AB", 3);
  EXPECT_FALSE(OK) << "the same key with the same record";
  EXPECT_EQ(x.next(), Entry("AB", 3)) << "ADDKEY cleared the position";
  EXPECT_FALSE(x.del("AB", 9));
  EXPECT_EQ(walk_tree(x.f), (std::vector<Entry>{{"AB", 3}, {"AB", 7}}));
  // Record numbers far apart keep their order.
  x.add("K", 70000);
  x.add("K", 5);
  x.add("K", 40000);
  x.add("K", 32773);
  EXPECT_EQ(x.find("K"), std::make_tuple(true, std::string("K"), 5));
  EXPECT_EQ(x.next(), Entry("K", 32773));
  EXPECT_EQ(x.next(), Entry("K", 40000));
  EXPECT_EQ(x.next(), Entry("K", 70000));
  EXPECT_EQ(x.next(), Entry("-", 0));
  CLOSEINDEX(x.f);
}

TEST_F(IndexTest, WithoutDuplicatesAKeyIsHeldOnceAndDeleteReturnsItsRecord) {
  Index x;
  MAKEINDEX(x.f, "T.IXC", 5, NODUPLICATES);
  x.add("DL", 4);
  EXPECT_TRUE(OK);
  x.add("DL", 9);
  EXPECT_FALSE(OK);
  TAKEYSTR k = "DL";
  int32_t r = 0;
  DELETEKEY(x.f, r, k);
  EXPECT_TRUE(OK);
  EXPECT_EQ(r, 4);
  EXPECT_EQ(x.f.RR, 0) << "the emptied root page is given up";
  CLOSEINDEX(x.f);
}

TEST_F(IndexTest, LongKeysAreCutInTheCallersVariable) {
  INDEXFILE x;
  MAKEINDEX(x, "T.IXC", 19, DUPLICATES);
  toolkit::Str<22> key = "ABCDEFGHIJKLMNOPQRSTUV";
  ADDKEY(x, 1, key);
  EXPECT_EQ(key.size(), 19u);
  EXPECT_EQ(key, "ABCDEFGHIJKLMNOPQRS");
  toolkit::Str<22> probe = "ABCDEFGHIJKLMNOPQRSXYZ";
  int32_t r = 0;
  FINDKEY(x, r, probe);
  EXPECT_TRUE(OK) << "the probe is cut the same way";
  EXPECT_EQ(r, 1);
  CLOSEINDEX(x);
  INDEXFILE p;
  MAKEINDEX(p, "P.IXC", 5, DUPLICATES);
  toolkit::Str<19> code = "VE3ABC";
  ADDKEY(p, 2, code);
  EXPECT_EQ(code, "VE3AB");
  CLOSEINDEX(p);
}

TEST_F(IndexTest, WalksRunOffTheEndAndStartAgain) {
  Index x;
  MAKEINDEX(x.f, "T.IXC", 19, DUPLICATES);
  EXPECT_EQ(x.next(), Entry("-", 0)) << "an empty index";
  EXPECT_EQ(x.prev(), Entry("-", 0));
  x.add("ONE", 1);
  EXPECT_EQ(x.next(), Entry("ONE", 1));
  EXPECT_EQ(x.next(), Entry("-", 0));
  EXPECT_EQ(x.next(), Entry("ONE", 1));
  x.add("TWO", 2);
  x.add("THREE", 3);
  CLEARKEY(x.f);
  EXPECT_EQ(x.prev(), Entry("TWO", 2)) << "after CLEARKEY, PREVKEY gives the last entry";
  EXPECT_EQ(x.search("ZZZ"), std::make_tuple(false, std::string("ZZZ"), -5));
  EXPECT_EQ(x.prev(), Entry("TWO", 2));
  EXPECT_EQ(x.search("P"), std::make_tuple(true, std::string("THREE"), 3));
  EXPECT_EQ(x.next(), Entry("TWO", 2));
  EXPECT_EQ(x.search("ON"), std::make_tuple(true, std::string("ONE"), 1))
      << "a bare beginning lands on the first longer key";
  EXPECT_EQ(x.prev(), Entry("-", 0));
  CLOSEINDEX(x.f);
}

// An unsuccessful FINDKEY leaves the position as the two kinds of index define it.
TEST_F(IndexTest, UnsuccessfulFindKeyPositions) {
  struct Case {
    int dups;
    std::string probe;
    std::string key_after;
    int32_t rec_after;
    Entry then_next;
    Entry then_prev;  // from a second, identical FINDKEY
  };
  const std::vector<Case> cases = {
      // Without duplicates: unchanged, position on the last smaller entry.
      {NODUPLICATES, "C", "C", -5, {"D", 4}, {"-", 0}},
      {NODUPLICATES, "E", "E", -5, {"F", 6}, {"B", 2}},
      {NODUPLICATES, "A", "A", -5, {"B", 2}, {"F", 6}},
      {NODUPLICATES, "G", "G", -5, {"-", 0}, {"D", 4}},
      // With duplicates: moved on to the next greater entry, or unchanged and no position.
      {DUPLICATES, "C", "D", 4, {"F", 6}, {"B", 2}},
      {DUPLICATES, "A", "B", 2, {"D", 4}, {"-", 0}},
      {DUPLICATES, "G", "G", -5, {"B", 2}, {"F", 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe + (c.dups ? " dup" : " nodup"));
    INITTACCESS();
    Index x;
    MAKEINDEX(x.f, "T.IXC", 19, c.dups);
    x.add("B", 2);
    x.add("D", 4);
    x.add("F", 6);
    EXPECT_EQ(x.find(c.probe), std::make_tuple(false, c.key_after, c.rec_after));
    EXPECT_EQ(x.next(), c.then_next);
    x.find(c.probe);
    EXPECT_EQ(x.prev(), c.then_prev);
    CLOSEINDEX(x.f);
  }
}

TEST_F(IndexTest, OnlyFlushCloseAndReplacementWritePages) {
  INITTACCESS(5);
  Index x;
  MAKEINDEX(x.f, "T.IXC", 19, DUPLICATES);
  x.add("A", 1);
  EXPECT_EQ(file_bytes("T.IXC")[1853], 1) << "a new page is written when it is made";
  x.add("B", 2);
  EXPECT_EQ(file_bytes("T.IXC")[1853], 1) << "the changed page waits in the cache";
  EXPECT_EQ(i32_at(file_bytes("T.IXC"), 8), 0) << "the root waits for a flush";
  FLUSHINDEX(x.f);
  EXPECT_EQ(file_bytes("T.IXC")[1853], 2);
  EXPECT_EQ(i32_at(file_bytes("T.IXC"), 8), 1);
  EXPECT_EQ(changed_pages(), 0);
  EXPECT_EQ(cached_pages(), 1) << "a flush keeps the pages cached";
  for (int i = 0; i < 2000; ++i) x.add(std::string("K").append(std::to_string(i)), i);
  EXPECT_LE(cached_pages(), 5);
  CLOSEINDEX(x.f);
  EXPECT_EQ(cached_pages(), 0);
}

// The items of every page of an index file's bytes (as a repair gathers them), as key=record.
std::set<std::string> items_on_disk(const std::vector<uint8_t>& bytes, int keyl) {
  const auto reclen = static_cast<std::size_t>(index_record_length(keyl));
  std::set<std::string> out;
  for (std::size_t at = reclen; at + reclen <= bytes.size(); at += reclen) {
    const uint8_t* pg = bytes.data() + at;
    for (int i = 0; i < std::min<int>(pg[0], PAGESIZE); ++i) {
      const uint8_t* it = pg + PAGEOVERHEAD + i * (keyl + ITEMOVERHEAD);
      const int len = std::min<int>(it[8], keyl);
      out.insert(std::string(reinterpret_cast<const char*>(it + 9), static_cast<std::size_t>(len)) + "=" +
                 std::to_string(codec::get_i32(it)));
    }
  }
  return out;
}

// A 34-page cache: a leaf that lookups come back to stays while many other leaves are read
// once each (a plain least-recently-used list of 34 would have given it up after 34 of them),
// and a changed page of either part is written before it leaves.
class CacheKeepsTest : public IndexTest {
 protected:
  static constexpr int kKeys = 120000;  // about 1800 leaves, filled in order
  Index x;
  int next_fresh = 100;  // keys from here on lie in leaves not read yet, one leaf every 70 keys

  static std::string key(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "S%06d", i);
    return b;
  }
  void SetUp() override {
    IndexTest::SetUp();
    INITTACCESS(PAGESTACKSIZE);
    MAKEINDEX(x.f, "S.IX", 19, DUPLICATES);
    for (int i = 0; i < kKeys; ++i) x.add(key(i), i);
    CLOSEINDEX(x.f);
    OPENINDEX(x.f, "S.IX", 19, DUPLICATES);
  }
  void TearDown() override {
    CLOSEINDEX(x.f);
    IndexTest::TearDown();
  }
  // The leaf the entry of key i is found in.
  int32_t read(int i) {
    x.search(key(i));
    return x.position().back().first;
  }
  bool cached(int32_t page) const { return internal::page_cached(x.f.DATAF.F, page); }
  // n leaves never read before, each read once; returns the first of them.
  int32_t read_fresh(int n) {
    const int32_t first = read(next_fresh);
    for (int j = 1; j < n; ++j) read(next_fresh + 70 * j);
    next_fresh += 70 * n;
    return first;
  }
  // The leaf of key i read, pushed out by fresh ones (no more than the cache's slots), and
  // read again soon after.
  int32_t read_twice(int i) {
    const int32_t leaf = read(i);
    for (int n = 0; cached(leaf) && n < PAGESTACKSIZE; ++n) read_fresh(1);
    EXPECT_FALSE(cached(leaf)) << "read once and pushed out";
    EXPECT_EQ(read(i), leaf);
    return leaf;
  }
  bool on_disk(int i) { return items_on_disk(file_bytes("S.IX"), 19).count(key(i) + "=" + std::to_string(i)) > 0; }
};

TEST_F(CacheKeepsTest, ALeafReadAgainOutlastsAScanOfLeavesReadOnce) {
  const int32_t hot = read_twice(1);
  const int32_t once = read_fresh(200);
  EXPECT_TRUE(cached(hot));
  EXPECT_FALSE(cached(once));
  // Asked for often within one search it is still a page read once.
  const int32_t busy = read(next_fresh);
  for (int k = 0; k < 10; ++k) read(next_fresh + k);
  next_fresh += 70;
  read_fresh(200);
  EXPECT_FALSE(cached(busy));
  EXPECT_TRUE(cached(hot));
}

TEST_F(CacheKeepsTest, AChangedPageOfEitherPartIsWrittenBeforeItLeaves) {
  const int32_t first_part = read(1);
  ASSERT_TRUE(x.del(key(2), 2));
  read_fresh(200);
  EXPECT_FALSE(cached(first_part));
  EXPECT_FALSE(on_disk(2)) << "the deletion reached the file when its page left";
  EXPECT_TRUE(on_disk(3));

  // The main part gives up its least recently used page when more pages come into it than it
  // has room for.
  const int32_t main_part = read_twice(100000);
  ASSERT_TRUE(x.del(key(100001), 100001));
  EXPECT_TRUE(cached(main_part));
  for (int j = 1; j <= 40; ++j) read_twice(100000 + 70 * j);
  EXPECT_FALSE(cached(main_part));
  EXPECT_FALSE(on_disk(100001));
  EXPECT_TRUE(on_disk(100002));
}

// Whichever changed page the cache writes next (a kill may come right after it), every entry
// the last flush put on disk is still in some page of the file: the pages an insertion moved
// items between are written before it returns, receivers first. Keys mostly ascending (the
// shift into the left page) and some at random (splits anywhere).
TEST_F(IndexTest, AnyPageWrittenNextKeepsEveryFlushedEntryOnDisk) {
  constexpr int kKeyl = 10;
  INITTACCESS(34);
  Index x;
  MAKEINDEX(x.f, "N.IX", kKeyl, DUPLICATES);
  std::mt19937 rng(5);
  std::set<std::string> flushed;
  std::vector<std::string> since_flush;
  int next = 100000;
  for (int step = 1; step <= 700; ++step) {
    const int n = rng() % 10 < 7 ? ++next : 100000 + static_cast<int>(rng() % 9000);
    const std::string key = "DL" + std::to_string(n);
    x.add(key, step);
    since_flush.push_back(key + "=" + std::to_string(step));
    if (step % 60 == 0) {
      FLUSHINDEX(x.f);
      flushed.insert(since_flush.begin(), since_flush.end());
      since_flush.clear();
      continue;
    }
    const std::vector<uint8_t> disk = file_bytes("N.IX");
    const auto reclen = static_cast<std::size_t>(index_record_length(kKeyl));
    for (std::size_t page = 1; page * reclen < disk.size(); ++page) {
      std::vector<uint8_t> after = disk;
      const internal::PageView pg = internal::page_view(x.f, static_cast<int32_t>(page));
      std::copy(pg.p, pg.p + reclen, after.begin() + static_cast<std::ptrdiff_t>(page * reclen));
      const std::set<std::string> there = items_on_disk(after, kKeyl);
      for (const std::string& e : flushed)
        ASSERT_TRUE(there.count(e)) << e << " is in no page on disk once page " << page << " is written, step " << step;
    }
  }
  CLOSEINDEX(x.f);
}

// ---- what a kill leaves of an index ----------------------------------------------------------

// The record numbers of a page's items, in its file layout, as far as its count byte says.
std::vector<int32_t> refs_of_page(const uint8_t* pg, int keyl) {
  std::vector<int32_t> out;
  for (int i = 0; i < std::min<int>(pg[0], PAGESIZE); ++i) out.push_back(codec::get_i32(pg + PAGEOVERHEAD + i * (keyl + ITEMOVERHEAD)));
  return out;
}

// An index of keys "K<n>" for record n, looked at after every write of its file as a kill right
// after that write would leave it. The entries flushed and not deleted since (`kept`) must all
// be in some page of the file (a repair that gathers the entries from the pages finds them), and
// a tree that passes the check must hold them all (a repair trusts a sound tree).
class KillPoints {
 public:
  KillPoints(std::string name, int keyl) : name_(std::move(name)), keyl_(keyl) {
    MAKEINDEX(x.f, name_, keyl_, DUPLICATES);
    watched_ = this;
    internal::set_write_watch(&KillPoints::on_write);
  }
  ~KillPoints() {
    internal::set_write_watch(nullptr);
    watched_ = nullptr;
  }
  KillPoints(const KillPoints&) = delete;
  KillPoints& operator=(const KillPoints&) = delete;

  static std::string key(int n) {
    std::string k = "K";  // appended, not joined with +: GCC 12 warns falsely on the join
    k += std::to_string(1000000 + n);
    return k;
  }
  void add(int n) {
    live_.insert(n);
    x.add(key(n), n);
  }
  bool del(int n) {
    kept.erase(n);  // the entry deleted may be gone at any write
    live_.erase(n);
    return x.del(key(n), n);
  }
  void flush() {
    FLUSHINDEX(x.f);
    kept = live_;
  }
  void watch(bool on) { watching_ = on; }

  // Whichever changed page the cache writes next, every kept entry is still in some page.
  void look_at_next_writes() {
    std::map<int32_t, std::vector<int32_t>> cached;
    if (x.f.RR != 0) tree_pages(x.f.RR, cached);
    const std::vector<uint8_t> disk = file_bytes(name_);
    const auto reclen = static_cast<std::size_t>(index_record_length(keyl_));
    std::map<int32_t, int32_t> holder;  // kept entry -> the one page holding it on disk, or 0 for more
    for (std::size_t at = reclen; at + reclen <= disk.size(); at += reclen) {
      const auto page = static_cast<int32_t>(at / reclen);
      for (const int32_t r : refs_of_page(disk.data() + at, keyl_)) {
        if (!kept.count(r)) continue;
        const auto [h, first] = holder.emplace(r, page);
        if (!first && h->second != page) h->second = 0;
      }
    }
    for (const int32_t r : kept)
      if (!holder.count(r)) return fail(key(r) + " is in no page on disk");
    for (const auto& [r, page] : holder) {
      const auto c = cached.find(page);
      if (page == 0 || c == cached.end()) continue;
      if (std::find(c->second.begin(), c->second.end(), r) == c->second.end())
        return fail(key(r) + " is in no page on disk once page " + std::to_string(page) + " is written");
    }
  }

  Index x;
  std::set<int32_t> kept;
  std::string failure;  // the first thing found wrong, with `doing`
  std::string doing;
  int looks = 0;

 private:
  static void on_write(int fd) {
    if (watched_ != nullptr && watched_->watching_ && fd == watched_->x.f.DATAF.F) watched_->look_at_disk();
  }

  void fail(const std::string& what) {
    if (failure.empty()) failure = what + " (" + doing + ")";
  }

  void look_at_disk() {
    ++looks;
    const std::vector<uint8_t> disk = file_bytes(name_);
    const auto reclen = static_cast<std::size_t>(index_record_length(keyl_));
    std::set<int32_t> gathered;
    for (std::size_t at = reclen; at + reclen <= disk.size(); at += reclen)
      for (const int32_t r : refs_of_page(disk.data() + at, keyl_)) gathered.insert(r);
    for (const int32_t r : kept)
      if (!gathered.count(r)) return fail(key(r) + " is in no page on disk");
    std::vector<Problem> problems;
    const auto idx = check_index_file(name_, keyl_, true, problems);
    if (!idx || !idx->usable || !problems.empty()) return;  // damage: the entries are gathered again
    std::set<int32_t> in_tree;
    for (const IndexEntry& e : idx->entries) in_tree.insert(e.ref);
    for (const int32_t r : kept)
      if (!in_tree.count(r)) return fail("the tree on disk passes as sound without " + key(r));
  }

  // Every page of the tree as the cache holds it (read into it when it is not there).
  void tree_pages(int32_t page, std::map<int32_t, std::vector<int32_t>>& out) {
    std::vector<int32_t> children;
    {
      const internal::PageView pg = internal::page_view(x.f, page);
      out[page] = refs_of_page(pg.p, keyl_);
      if (pg.back() != 0) {
        children.push_back(pg.back());
        for (int i = 1; i <= pg.count(); ++i) children.push_back(pg.pageref(i));
      }
    }
    for (const int32_t c : children) tree_pages(c, out);
  }

  static KillPoints* watched_;
  std::string name_;
  int keyl_;
  std::set<int32_t> live_;
  bool watching_ = true;
};
KillPoints* KillPoints::watched_ = nullptr;

int height_of(INDEXFILE& f) {
  int h = 0;
  for (int32_t p = f.RR; p != 0; p = internal::page_view(f, p).back()) ++h;
  return h;
}

// The shape of a tree: its height and the item count of each page.
struct Shape {
  int height = 0;
  std::map<int32_t, int> counts;
};
Shape shape_of(INDEXFILE& f) {
  Shape s;
  std::vector<std::pair<int32_t, int>> todo;
  if (f.RR != 0) todo.emplace_back(f.RR, 1);
  while (!todo.empty()) {
    const auto [page, depth] = todo.back();
    todo.pop_back();
    const internal::PageView pg = internal::page_view(f, page);
    s.counts[page] = pg.count();
    s.height = std::max(s.height, depth);
    if (pg.back() != 0) {
      todo.emplace_back(pg.back(), depth + 1);
      for (int i = 1; i <= pg.count(); ++i) todo.emplace_back(pg.pageref(i), depth + 1);
    }
  }
  return s;
}

// For every deletion of a sequence that borrows and merges, at every write of the index file and
// whichever changed page is written after it, no entry flushed before (other than the one
// deleted) is lost, and a tree on disk that passes as sound holds them all: the pages a
// deletion moves items between are written before it returns, in an order a kill cannot undo.
// In the programs' cache and in the importer's five pages, where the pages of one deletion
// push each other out.
TEST_F(IndexTest, AKillAtAnyWriteOfADeletionLosesNoOtherEntry) {
  enum Moves { kBorrow = 1, kMerge = 2, kLower = 4 };
  struct Case {
    const char* name;
    int keys;                       // 1..keys added in ascending order and flushed; 0: as few as make three levels
    int deletes;                    // at most this many, or until the tree is lower
    std::function<int(INDEXFILE&, int)> next;  // the key to delete at step i
    int expect;                     // what must happen at least once
  };
  // In ascending order the leaves fill up; 300 keys leave the last two with 33 and 65 items, 302
  // with 66 and 34.
  const auto ascending = [](INDEXFILE&, int i) { return i; };
  const auto first_of_root = [](INDEXFILE& f, int) { return internal::page_view(f, f.RR).dataref(1); };
  const Case cases[] = {
      {"borrow from the left: the last leaf", 302, 40, [](INDEXFILE&, int i) { return 303 - i; }, kBorrow},
      {"borrow from the right: the first leaf", 300, 40, ascending, kBorrow},
      {"merge with the page to the right", 300, 150, ascending, kMerge},
      {"merge with the page to the left", 300, 150, [](INDEXFILE&, int i) { return 301 - i; }, kMerge},
      {"an item of the root: its predecessor moves up", 300, 60, first_of_root, kBorrow},
      {"an item of the root of three levels: the predecessor from two levels below", 0, 150, first_of_root,
       kBorrow | kMerge},
      {"merge up to the root", 67, 1, ascending, kLower},
      {"merge up to the root of three levels", 0, 600, ascending, kLower},
  };
  const auto run = [](const Case& c) {
    KillPoints t("D.IX", 10);
    t.watch(false);
    int keys = c.keys;
    if (keys == 0) {
      while (height_of(t.x.f) < 3) t.add(++keys);
    } else {
      for (int n = 1; n <= keys; ++n) t.add(n);
    }
    t.flush();
    t.watch(true);
    int seen = 0;
    Shape before = shape_of(t.x.f);
    const int start_height = before.height;
    for (int i = 1; i <= c.deletes && before.height == start_height; ++i) {
      const int n = c.next(t.x.f, i);
      t.doing = "deleting " + KillPoints::key(n);
      ASSERT_TRUE(t.del(n)) << t.doing;
      t.look_at_next_writes();
      ASSERT_EQ(t.failure, "");
      const Shape after = shape_of(t.x.f);
      if (after.height < before.height) seen |= kLower;
      if (after.counts.size() < before.counts.size()) seen |= kMerge;
      int changed = 0;
      for (const auto& [page, count] : after.counts) changed += before.counts.count(page) && before.counts.at(page) != count;
      if (after.counts.size() == before.counts.size() && changed >= 2) seen |= kBorrow;
      before = after;
      if (i % 25 == 0) t.flush();
    }
    EXPECT_EQ(seen & c.expect, c.expect) << "the sequence did not do what it is for";
    EXPECT_GT(t.looks, 0);
    t.watch(false);
    CLOSEINDEX(t.x.f);
  };
  for (const int pages : {34, 5}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(pages) + " pages");
      INITTACCESS(pages);
      run(c);
    }
  }
}

// The importer's cache of five pages, into an index of three levels with full pages: an
// insertion splits a leaf, its parent and maybe the root, and its pages push each other out of
// the cache; a deletion borrows and merges on the way back. At every write of the file no entry
// flushed before is lost: the cache writes none of the pages one operation changed before the
// operation writes them in its own order.
TEST_F(IndexTest, AFivePageCacheWritesNoPageOfAnOperationOutOfOrder) {
  INITTACCESS(5);
  KillPoints t("S.IX", 10);
  t.watch(false);
  int keys = 0;
  while (height_of(t.x.f) < 3) t.add(keys += 2);
  t.flush();
  t.watch(true);
  std::mt19937 rng(11);
  std::vector<int> odd;
  for (int step = 1; step <= 150; ++step) {
    const int n = 2 * static_cast<int>(rng() % static_cast<unsigned>(keys / 2)) + 1;
    t.doing = "adding " + KillPoints::key(n);
    t.add(n);
    odd.push_back(n);
    ASSERT_EQ(t.failure, "");
    if (step % 50 == 0) t.flush();
  }
  std::shuffle(odd.begin(), odd.end(), rng);
  for (std::size_t i = 0; i < odd.size(); ++i) {
    for (const int n : {odd[i], 2 * static_cast<int>(rng() % static_cast<unsigned>(keys / 2)) + 2}) {
      t.doing = "deleting " + KillPoints::key(n);
      t.del(n);
      ASSERT_EQ(t.failure, "");
    }
    if (i % 50 == 0) t.flush();
  }
  EXPECT_GT(t.looks, 0);
  t.watch(false);
  CLOSEINDEX(t.x.f);
}

// The one insertion of the importer's five pages that changes more pages than the cache holds:
// into the first leaf of a tree of three full levels, whose leaf, parent and root each split
// (seven pages, the item each passes up staying in the first half of the page above). The leaf
// is not pushed out of the cache, and so written, before the page that took its middle item.
// A program that asks for fewer pages gets five: with two, the leaf went out first.
TEST_F(IndexTest, AFivePageCacheKeepsTheOrderWhenAnInsertionSplitsEveryLevel) {
  for (const int pages : {5, 2}) {
    SCOPED_TRACE(std::to_string(pages) + " pages asked for");
    INITTACCESS(pages);
    KillPoints t("F.IX", 8);
    t.watch(false);
    int keys = 0;  // even numbers, in ascending order: every page but the last ones full
    while (height_of(t.x.f) < 3 || internal::page_view(t.x.f, t.x.f.RR).count() < PAGESIZE) t.add(keys += 2);
    t.flush();
    t.watch(true);
    t.doing = "adding " + KillPoints::key(3);
    t.add(3);
    EXPECT_EQ(t.failure, "");
    EXPECT_EQ(height_of(t.x.f), 4);
    EXPECT_GT(t.looks, 0);
    t.watch(false);
    CLOSEINDEX(t.x.f);
  }
}

// The count of changed pages the importers ask for after every QSO is kept as pages change;
// it is what a walk of the cache finds (the pages the next writes of both indexes write).
TEST_F(IndexTest, ChangedPagesAreThePagesAWriteOfEveryIndexWrites) {
  for (const int pages : {5, 34}) {
    SCOPED_TRACE(std::to_string(pages) + " pages");
    INITTACCESS(pages);
    Index a, b;
    MAKEINDEX(a.f, "A.IX", 6, DUPLICATES);
    MAKEINDEX(b.f, "B.IX", 19, NODUPLICATES);
    std::mt19937 rng(11);
    int checked = 0, seen_changed = 0;
    for (int step = 0; step < 6000; ++step) {
      Index& x = rng() % 2 ? a : b;
      const std::string key = std::string("K").append(std::to_string(rng() % 3000));
      const unsigned op = rng() % 20;
      if (op < 13) x.add(key, static_cast<int32_t>(rng() % 50 + 1));
      else if (op < 17) x.del(key, 1);
      else if (op < 18) x.find(key);
      else if (op < 19) FLUSHINDEX(x.f);
      else if (step % 7 == 0) {
        CLOSEINDEX(x.f);
        OPENINDEX(x.f, &x == &a ? "A.IX" : "B.IX", &x == &a ? 6 : 19, &x == &a ? DUPLICATES : NODUPLICATES);
        ASSERT_TRUE(OK);
      }
      const int changed = changed_pages();
      ASSERT_LE(changed, cached_pages());
      if (step % 9 != 0) continue;
      seen_changed += changed > 0;
      ++checked;
      ASSERT_EQ(internal::write_pages(a.f.DATAF.F, false) + internal::write_pages(b.f.DATAF.F, false), changed)
          << "step " << step;
      ASSERT_EQ(changed_pages(), 0);
    }
    EXPECT_GT(seen_changed, checked / 2);
    CLOSEINDEX(a.f);
    CLOSEINDEX(b.f);
    EXPECT_EQ(changed_pages(), 0);
  }
}

// ---- keys added in order -------------------------------------------------------------------

// Ascending keys (the date-time index of a log typed in as it happens) fill their pages: a full
// last page gives its first items to the page on its left before it splits. Deletions and more
// ascending keys afterwards keep every page rule.
TEST_F(IndexTest, KeysAddedInOrderFillTheirPages) {
  for (const int pages : {5, 34}) {
    for (const int dups : {NODUPLICATES, DUPLICATES}) {
      SCOPED_TRACE(std::to_string(pages) + " pages, duplicates " + std::to_string(dups));
      INITTACCESS(pages);
      Index x;
      MAKEINDEX(x.f, "T.IX", 8, dups);
      std::set<Entry> model;
      auto key_of = [&](int i) {
        char k[16];
        std::snprintf(k, sizeof k, "%08d", dups ? i / 3 : i);
        return std::string(k);
      };
      auto add = [&](int i) {
        x.add(key_of(i), i);
        ASSERT_TRUE(OK) << i;
        model.emplace(key_of(i), i);
      };
      constexpr int kKeys = 20000;
      for (int i = 1; i <= kKeys; ++i) add(i);
      int height = 0;
      auto got = walk_tree(x.f, &height);
      ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin(), model.end()));
      EXPECT_EQ(height, 3);
      // 20,000 entries fill 299 leaves of 66 and their separators; half-full pages would be 600.
      EXPECT_LE(FILELEN(x.f.DATAF) - 1, kKeys / 66 + 10) << "pages left half full";
      for (int i = 5000; i < 9000; i += 2) {
        ASSERT_TRUE(x.del(key_of(i), i)) << i;
        model.erase({key_of(i), i});
      }
      for (int i = kKeys + 1; i <= kKeys + 5000; ++i) add(i);
      got = walk_tree(x.f, &height);
      ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin(), model.end()));
      CLOSEINDEX(x.f);
    }
  }
}

// A four-level tree whose rightmost path is full. Keys of one character, all "A" (duplicates):
// the record numbers order the entries, and a new entry with the greatest number goes to the
// end of every page of the path. Pages: 1 root, 2 and 3 below it on the path, 4 the last leaf;
// 5, 6 and 7 the pages left of 2, 3 and 4, holding `left[0..2]` items.
void write_full_path(const std::string& name, const int (&left)[3]) {
  constexpr int kLen = 66 * (1 + 9) + 5;
  std::vector<uint8_t> b(8 * kLen, 0);
  codec::FileHeader{-1, 0, 1, kLen}.pack(b.data());
  auto page = [&](int no, int count, int32_t back, int32_t last, int32_t before_last, int32_t refbase) {
    uint8_t* p = b.data() + no * kLen;
    p[0] = static_cast<uint8_t>(count);
    codec::put_i32(p + 1, back);
    for (int i = 1; i <= count; ++i) {
      uint8_t* it = p + 5 + (i - 1) * 10;
      codec::put_i32(it, refbase + i);
      codec::put_i32(it + 4, i == count ? last : i == count - 1 ? before_last : back);
      it[8] = 1;
      it[9] = 'A';
    }
  };
  page(1, 66, 5, 2, 5, 1000000);
  page(2, 66, 6, 3, 6, 2000000);
  page(3, 66, 7, 4, 7, 3000000);
  page(4, 66, 0, 0, 0, 4000000);
  page(5, left[0], 7, 7, 7, 1500000);
  page(6, left[1], 7, 7, 7, 2500000);
  page(7, left[2], 0, 0, 0, 3500000);
  write_bytes(name, b);
}

// The fifth level is refused only when no page of the path can give items to its left neighbour.
TEST_F(IndexTest, AFullPathTakesOneMoreEntryWhileAPageLeftOfItHasRoom) {
  struct Case {
    int left[3];     // items on the pages left of the path, from the level below the root
    bool taken;
    int32_t pages;   // FILELEN after the ADDKEY
  };
  const Case cases[] = {
      {{66, 66, 66}, false, 8},  // nothing gives: a fifth level would be needed
      {{66, 66, 40}, true, 8},   // the leaf gives 26 items to its left neighbour
      {{66, 40, 66}, true, 9},   // the leaf splits, its parent gives
      {{40, 66, 66}, true, 10},  // two splits, the page below the root gives
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left[0]) + " " + std::to_string(c.left[1]) + " " + std::to_string(c.left[2]));
    write_full_path("T.IX", c.left);
    Index x;
    OPENINDEX(x.f, "T.IX", 1, DUPLICATES);
    ASSERT_TRUE(OK);
    x.add("A", 9000000);
    EXPECT_EQ(OK, c.taken);
    EXPECT_EQ(FILELEN(x.f.DATAF), c.pages);
    EXPECT_EQ(x.f.RR, 1) << "the root stays";
    EXPECT_EQ(read_page(x.f, 1).ITEMSONPAGE, 66);
    if (c.taken) {
      // The entry is the last one of the index.
      CLEARKEY(x.f);
      EXPECT_EQ(x.prev(), Entry("A", 9000000));
    }
    CLOSEINDEX(x.f);
  }
}

// ---- SEARCHKEY from a position -------------------------------------------------------------

// SEARCHKEY starts from the position when the key is near it (FINDKEY of a call with band and
// mode, then SEARCHKEY of the bare call). From every position of a three-level index, searches
// for keys around the leaf boundaries (the first and last key of every leaf, the keys just
// beside them, a call whose entries begin in the leaf to the left) give the answer and the
// position of a search from no position.
TEST_F(IndexTest, SearchKeyFromAnyPositionEndsWhereASearchFromNoneDoes) {
  for (const int dups : {DUPLICATES, NODUPLICATES}) {
    SCOPED_TRACE(dups == DUPLICATES ? "duplicates" : "no duplicates");
    INITTACCESS(5);
    Index x;
    MAKEINDEX(x.f, "S.IX", 8, dups);
    // Calls with one to 150 entries each (call + a two-digit band), so a call's entries run
    // over one or more leaf boundaries.
    std::vector<std::string> keys;
    int32_t r = 1;
    for (int c = 0; c < 160; ++c) {
      const std::string call = std::string("K").append(std::to_string(100 + c));
      for (int e = 0; e < 1 + (c * 37) % 150; ++e) {
        const std::string key = call + std::to_string(10 + e % 90);
        x.add(key, r++);
        if (dups == DUPLICATES || OK) keys.push_back(key);
      }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    int height = 0;
    walk_tree(x.f, &height);
    ASSERT_EQ(height, 3);
    // The keys to look for: every stored key's call (the bare call), the key itself, and texts
    // just below and above it.
    std::vector<std::string> probes;
    for (std::size_t i = 0; i < keys.size(); i += 7) {
      probes.push_back(keys[i].substr(0, 4));
      probes.push_back(keys[i]);
      probes.push_back(keys[i] + "0");
      probes.push_back(keys[i].substr(0, 5));
    }
    probes.push_back("");
    probes.push_back("A");
    probes.push_back("Z");
    std::vector<std::pair<std::tuple<bool, std::string, int32_t>, std::vector<std::pair<int32_t, int32_t>>>> from_none;
    for (const std::string& key : probes) {
      CLEARKEY(x.f);
      const auto got = x.search(key);
      from_none.emplace_back(got, x.position());
    }
    // Every position reached by a walk, and the position a FINDKEY leaves.
    CLEARKEY(x.f);
    int positions = 0;
    for (Entry e = x.next(); e.first != "-"; e = x.next(), ++positions) {
      if (positions % 3 != 0) continue;
      const auto here = x.position();
      const std::size_t k = static_cast<std::size_t>(positions) % probes.size();
      for (std::size_t j = k; j < probes.size(); j += 17) {
        SCOPED_TRACE("search " + probes[j] + " from " + e.first);
        x.f.PP = static_cast<int32_t>(here.size());
        for (std::size_t l = 0; l < here.size(); ++l) x.f.PATH[l] = {here[l].first, here[l].second};
        ASSERT_EQ(x.search(probes[j]), from_none[j].first);
        ASSERT_EQ(x.position(), from_none[j].second);
      }
      x.f.PP = static_cast<int32_t>(here.size());
      for (std::size_t l = 0; l < here.size(); ++l) x.f.PATH[l] = {here[l].first, here[l].second};
    }
    EXPECT_EQ(positions, static_cast<int>(keys.size()) + (dups == DUPLICATES ? static_cast<int>(r - 1 - keys.size()) : 0));
    for (std::size_t j = 0; j < probes.size(); ++j) {
      SCOPED_TRACE("find, then search " + probes[j]);
      x.find(probes[j] + "5");
      ASSERT_EQ(x.search(probes[j]), from_none[j].first);
      ASSERT_EQ(x.position(), from_none[j].second);
    }
    CLOSEINDEX(x.f);
  }
}

// ---- the search form of kept pages --------------------------------------------------------

// A page above the leaves read from its kept copy is searched through the first eight bytes of
// its keys, any other page by its items a word at a time; both answers must be the one the
// items give when they are compared one by one. The keys share eight-byte
// beginnings, hold zero bytes, are cut by a length byte above the key length, and carry other
// bytes past their length, as pages written elsewhere may.
TEST_F(IndexTest, APageSearchedThroughItsKeptFormAnswersAsItsItems) {
  using internal::Bisect;
  using internal::PageView;
  constexpr int keyl = 19;
  const std::string nul(1, '\0');
  struct Stored {
    std::string key;
    int32_t ref;
    int length_byte = -1;     // written instead of the key's length (a damaged page)
    std::string after = "";   // bytes left in the field past the key
  };
  const std::vector<Stored> crafted = {
      {"", 4},
      {"A", 9, -1, "ZZZZ"},
      {"ABCDEFG", 1},
      {"ABCDEFG" + nul, 2},
      {"ABCDEFG" + nul + "A", 3},
      {"ABCDEFGH", 2},
      {"ABCDEFGH", 3},
      {"ABCDEFGH", 7, -1, "Q"},
      {"ABCDEFGH" + nul, 1},
      {"ABCDEFGHA", 5},
      {"ABCDEFGHB\\14\\CW", 8},
      {"ABCDEFGHB\\18\\SSB", 6},
      {"ABCDEFGI", 2},
      {"ABCDEFGZZZZZZZZZZZZ", 1, 200},
      {"B", 3},
      {std::string(19, '\xff'), 1},
  };
  // Pages of 0 to 66 items, so that every group of eight heads is used: calls of eight bytes
  // and more with band and mode, several entries of a call.
  std::vector<Stored> full;
  for (int c = 0; c < 12; ++c)
    for (const char* rest : {"", "\\14\\CW", "\\14\\SSB", "\\7\\CW", "\\70"})
      for (int32_t ref : {3, 9})
        if (full.size() < PAGESIZE) full.push_back({"DL" + std::to_string(100000 + c * 7) + rest, ref});
  std::sort(full.begin(), full.end(), [](const Stored& a, const Stored& b) {
    const int c = toolkit::compare_bytes(a.key, b.key);
    return c != 0 ? c < 0 : a.ref < b.ref;
  });
  std::vector<std::vector<Stored>> pages = {crafted};
  for (const std::size_t n : {0, 1, 8, 9, 57, 64, 65, 66}) pages.emplace_back(full.begin(), full.begin() + static_cast<long>(n));
  int found = 0;
  for (const std::vector<Stored>& items : pages) {
    SCOPED_TRACE(std::to_string(items.size()) + " items");
    internal::PageBuf buf;
    std::memset(buf.raw, 0, sizeof buf.raw);
    const PageView plain{buf.raw, keyl, keyl + ITEMOVERHEAD};
    plain.set_count(static_cast<int>(items.size()));
    plain.set_back(1000);
    for (std::size_t i = 0; i < items.size(); ++i) {
      uint8_t* it = plain.item(static_cast<int>(i) + 1);
      codec::put_i32(it, items[i].ref);
      codec::put_i32(it + 4, 2000 + static_cast<int32_t>(i));
      const std::string field = items[i].key + items[i].after;
      it[8] = static_cast<uint8_t>(items[i].length_byte >= 0 ? items[i].length_byte : static_cast<int>(items[i].key.size()));
      std::memcpy(it + 9, field.data(), field.size());
    }
    internal::PageHeads heads;
    internal::make_heads(buf.raw, keyl, heads);
    PageView kept = plain;
    kept.heads = &heads;
    for (int r = 0; r <= plain.count(); ++r) ASSERT_EQ(internal::child(kept, r), internal::child(plain, r)) << r;

    std::vector<std::string> keys = {"", "@", "C", "DL", "DM", std::string(25, 'A'), std::string(19, '\xff') + "X"};
    for (const Stored& s : items) {
      const std::string k = s.key;
      for (std::size_t n = 0; n <= k.size(); ++n) keys.push_back(k.substr(0, n));
      keys.push_back(k + nul);
      keys.push_back(k + "A");
      if (!k.empty()) keys.push_back(k.substr(0, k.size() - 1) + static_cast<char>(k.back() + 1));
    }
    for (const std::string& key : keys) {
      for (const int32_t ref : {INT32_MIN, 1, 2, 3, 5, 7, 8, INT32_MAX}) {
        for (const bool with_ref : {true, false}) {
          // Without record numbers only an index without duplicates is searched: keys held once.
          if (!with_ref && std::count_if(items.begin(), items.end(), [&](const Stored& s) { return s.key == key; }) > 1)
            continue;
          const internal::Target x(key, ref, with_ref);
          const Bisect want = internal::bisect(plain, x);
          const Bisect got = internal::bisect(kept, x);
          SCOPED_TRACE(::testing::PrintToString(key) + " ref " + std::to_string(ref) + (with_ref ? " with ref" : ""));
          // The plain bisection against the items one by one, as the search reads each key.
          int below = 0;
          bool equal = false;
          for (const Stored& s : items) {
            const std::size_t len = std::min<std::size_t>(s.length_byte >= 0 ? s.length_byte : s.key.size(), keyl);
            int c = toolkit::compare_bytes(key, (s.key + s.after).substr(0, len));
            if (c == 0 && with_ref) c = ref < s.ref ? -1 : (ref > s.ref ? 1 : 0);
            below += c > 0;
            equal = equal || c == 0;
          }
          ASSERT_EQ(want.below, below);
          ASSERT_EQ(want.found, equal);
          if (want.found) {
            ASSERT_EQ(want.at, below + 1);
          }
          ASSERT_EQ(got.below, want.below);
          ASSERT_EQ(got.found, want.found);
          if (want.found) {
            ASSERT_EQ(got.at, want.at);
          }
          // One item at a time through the form as well (the separators a search passes going up).
          for (int i = 1; i <= plain.count(); ++i) {
            const int want_c = internal::compare(x, plain, i);
            ASSERT_EQ(internal::compare(x, kept, i) > 0, want_c > 0) << "item " << i;
            ASSERT_EQ(internal::compare(x, kept, i) < 0, want_c < 0) << "item " << i;
            ASSERT_EQ(want_c > 0, i <= below) << "item " << i;
          }
          found += want.found;
        }
      }
    }
  }
  EXPECT_GT(found, 20) << "the keys should hit stored items too";
}

// ---- randomised model test -----------------------------------------------------------------

// Random keys over a small alphabet, so that prefixes, equal keys and the "\" ordering occur.
std::string random_key(std::mt19937& rng, int keyl) {
  static const char alphabet[] = "AB1\\Z";
  std::uniform_int_distribution<int> len(0, std::min(keyl + 1, 8));
  std::uniform_int_distribution<int> ch(0, 4);
  std::string s;
  for (int n = len(rng); n > 0; --n) s += alphabet[ch(rng)];
  return s.substr(0, static_cast<std::size_t>(keyl));
}

// Grows the index to `grow` entries, runs `steps` mixed operations checked after every one,
// then empties it again.
void model_test(int dups, int keyl, int pages, std::size_t grow, int steps, int32_t max_rec,
                unsigned seed) {
  INITTACCESS(pages);
  std::mt19937 rng(seed);
  Index x;
  MAKEINDEX(x.f, "M.IX", static_cast<uint8_t>(keyl), dups);
  std::set<Entry> model;                  // duplicates: the pairs
  std::map<std::string, int32_t> unique;  // without duplicates: key -> record
  auto expected = [&] {
    if (dups) return std::vector<Entry>(model.begin(), model.end());
    return std::vector<Entry>(unique.begin(), unique.end());
  };
  auto matches_model = [&](const std::vector<Entry>& got) {
    return dups ? std::equal(got.begin(), got.end(), model.begin(), model.end())
                : std::equal(got.begin(), got.end(), unique.begin(), unique.end(),
                             [](const Entry& a, const auto& b) { return a == Entry(b); });
  };
  int height_seen = 0;
  enum { kGrow, kMixed, kDrain } phase = kGrow;
  int mixed_done = 0;
  for (int stepno = 0;; ++stepno) {
    SCOPED_TRACE("step " + std::to_string(stepno));
    const std::size_t size = dups ? model.size() : unique.size();
    if (phase == kGrow && size >= grow) phase = kMixed;
    if (phase == kMixed && mixed_done++ == steps) phase = kDrain;
    if (phase == kDrain && size == 0) break;
    int op = std::uniform_int_distribution<int>(0, 99)(rng);
    if (phase == kGrow) op = op < 90 ? 0 : op;
    if (phase == kDrain) op = op < 90 ? 60 : op;
    const int32_t rec = std::uniform_int_distribution<int32_t>(1, max_rec)(rng);
    std::string key = random_key(rng, keyl);
    if (op < 50 || (size < 40 && phase != kDrain)) {
      x.add(key, rec);
      const bool fresh = dups ? model.emplace(key, rec).second : unique.emplace(key, rec).second;
      ASSERT_EQ(OK, fresh);
    } else if (op < 90) {
      // Delete an entry that exists most of the time, one that does not otherwise.
      if (op < 85) {
        if (dups) {
          auto it = model.begin();
          std::advance(it, std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(rng));
          key = it->first;
        } else {
          auto it = unique.begin();
          std::advance(it, std::uniform_int_distribution<std::size_t>(0, unique.size() - 1)(rng));
          key = it->first;
        }
      }
      int32_t r = dups ? (op < 85 ? model.lower_bound({key, INT32_MIN})->second : rec) : -1;
      TAKEYSTR k(std::string_view{key});
      DELETEKEY(x.f, r, k);
      bool was = false;
      if (dups) {
        was = model.erase({key, r}) == 1;
      } else if (auto it = unique.find(key); it != unique.end()) {
        was = true;
        ASSERT_EQ(r, it->second);
        unique.erase(it);
      }
      ASSERT_EQ(OK, was);
    } else if (op < 95) {
      // FINDKEY and a short walk from there, both ways.
      const auto want = expected();
      const auto lb = std::lower_bound(want.begin(), want.end(), Entry{key, INT32_MIN},
                                       [&](const Entry& a, const Entry& b) {
                                         const int c = toolkit::compare_bytes(a.first, b.first);
                                         return c != 0 ? c < 0 : a.second < b.second;
                                       });
      auto [ok, k, r] = x.find(key);
      const bool hit = lb != want.end() && lb->first == key;
      ASSERT_EQ(ok, hit);
      if (hit) {
        ASSERT_EQ(r, lb->second);
        auto after = std::next(lb);
        ASSERT_EQ(x.next(), after == want.end() ? Entry("-", 0) : *after);
      } else if (dups) {
        ASSERT_EQ(k, lb == want.end() ? key : lb->first);
        if (lb != want.end()) {
          ASSERT_EQ(r, lb->second);
          ASSERT_EQ(x.prev(), lb == want.begin() ? Entry("-", 0) : *std::prev(lb));
        }
      } else {
        ASSERT_EQ(k, key);
        ASSERT_EQ(x.next(), lb == want.end() ? Entry("-", 0) : *lb);
      }
      auto [sok, sk, sr] = x.search(key);
      ASSERT_EQ(sok, lb != want.end());
      if (sok) {
        ASSERT_EQ(Entry(sk, sr), *lb);
      }
      // SEARCHKEY starts from the position FINDKEY left; it ends where a search from none does.
      const auto searched = x.position();
      CLEARKEY(x.f);
      x.search(key);
      ASSERT_EQ(searched, x.position());
      // Whether a range holds an entry: the first entry at or after its start tells, and the
      // position and OK stay as the search left them.
      const TASEARCHSTEP at = x.f.PATH[std::max(0, x.f.PP - 1)];
      const int32_t depth = x.f.PP;
      const bool ok_before = OK;
      for (int n = 0; n < 8; ++n) {
        const std::string upper = random_key(rng, keyl + 1);
        const bool bounded = n != 0;
        const bool held = any_key_in(x.f, key, bounded ? std::optional<std::string_view>(upper) : std::nullopt);
        ASSERT_EQ(held, lb != want.end() && (!bounded || toolkit::compare_bytes(lb->first, upper) < 0))
            << "[" << key << ", " << (bounded ? upper : "end") << ")";
      }
      ASSERT_EQ(OK, ok_before);
      ASSERT_EQ(x.f.PP, depth);
      ASSERT_EQ(x.f.PATH[std::max(0, x.f.PP - 1)].PAGEREF, at.PAGEREF);
      ASSERT_EQ(x.f.PATH[std::max(0, x.f.PP - 1)].ITEMARRINDEX, at.ITEMARRINDEX);
    } else if (op < 98) {
      // Whole walks both ways.
      const auto want = expected();
      CLEARKEY(x.f);
      std::vector<Entry> fwd, bwd;
      for (Entry e = x.next(); e.first != "-" || e.second != 0; e = x.next()) fwd.push_back(e);
      for (Entry e = x.prev(); e.first != "-" || e.second != 0; e = x.prev()) bwd.push_back(e);
      std::reverse(bwd.begin(), bwd.end());
      ASSERT_EQ(fwd, want);
      ASSERT_EQ(bwd, want);
    } else {
      CLOSEINDEX(x.f);
      OPENINDEX(x.f, "M.IX", static_cast<uint8_t>(keyl), dups);
      ASSERT_TRUE(OK);
    }
    // Every step is checked while the tree is small or busy; the bulk phases every 50th step.
    if (phase != kMixed && size > 200 && stepno % 50 != 0) continue;
    int height = 0;
    const auto got = walk_tree(x.f, &height);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(matches_model(got)) << got.size() << " entries in the tree";
    height_seen = std::max(height_seen, height);
  }
  EXPECT_GE(height_seen, 3) << "the test should reach inner pages below the root";
  EXPECT_EQ(walk_tree(x.f), expected());
  EXPECT_EQ(x.f.RR, 0) << "emptied again";
  // The free list of pages is consistent with the pages in use after all the merges.
  CLOSEINDEX(x.f);
  const auto bytes = file_bytes("M.IX");
  const int page_length = index_record_length(keyl);
  int32_t free_count = 0;
  std::set<int32_t> seen;
  for (int32_t p = i32_at(bytes, 0); p != -1; p = i32_at(bytes, static_cast<std::size_t>(p) * page_length)) {
    ASSERT_TRUE(seen.insert(p).second) << "cycle in the page free list";
    ++free_count;
  }
  EXPECT_EQ(free_count, i32_at(bytes, 4));
}

TEST_F(IndexTest, RandomisedAgainstAModelWithDuplicates) {
  model_test(DUPLICATES, 5, 34, 4500, 1500, 60, 1);
}
TEST_F(IndexTest, RandomisedAgainstAModelWithoutDuplicatesAndFivePages) {
  model_test(NODUPLICATES, 19, 5, 4500, 1500, 60, 2);
}
TEST_F(IndexTest, RandomisedWithOneCharacterKeys) { model_test(DUPLICATES, 1, 5, 4500, 1500, 5000, 3); }
// The smallest cache kept in two parts: its first part has six slots for an insertion's pages.
TEST_F(IndexTest, RandomisedAgainstAModelWithSixteenPages) { model_test(DUPLICATES, 19, 16, 4500, 1500, 60, 4); }

}  // namespace
}  // namespace logdb
