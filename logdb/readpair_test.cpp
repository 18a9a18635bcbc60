#include "logdb/readpair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "logdb/bulkbuild.h"
#include "logdb/pagecache.h"
#include "logdb/taccess.h"
#include "logdb/testutil.h"

namespace logdb {
namespace {

using testing::file_bytes;
using testing::write_bytes;

using ReadPairTest = testing::ScratchDir;

constexpr uint8_t kKeyLength = 12;

// Calls with 1 to 120 entries each (call, backslash, a three-digit band), so that a call's
// entries run over leaf boundaries, as in a log's call index.
std::vector<std::string> call_keys() {
  std::vector<std::string> keys;
  for (int c = 0; c < 300; ++c) {
    const std::string call = std::string("K").append(std::to_string(1000 + c));
    for (int e = 0; e < 1 + (c * 53) % 120; ++e) keys.push_back(std::string(call).append("\\").append(std::to_string(100 + e)));
  }
  return keys;
}

// The index of those keys (record n for the n-th), written in key order by the bulk build
// (neighbouring leaves side by side in the file) or added one by one in a shuffled order
// (leaves wherever their splits put them).
void make_call_index(const std::string& name, bool built) {
  const std::vector<std::string> keys = call_keys();
  INDEXFILE f;
  MAKEINDEX(f, name, kKeyLength, DUPLICATES);
  if (built) {
    ASSERT_TRUE(fill_index(f, [&](const EntrySink& add) {
      for (std::size_t i = 0; i < keys.size(); ++i) add(keys[i], static_cast<int32_t>(i + 1));
    }));
  } else {
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (const std::size_t i : order) {
      TAKEYSTR k(std::string_view{keys[i]});
      ADDKEY(f, static_cast<int32_t>(i + 1), k);
    }
  }
  CLOSEINDEX(f);
}

// What a look-up finds: FINDKEY of the key, SEARCHKEY of the bare call, NEXTKEY after it.
using Answer = std::tuple<bool, int32_t, bool, std::string, int32_t, bool, std::string, int32_t>;

std::vector<Answer> look_up_every_call(INDEXFILE& f, bool paired) {
  std::vector<Answer> out;
  for (int c = 0; c < 302; ++c) {
    const std::string call = std::string("K").append(std::to_string(1000 + c));
    for (const char* band : {"\\100", "\\117", "\\999", "\\"}) {
      const std::string key = call + band;
      TAKEYSTR k(std::string_view{key});
      int32_t found = -1;
      if (paired) {
        find_key_before_search(f, found, k, call);
      } else {
        FINDKEY(f, found, k);
      }
      Answer a{OK, found, false, "", 0, false, "", 0};
      TAKEYSTR s(std::string_view{call});
      SEARCHKEY(f, std::get<4>(a), s);
      std::get<2>(a) = OK;
      std::get<3>(a) = s.str();
      NEXTKEY(f, std::get<7>(a), s);
      std::get<5>(a) = OK;
      std::get<6>(a) = s.str();
      out.push_back(a);
    }
  }
  return out;
}

// The pages read together before the searches leave every answer as the searches alone give
// it, with the cache of the programs and the importer's five pages, on an index whose
// neighbouring leaves lie side by side in the file and on one where they mostly do not.
TEST_F(ReadPairTest, LookUpsFindWhatTheyFindWithoutThePairedRead) {
  for (const bool built : {true, false}) {
    for (const int pages : {34, 5}) {
      SCOPED_TRACE(std::string(built ? "built" : "added") + ", " + std::to_string(pages) + " pages");
      make_call_index("C.IX", built);
      std::vector<Answer> plain, paired;
      for (const bool pair : {false, true}) {
        INITTACCESS(pages);
        INDEXFILE f;
        OPENINDEX(f, "C.IX", kKeyLength, DUPLICATES);
        ASSERT_TRUE(OK);
        (pair ? paired : plain) = look_up_every_call(f, pair);
        CLOSEINDEX(f);
      }
      ASSERT_EQ(plain.size(), paired.size());
      for (std::size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(plain[i], paired[i]) << "look-up " << i;
    }
  }
}

// In a cache with room for every page (so that a page is read once), the look-ups read the
// same pages with and without the paired read, and in the built index many of the searches for
// the call then find their leaf read already by FINDKEY's descent.
TEST_F(ReadPairTest, APairedReadBringsOnlyThePagesTheSearchesRead) {
  make_call_index("C.IX", true);
  // Pages read by FINDKEY, then by SEARCHKEY, for every call.
  std::vector<std::pair<int, int>> reads[2];
  for (const bool paired : {false, true}) {
    INITTACCESS(2000);
    INDEXFILE f;
    OPENINDEX(f, "C.IX", kKeyLength, DUPLICATES);
    ASSERT_TRUE(OK);
    for (int c = 0; c < 300; ++c) {
      const std::string call = std::string("K").append(std::to_string(1000 + c));
      const int before = internal::cached_page_count();
      TAKEYSTR k(std::string_view{std::string(call).append("\\117")});
      int32_t r = 0;
      if (paired) {
        find_key_before_search(f, r, k, call);
      } else {
        FINDKEY(f, r, k);
      }
      const int found = internal::cached_page_count();
      TAKEYSTR s(std::string_view{call});
      SEARCHKEY(f, r, s);
      reads[paired].emplace_back(found - before, internal::cached_page_count() - found);
    }
    CLOSEINDEX(f);
  }
  int saved = 0;
  for (std::size_t i = 0; i < reads[0].size(); ++i) {
    const auto [find, search] = reads[0][i];
    const auto [paired_find, paired_search] = reads[1][i];
    ASSERT_EQ(find + search, paired_find + paired_search) << "look-up " << i;
    saved += search == 1 && paired_search == 0;
  }
  EXPECT_GT(saved, 20);
}

// Pages of the index file by kind: leaves whose right neighbour in the file is a leaf too, and
// pages above the leaves.
struct PageKinds {
  std::vector<int32_t> leaf_pairs;
  std::vector<int32_t> upper;
};
PageKinds page_kinds(const std::vector<uint8_t>& file, std::size_t reclen) {
  PageKinds k;
  const auto n = static_cast<int32_t>(file.size() / reclen);
  auto back = [&](int32_t p) { return codec::get_i32(file.data() + static_cast<std::size_t>(p) * reclen + 1); };
  for (int32_t p = 1; p < n; ++p) {
    if (back(p) != 0) {
      k.upper.push_back(p);
    } else if (p + 1 < n && back(p + 1) == 0) {
      k.leaf_pairs.push_back(p);
    }
  }
  return k;
}

// A page read with its neighbour holds what the file holds; a page the cache holds (changed and
// not yet written) is never read over, a kept page above the leaves is not read again, a run
// past the end of the file reads nothing, and a damaged page read along is dropped for the
// search that needs it to report.
TEST_F(ReadPairTest, PagesReadTogetherHoldTheFileAndNeverReplaceAChange) {
  make_call_index("C.IX", true);
  const std::size_t reclen = index_record_length(kKeyLength);
  const std::vector<uint8_t> file = file_bytes("C.IX");
  const PageKinds kinds = page_kinds(file, reclen);
  ASSERT_GE(kinds.leaf_pairs.size(), 4u);
  ASSERT_FALSE(kinds.upper.empty());
  const auto on_disk = [&](int32_t p) {
    return std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(p * reclen),
                                file.begin() + static_cast<std::ptrdiff_t>((p + 1) * reclen));
  };
  const auto held = [&](INDEXFILE& f, int32_t p) {
    const internal::PageView pg = internal::held_page(f, p);
    return pg.p == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(pg.p, pg.p + reclen);
  };
  const auto open = [&](INDEXFILE& f) {
    INITTACCESS(34);
    OPENINDEX(f, "C.IX", kKeyLength, DUPLICATES);
    ASSERT_TRUE(OK);
  };
  const int32_t p = kinds.leaf_pairs[kinds.leaf_pairs.size() / 2];

  {
    SCOPED_TRACE("two leaves");
    INDEXFILE f;
    open(f);
    const int before = internal::cached_page_count();
    internal::read_adjacent_pages(f, p, 2);
    EXPECT_EQ(internal::cached_page_count(), before + 2);
    EXPECT_EQ(held(f, p), on_disk(p));
    EXPECT_EQ(held(f, p + 1), on_disk(p + 1));
    CLOSEINDEX(f);
  }
  {
    SCOPED_TRACE("a changed page beside");
    INDEXFILE f;
    open(f);
    const internal::PageView changed = internal::page_mut(f, p + 1);
    changed.item(1)[9] ^= 0x20;
    const std::vector<uint8_t> mine = held(f, p + 1);
    const int before = internal::cached_page_count();
    for (const int32_t first : {p, p + 1}) internal::read_adjacent_pages(f, first, 2);
    EXPECT_EQ(internal::cached_page_count(), before) << "nothing read beside the changed page";
    EXPECT_EQ(held(f, p + 1), mine);
    internal::forget_pages(f.DATAF.F);
    CLOSEINDEX(f);
  }
  {
    SCOPED_TRACE("a kept page, the file's end");
    INDEXFILE f;
    open(f);
    CLEARKEY(f);
    int32_t r = 0;
    TAKEYSTR k;
    NEXTKEY(f, r, k);  // keeps the pages on the way to the first leaf
    const int cached = internal::cached_page_count();
    ASSERT_NE(internal::held_page(f, f.RR).p, nullptr);
    internal::read_adjacent_pages(f, f.RR, 2);
    internal::read_adjacent_pages(f, f.DATAF.NUMREC - 1, 2);
    internal::read_adjacent_pages(f, 0, 2);
    EXPECT_EQ(internal::cached_page_count(), cached);
    CLOSEINDEX(f);
  }
  {
    SCOPED_TRACE("a damaged page");
    std::vector<uint8_t> damaged = file;
    damaged[static_cast<std::size_t>(p + 1) * reclen] = PAGESIZE + 1;
    write_bytes("C.IX", damaged);
    INDEXFILE f;
    open(f);
    internal::read_adjacent_pages(f, p, 2);
    EXPECT_EQ(held(f, p), on_disk(p));
    EXPECT_TRUE(held(f, p + 1).empty());
    CLOSEINDEX(f);
  }
}

}  // namespace
}  // namespace logdb
