// Indexes built bottom-up against indexes grown by insertions: the same answers to every
// operation, every page rule kept, and insertions and deletions going on in them afterwards.
#include "logdb/bulkbuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <set>

#include "logdb/entrysort.h"
#include "logdb/filecheck.h"
#include "logdb/logops.h"
#include "logdb/testutil.h"

namespace logdb {
namespace {

using testing::Entry;
using testing::walk_tree;

using BulkBuildTest = testing::ScratchDir;

// The answer of one operation: OK, the key and the record number it left.
using Answer = std::tuple<bool, std::string, int32_t>;

Answer next_of(INDEXFILE& f) {
  TAKEYSTR k = "?";
  int32_t r = -5;
  NEXTKEY(f, r, k);
  return {OK, k.str(), r};
}
Answer prev_of(INDEXFILE& f) {
  TAKEYSTR k = "?";
  int32_t r = -5;
  PREVKEY(f, r, k);
  return {OK, k.str(), r};
}
// FINDKEY or SEARCHKEY of `key`, then the NEXTKEY and the PREVKEY that follow it.
std::vector<Answer> probe(INDEXFILE& f, const std::string& key, bool search) {
  TAKEYSTR k(std::string_view{key});
  int32_t r = -5;
  if (search) {
    SEARCHKEY(f, r, k);
  } else {
    FINDKEY(f, r, k);
  }
  std::vector<Answer> out{{OK, k.str(), r}};
  out.push_back(next_of(f));
  out.push_back(prev_of(f));
  out.push_back(prev_of(f));
  return out;
}

void grow(INDEXFILE& f, const std::string& name, int keyl, const std::vector<Entry>& entries) {
  MAKEINDEX(f, name, static_cast<uint8_t>(keyl), DUPLICATES);
  for (const auto& [key, ref] : entries) {
    TAKEYSTR k(std::string_view{key});
    ADDKEY(f, ref, k);
    ASSERT_TRUE(OK) << key << " " << ref;
  }
}

void build(INDEXFILE& f, const std::string& name, int keyl, const std::vector<Entry>& entries, std::size_t memory) {
  MAKEINDEX(f, name, static_cast<uint8_t>(keyl), DUPLICATES);
  internal::EntrySorter sorter(name + ".sort", memory);
  for (const auto& [key, ref] : entries) sorter.add(key, ref);
  ASSERT_TRUE(internal::write_tree(f, sorter));
}

std::vector<Entry> sorted(std::vector<Entry> v) {
  std::sort(v.begin(), v.end(), [](const Entry& a, const Entry& b) {
    const int c = toolkit::compare_bytes(a.first, b.first);
    return c != 0 ? c < 0 : a.second < b.second;
  });
  return v;
}

// `before` + the number + `after` (appended: GCC 12 warns falsely of joins with +).
std::string numbered(std::string_view before, long long n, std::string_view after = "") {
  std::string s(before);
  s += std::to_string(n);
  s += after;
  return s;
}

// "" when equal, else where two lists of entries first differ (a whole list would print for ever).
std::string difference(const std::vector<Entry>& got, const std::vector<Entry>& want) {
  const std::size_t n = std::min(got.size(), want.size());
  for (std::size_t i = 0; i < n; ++i)
    if (got[i] != want[i])
      return "entry " + std::to_string(i) + ": " + got[i].first + " -> " + std::to_string(got[i].second) + ", expected " +
             want[i].first + " -> " + std::to_string(want[i].second);
  if (got.size() != want.size()) return std::to_string(got.size()) + " entries, expected " + std::to_string(want.size());
  return "";
}

std::vector<Problem> structure_problems(const std::string& name, int keyl) {
  std::vector<Problem> problems;
  const auto idx = check_index_file(name, keyl, true, problems);
  if (!idx) problems.push_back({name, "file", "missing"});
  return problems;
}

std::string described(const std::vector<Problem>& problems) {
  std::string s;
  for (const Problem& p : problems) s += describe(p) + "\n";
  return s;
}

// `n` entries with keys from a pool of `distinct`, record numbers 1..n in random order.
std::vector<Entry> random_entries(int n, int distinct, int keyl, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> pool;
  for (int i = 0; i < distinct; ++i) {
    std::string k;
    const int len = 1 + static_cast<int>(rng() % static_cast<unsigned>(keyl));
    for (int c = 0; c < len; ++c) k += static_cast<char>('A' + rng() % 4);
    pool.push_back(k);
  }
  std::vector<int32_t> refs(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) refs[static_cast<std::size_t>(i)] = i + 1;
  std::shuffle(refs.begin(), refs.end(), rng);
  std::vector<Entry> out;
  for (int i = 0; i < n; ++i) out.emplace_back(pool[rng() % pool.size()], refs[static_cast<std::size_t>(i)]);
  return out;
}

std::vector<Entry> distinct_entries(int n) {
  std::vector<Entry> out;
  for (int i = 0; i < n; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "K%06lld", static_cast<long long>(i) * 7919 % n);
    out.emplace_back(key, i + 1);
  }
  return out;
}

TEST_F(BulkBuildTest, ABuiltIndexAnswersEveryOperationAsAGrownOne) {
  struct Case {
    std::string name;
    int keyl;
    std::vector<Entry> entries;
    std::size_t memory;  // small: the entries go through several sorted runs
  };
  std::vector<Entry> across_a_boundary;
  for (int i = 0; i < 40; ++i) across_a_boundary.emplace_back(numbered("B", i), 500 + i);
  for (int i = 0; i < 90; ++i) across_a_boundary.emplace_back("DUP", (i * 37) % 90 + 1);
  for (int i = 0; i < 40; ++i) across_a_boundary.emplace_back(numbered("E", i), 600 + i);
  // Keys that are the beginning of others, zero bytes, the longest key, an empty key.
  const std::vector<Entry> awkward = {{"AB", 1}, {"A", 2}, {std::string("A\0", 2), 3}, {"", 4},
                                      {"ABCDEFGHIJKLMNOPQRS", 5}, {"ABCDEFGHIJKLMNOPQR", 6},
                                      {"\xff\xfe", 7}, {"A", 8}, {std::string("A\0\0", 3), 9}};
  // Entries that come in order (no sort, no merge: the runs are read one after another), and
  // the same with the least entry last, so that they must be sorted and merged after all.
  const std::vector<Entry> in_order = sorted(random_entries(20000, 900, 19, 5));
  std::vector<Entry> least_last = in_order;
  std::rotate(least_last.begin(), least_last.begin() + 1, least_last.end());
  const std::vector<Case> cases = {
      {"empty", 19, {}, 1 << 20},
      {"one key", 19, {{"DL1ABC\\14\\CW", 7}}, 1 << 20},
      {"one full page", 19, distinct_entries(66), 1 << 20},
      {"one more than a page", 19, distinct_entries(67), 1 << 20},
      {"duplicates across a page boundary", 19, across_a_boundary, 1 << 20},
      {"awkward keys", 19, awkward, 1 << 20},
      {"two full levels", 19, distinct_entries(4488), 1 << 20},
      {"one more: three levels", 19, distinct_entries(4489), 1 << 20},
      {"three levels in sorted runs", 19, random_entries(6000, 900, 19, 3), 24 * 1024},
      {"short keys, many duplicates", 5, random_entries(3000, 40, 5, 4), 24 * 1024},
      {"in order, in sorted runs", 19, in_order, 96 * 1024},
      {"in order but the least entry last", 19, least_last, 96 * 1024},
      {"in order, in the buffer alone", 19, in_order, 1 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    INITTACCESS();
    INDEXFILE grown, built;
    grow(grown, "G.IXC", c.keyl, c.entries);
    build(built, "B.IXC", c.keyl, c.entries, c.memory);
    int grown_height = 0, built_height = 0;
    const std::vector<Entry> want = sorted(c.entries);
    EXPECT_EQ(difference(walk_tree(grown, &grown_height), want), "");
    EXPECT_EQ(difference(walk_tree(built, &built_height), want), "");
    EXPECT_LE(built_height, grown_height);

    std::set<std::string> probes = {"", "\xff\xff", "A"};
    for (const auto& [key, ref] : c.entries) {
      probes.insert(key);
      probes.insert(key + '\x01');
      probes.insert(key.substr(0, key.size() / 2));
    }
    for (const std::string& p : probes) {
      for (bool search : {false, true}) {
        ASSERT_EQ(probe(built, p, search), probe(grown, p, search)) << (search ? "SEARCHKEY " : "FINDKEY ") << p;
      }
    }
    CLEARKEY(built);
    CLEARKEY(grown);
    EXPECT_EQ(prev_of(built), prev_of(grown)) << "PREVKEY without a position";
    CLOSEINDEX(grown);
    CLOSEINDEX(built);
    EXPECT_EQ(described(structure_problems("B.IXC", c.keyl)), "");
    EXPECT_FALSE(std::filesystem::exists("B.IXC.sort")) << "no scratch file is left";
  }
}

TEST_F(BulkBuildTest, FourLevelsForTheFewestEntriesThatNeedThem) {
  // 67^3 entries: one more than three full levels hold.
  constexpr int n = 67 * 67 * 67;
  std::vector<Entry> entries = distinct_entries(n);
  INDEXFILE built;
  build(built, "B.IXC", 19, entries, 4 << 20);
  int height = 0;
  EXPECT_EQ(difference(walk_tree(built, &height), sorted(entries)), "");
  EXPECT_EQ(height, 4);
  CLOSEINDEX(built);
  EXPECT_EQ(described(structure_problems("B.IXC", 19)), "");
}

TEST_F(BulkBuildTest, InsertionsAndDeletionsGoOnInABuiltIndex) {
  const std::vector<Entry> first = random_entries(3000, 500, 19, 11);
  INDEXFILE f;
  build(f, "B.IXC", 19, first, 24 * 1024);
  std::set<Entry> model(first.begin(), first.end());
  std::mt19937 rng(12);
  // Insertions split the full leaves; deletions of whole runs of keys merge pages again.
  for (int i = 0; i < 2000; ++i) {
    const Entry e{numbered("N", rng() % 700), 10000 + i};
    TAKEYSTR k(std::string_view{e.first});
    ADDKEY(f, e.second, k);
    ASSERT_TRUE(OK);
    model.insert(e);
  }
  std::vector<Entry> in_order = sorted(std::vector<Entry>(model.begin(), model.end()));
  for (std::size_t i = 0; i < in_order.size(); ++i) {
    if (i % 3 == 0 || (i > 1000 && i < 2200)) {
      TAKEYSTR k(std::string_view{in_order[i].first});
      int32_t r = in_order[i].second;
      DELETEKEY(f, r, k);
      ASSERT_TRUE(OK) << in_order[i].first;
      model.erase(in_order[i]);
    }
  }
  EXPECT_EQ(difference(walk_tree(f), sorted(std::vector<Entry>(model.begin(), model.end()))), "");
  CLOSEINDEX(f);
  EXPECT_EQ(described(structure_problems("B.IXC", 19)), "");
}

// A log of `n` QSOs in date order; every fifth deleted, some edited.
void make_log(int n) {
  reset_globvar();
  RADIDEZIFILENAME = "Log";
  OPENDATABASE();
  const char* bands[] = {"1.8", "3.5", "7", "10", "14", "21", "28"};
  std::vector<QSOREC> all;
  for (int i = 0; i < n; ++i) {
    QSOREC q;
    char call[16], date[16], time[16];
    std::snprintf(call, sizeof call, "K%dXY", i % 97);
    std::snprintf(date, sizeof date, "9%d%02d%02d", i / 4000 % 10, 1 + i / 300 % 12, 1 + i / 10 % 28);
    std::snprintf(time, sizeof time, "%02d%02d", i % 24, i % 60);
    q.CALL = call;
    q.PREFIX = q.CALL.view().substr(0, 1);
    q.QSODATE = date;
    q.QSOTIME = time;
    q.BAND = bands[i % 7];
    q.MODE = i % 2 ? "CW" : "SSB";
    q.QSLSENT = i % 3 == 0 ? "Y" : "N";
    q.QSLRCVD = i % 4 == 0 ? "Y" : "N";
    all.push_back(q);
    add_qso(q);
  }
  for (int i = 0; i < n; i += 21) {  // cards received for QSOs whose cards are to be sent
    QSOREC now = all[static_cast<std::size_t>(i)];
    now.QSLRCVD = "Y";
    change_qso(i + 1, all[static_cast<std::size_t>(i)], now, false);
    all[static_cast<std::size_t>(i)] = now;
  }
  for (int i = 0; i < n; i += 5) delete_qso(i + 1, all[static_cast<std::size_t>(i)]);
  CLEANUPDATABASE();
}

std::vector<Entry> entries_of(const std::string& name) {
  INDEXFILE f;
  OPENINDEX(f, name, kLogKeyLength, DUPLICATES);
  EXPECT_TRUE(OK) << name;
  std::vector<Entry> out = walk_tree(f);
  CLOSEINDEX(f);
  return out;
}

TEST_F(BulkBuildTest, TheDerivedIndexesOfALogBuiltFromItsLiveQsos) {
  constexpr int n = 3000;
  make_log(n);
  const std::vector<std::string> names = {"Log.IXC", "Log.ixt", "Log.IXW", "Log.IXQ"};
  std::vector<std::vector<Entry>> grown;
  std::vector<std::uintmax_t> grown_size;
  for (const std::string& name : names) {
    grown.push_back(entries_of(name));
    grown_size.push_back(std::filesystem::file_size(name));
  }

  OPENDATABASE();
  for (INDEXFILE* idx : {&CALLINDEXFILE, &DATETIMEINDEXFILE, &WORKPREFIXINDEXFILE, &QSLPRINTINDEXFILE}) {
    const std::string name = idx->DATAF.NAME;
    CLOSEINDEX(*idx);
    MAKEINDEX(*idx, name, kLogKeyLength, DUPLICATES);
  }
  DerivedIndexes all;
  all.call = all.date_time = all.worked = all.qsl = true;
  ASSERT_TRUE(fill_derived_indexes(all, [](const QsoVisitor& visit) { for_each_live_qso(visit); }, 64 * 1024));
  // The QSL index is derived from the cards as they stand, as inserting it would have been.
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(difference(entries_of(names[i]), grown[i]), "") << names[i];

  // The date-time keys came in order: grown, the leaves were left half full; built, they are
  // as full as the format allows.
  const auto live = static_cast<double>(USEDRECS(DATF));
  const auto pages = static_cast<double>(std::filesystem::file_size("Log.ixt") / index_record_length(kLogKeyLength) - 1);
  EXPECT_LE(pages, std::ceil(live / PAGESIZE) + 3) << "grown: " << grown_size[1] / index_record_length(kLogKeyLength) - 1;
  EXPECT_LT(std::filesystem::file_size("Log.ixt"), grown_size[1] * 3 / 4);

  // The log goes on: adds, edits and deletes through the built indexes, then a clean check.
  std::mt19937 rng(5);
  for (int i = 0; i < 1500; ++i) {
    QSOREC q;
    q.CALL = numbered("W", rng() % 300, "Z");
    q.PREFIX = "W";
    q.QSODATE = numbered("9", rng() % 10, "0101");
    q.QSOTIME = "1200";
    q.BAND = "14";
    q.MODE = "CW";
    q.QSLSENT = rng() % 2 ? "Y" : "N";
    q.QSLRCVD = "N";
    add_qso(q);
  }
  for (int32_t r = 2; r < FILELEN(DATF); r += 3) {
    QSOREC q;
    GETREC(DATF, r, q);
    if (q.QSOSTATUS == 0) delete_qso(r, q);  // a deleted record holds its free-list link there
  }
  CLEANUPDATABASE();
  EXPECT_EQ(described(check_log_set("Log")), "");
}

// An index made again aside is opened under its own rule: one without duplicates refuses a
// second entry of a key it holds, one with them takes it.
TEST_F(BulkBuildTest, AnIndexMadeAsideKeepsItsOwnRuleOnDuplicates) {
  for (const int dups : {NODUPLICATES, DUPLICATES}) {
    SCOPED_TRACE(dups == DUPLICATES ? "duplicates" : "no duplicates");
    INDEXFILE f;
    MAKEINDEX(f, "RULE.IX", 5, dups);
    begin_aside(f, "RULE.IX", 5, dups);
    ASSERT_TRUE(fill_index(f, [](const EntrySink& add) {
      for (int32_t r = 1; r <= 100; ++r) add(std::string("K").append(std::to_string(r)), r);
    }));
    finish_aside(f, "RULE.IX", 5, dups);
    EXPECT_FALSE(std::filesystem::exists("RULE.IX.new"));
    EXPECT_EQ(f.ALLOWDUPLKEYS, dups == DUPLICATES);
    TAKEYSTR key = "K7";
    ADDKEY(f, 200, key);
    EXPECT_EQ(OK, dups == DUPLICATES);
    EXPECT_EQ(walk_tree(f).size(), dups == DUPLICATES ? 101u : 100u);
    CLOSEINDEX(f);
  }
}

}  // namespace
}  // namespace logdb
