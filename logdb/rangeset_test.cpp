#include "logdb/rangeset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "logdb/btree.h"
#include "logdb/pagecache.h"
#include "logdb/taccess.h"
#include "logdb/testutil.h"

namespace logdb {
namespace {

using RangeSetTest = testing::ScratchDir;

// The levels of the tree: the way down its first children.
int height(INDEXFILE& f) {
  int n = 0;
  for (int32_t p = f.RR; p != 0; p = internal::page_view(f, p).back()) ++n;
  return n;
}

struct Asked {
  std::string from;
  std::optional<std::string> below;
};

// Every range asked in one batch, answered as any_key_in answers it alone.
void expect_same_answers(INDEXFILE& f, const std::vector<Asked>& asked) {
  std::vector<KeyRange> ranges;
  for (const Asked& a : asked) ranges.push_back({a.from, a.below ? std::optional<std::string_view>(*a.below) : std::nullopt});
  const std::unique_ptr<bool[]> held(new bool[ranges.size() + 1]);
  std::fill_n(held.get(), ranges.size() + 1, true);  // the element past the ranges must stay
  const int32_t pp = f.PP;
  OK = true;
  any_keys_in(f, ranges, std::span<bool>(held.get(), ranges.size() + 1));
  EXPECT_TRUE(OK);
  EXPECT_EQ(f.PP, pp);
  EXPECT_TRUE(held[ranges.size()]);
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    ASSERT_EQ(held[i], any_key_in(f, ranges[i].from, ranges[i].below))
        << "range " << i << " [" << asked[i].from << ", " << (asked[i].below ? *asked[i].below : "end") << ")";
  }
}

// The keys of a worked-prefix index: prefix\band\mode\C or X, many of them repeated.
std::vector<std::string> prefix_keys(std::mt19937& rng, int n) {
  static const char* const prefixes[] = {"DL", "G", "K", "OH", "VK9X", "ZL"};
  static const char* const bands[] = {"1.8", "14", "21", "7"};
  static const char* const modes[] = {"CW", "SSB"};
  std::vector<std::string> keys;
  for (int i = 0; i < n; ++i) {
    // K holds most of them, so that its ranges span many pages.
    const std::string prefix = rng() % 3 == 0 ? prefixes[rng() % 6] : "K";
    keys.push_back(prefix + "\\" + bands[rng() % 4] + "\\" + modes[rng() % (i % 7 == 0 ? 2 : 1)] +
                   (rng() % 5 == 0 ? "\\C" : "\\X"));
  }
  return keys;
}

// The ranges of one status question and random ones: exact keys, everything under a start,
// empty ranges, ranges between neighbouring entries, open ends.
std::vector<Asked> ranges_for(std::mt19937& rng, const std::vector<std::string>& keys) {
  static const char* const prefixes[] = {"DL", "G", "K", "OH", "VK9X", "ZL", "A", "ZZ", ""};
  static const char* const bands[] = {"1.8", "14", "21", "7", "10", ""};
  static const char* const modes[] = {"CW", "SSB", "ASK"};
  std::vector<Asked> out;
  const std::string p = prefixes[rng() % 9];
  out.push_back({p + "\\", p + "]"});
  for (const char* b : bands) {
    for (const char* m : modes) {
      for (const char* c : {"\\C", "\\X", ""}) {
        const std::string key = p + "\\" + b + "\\" + m + c;
        out.push_back({key, key + std::string(1, '\0')});
      }
      const std::string under = p + "\\" + b + "\\" + m + "\\";
      out.push_back({under, p + "\\" + b + "\\" + m + "]"});
    }
  }
  out.push_back({p + "\\", std::nullopt});
  for (int i = 0; i < 12 && !keys.empty(); ++i) {
    const std::string& a = keys[rng() % keys.size()];
    const std::string& b = keys[rng() % keys.size()];
    out.push_back({a, b});                       // empty when b is not above a
    out.push_back({a + std::string(1, '\0'), b});  // strictly after a key
    out.push_back({std::min(a, b), std::max(a, b) + std::string(1, '\0')});
  }
  out.push_back({"", std::nullopt});
  out.push_back({"", ""});
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

TEST_F(RangeSetTest, AnswersAsEachRangeAloneInTreesOfEveryHeight) {
  std::mt19937 rng(7);
  for (const bool dups : {true, false}) {
    for (const int n : {0, 1, 40, 300, 6000}) {
      SCOPED_TRACE(::testing::Message() << (dups ? "duplicates, " : "unique keys, ") << n << " keys");
      INDEXFILE f;
      MAKEINDEX(f, "R.IX", 12, dups ? 1 : 0);
      std::vector<std::string> keys = prefix_keys(rng, n);
      if (!dups) {
        // Without duplicates a key takes the record number as a tail, to make it unique.
        for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = keys[i].substr(0, 9) + std::to_string(i % 997);
      }
      for (std::size_t i = 0; i < keys.size(); ++i) {
        TAKEYSTR k(std::string_view{keys[i]});
        ADDKEY(f, static_cast<int32_t>(i + 1), k);
      }
      if (n >= 6000) {
        EXPECT_EQ(height(f), 3);
      }
      for (int round = 0; round < 20; ++round) expect_same_answers(f, ranges_for(rng, keys));
      CLOSEINDEX(f);
    }
  }
}

TEST_F(RangeSetTest, RangesEndingAndStartingAtPageBoundaries) {
  // Keys ascending, so that the items of the upper pages are known entries: ranges that start,
  // end or lie wholly between two items of an upper page, with the page below them empty of
  // them or not.
  INDEXFILE f;
  MAKEINDEX(f, "R.IX", 6, 1);
  std::vector<std::string> keys;
  for (int i = 0; i < 3000; ++i) {
    char key[8];
    std::snprintf(key, sizeof key, "%05d", i - i % 3);  // three entries a key
    keys.emplace_back(key);
    TAKEYSTR k(std::string_view{keys.back()});
    ADDKEY(f, i + 1, k);
  }
  ASSERT_EQ(height(f), 2);
  std::vector<Asked> asked;
  const internal::PageView root = internal::page_view(f, f.RR);
  std::vector<std::string> separators;
  for (int i = 1; i <= root.count(); ++i) separators.emplace_back(root.key(i));
  for (const std::string& s : separators) {
    const std::string after = s + std::string(1, '\0');
    asked.push_back({s, after});                 // the separator's own key
    asked.push_back({after, s + "0"});           // between it and the next key: nothing
    asked.push_back({s.substr(0, 4), s});        // up to it, not including it
    asked.push_back({s, std::nullopt});
    asked.push_back({after, std::nullopt});
  }
  asked.push_back({"03000", std::nullopt});  // past the last key
  asked.push_back({"02997", "02998"});       // the last key
  expect_same_answers(f, asked);
  CLOSEINDEX(f);
}

TEST_F(RangeSetTest, NothingHeldByAnEmptyOrClosedIndex) {
  INDEXFILE f;
  MAKEINDEX(f, "R.IX", 8, 1);
  const KeyRange ranges[] = {{"", std::nullopt}, {"A", "B"}};
  bool held[2] = {true, true};
  any_keys_in(f, ranges, held);
  EXPECT_FALSE(held[0]);
  EXPECT_FALSE(held[1]);
  TAKEYSTR k("A1");
  ADDKEY(f, 1, k);
  any_keys_in(f, ranges, held);
  EXPECT_TRUE(held[0]);
  EXPECT_TRUE(held[1]);
  CLOSEINDEX(f);
  held[0] = held[1] = true;
  any_keys_in(f, ranges, held);
  EXPECT_FALSE(held[0]);
  EXPECT_FALSE(held[1]);
}

}  // namespace
}  // namespace logdb
