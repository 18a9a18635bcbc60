#include "lookup/worked.h"

#include <gtest/gtest.h>

#include <random>

#include "lookup/test_files.h"
#include "lookup/worked_reference.h"

namespace lookup {
namespace {

using fixtures::make_log;
using fixtures::QsoRow;
using fixtures::ScratchDir;

std::string status(const char* prefix, const char* band, const char* mode) {
  std::string p = prefix;
  std::string sent = "unchanged";
  FINDWORKEDPREFIXMODEBAND(p, mode, band, "", "", "", sent);
  return p;
}

TEST(Worked, EmptyLog) {
  ScratchDir dir;
  make_log({});
  std::string p = "DL";
  std::string sent = "Y";
  FINDWORKEDPREFIXMODEBAND(p, "CW", "14", "", "", "", sent);
  EXPECT_EQ(p, "Mixed");
  EXPECT_EQ(sent, "None");
  EXPECT_TRUE(worked.NEEDPREFIX);
  LOOKUPBANDSCONFIRMED("DL");
  EXPECT_TRUE(confirmed_row().empty());
}

TEST(Worked, EveryStatusText) {
  ScratchDir dir;
  make_log({{"DL1ABC", "DL", "14", "CW", "N"}, {"OH2BH", "OH", "14", "CW", "Y"},
            {"G3XYZ", "G", "14", "CW", "N"}, {"G4ABC", "G", "21", "SSB", "N"}});
  struct Case {
    const char *prefix, *band, *mode, *status;
  };
  const Case cases[] = {
      {"DL", "14", "CW", "DL"},  // worked, no card: the prefix unchanged
      {"DL", "14", "SSB", "Mode"},
      {"DL", "21", "CW", "Band"},
      {"DL", "21", "SSB", "Band & Mode"},
      {"DL", "14", "ASK", "Mode"},
      {"OH", "14", "CW", "Confirmed"},
      {"OH", "7", "CW", "Band"},
      {"G", "14", "SSB", "G"},  // band and mode each worked, though not together
      {"G", "21", "CW", "G"},
      {"G", "7", "ASK", "Band & Mode"},
      {"SM", "14", "CW", "Mixed"},  // never worked, with keys after it
      {"ZZ", "14", "CW", "Mixed"},  // never worked, nothing after it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(status(c.prefix, c.band, c.mode), c.status)
        << c.prefix << " " << c.band << " " << c.mode;
  }
  std::string p = "EA";
  std::string sent = "Y";
  FINDWORKEDPREFIXMODEBAND(p, "CW", "14", "", "", "", sent);
  EXPECT_EQ(p, "Mixed");
  EXPECT_EQ(sent, "Y");  // a key after EA\ exists: left alone
  p = "ZZ";
  FINDWORKEDPREFIXMODEBAND(p, "CW", "14", "", "", "", sent);
  EXPECT_EQ(sent, "None");

  EXPECT_EQ(shown_status("DL", "DL"), "Worked");
  EXPECT_EQ(shown_status("Band", "DL"), "Band");
  EXPECT_TRUE(is_needed("Band & Mode"));
  EXPECT_FALSE(is_needed("Confirmed"));
}

TEST(Worked, ConfirmedBandsRow) {
  ScratchDir dir;
  make_log({{"DL1ABC", "DL", "14", "CW", "Y"}, {"DL2ABC", "DL", "1.8", "SSB", "Y"},
            {"DL3ABC", "DL", "28", "SSB", "Y"}, {"DL4ABC", "DL", "21", "CW", "N"},
            {"DL5ABC", "DL", "7", "ASK", "Y"}, {"DL1ZZ", "DL1", "10", "CW", "Y"}});
  LOOKUPBANDSCONFIRMED("DL");
  EXPECT_EQ(worked.CW14, "14");
  EXPECT_EQ(worked.SSB18, "1.8");
  EXPECT_EQ(worked.SSB28, "28");
  EXPECT_EQ(worked.CW21, "");   // worked, not confirmed
  EXPECT_EQ(worked.CW70, "");   // confirmed in ASK only: not in the row
  EXPECT_EQ(worked.CW10, "");   // DL1's card, not DL's
  const auto row = confirmed_row();
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[0].column, 23);
  EXPECT_EQ(row[0].text, "14");
  EXPECT_EQ(row[1].column, 43);
  EXPECT_EQ(row[2].column, 68);
  EXPECT_EQ(status("DL", "14", "CW"), "Confirmed");
}

TEST(Worked, ShorterPrefixKeepsItsOwnEntries) {
  // VK9N's keys sort before VK\ and are not VK's.
  ScratchDir dir;
  make_log({{"VK9NS", "VK9N", "14", "CW", "Y"}, {"VK9NA", "VK9N", "21", "SSB", "N"},
            {"VK2ABC", "VK", "7", "SSB", "N"}});
  EXPECT_EQ(status("VK", "14", "CW"), "Band & Mode");
  EXPECT_EQ(status("VK", "7", "SSB"), "VK");
  EXPECT_EQ(status("VK", "21", "SSB"), "Band");
  EXPECT_EQ(status("VK9N", "21", "SSB"), "VK9N");
  EXPECT_EQ(status("VK9N", "14", "CW"), "Confirmed");
  LOOKUPBANDSCONFIRMED("VK");
  EXPECT_TRUE(confirmed_row().empty());
  ScratchDir::close_all();
  make_log({{"VK2ABC", "VK", "14", "CW", "N"}, {"VK9NS", "VK9N", "7", "SSB", "N"}});
  EXPECT_EQ(status("VK9N", "14", "CW"), "Band & Mode");
}

TEST(Worked, StepsGiveTheAnswersOfTheWalks) {
  // Random logs with odd texts too (short and long bands, modes with trailing letters, keys
  // cut at 19 characters): the searches give the answers of reading every entry.
  const char* prefixes[] = {"DL", "DL1", "D", "VK", "VK9N", "K", "KH6", "ABCDE"};
  const char* queried[] = {"DL", "DL1", "D", "VK", "VK9N", "K", "KH6", "ABCDE", "ZZ"};
  const char* bands[] = {"1.8", "3.5", "7", "10", "14", "1", "14X", "", "7.0"};
  const char* modes[] = {"CW", "SSB", "ASK", "C", "CWX", "", "SS"};
  std::mt19937 rng(7);
  for (int round = 0; round < 13; ++round) {
    ScratchDir dir;
    std::vector<QsoRow> rows;
    // The last log is deep enough that ranges are answered from the pages above the leaves.
    const int n = round == 12 ? 6000 : 20 + round * 30;
    for (int i = 0; i < n; ++i) {
      rows.push_back({"CALL", prefixes[rng() % 8], bands[rng() % 9], modes[rng() % 7],
                      rng() % 3 == 0 ? "Y" : "N"});
    }
    make_log(rows);
    // Keys no QSO makes, as a damaged or hand-made index may hold: cut short, or with an empty
    // band or mode.
    const char* raw[] = {"DL\\14", "DL", "DL\\7\\", "DL\\\\CW", "VK\\1\\CW", "K\\14\\CW",
                         "D\\", "KH6\\1.8\\SS", "ABCDE\\14X\\CWX\\C\\Z", "ZZ\\14", "ZZ\\7\\CW",
                         "ZZ\\1.8"};
    for (int i = 0; i < round % 4 * 3; ++i) {
      logdb::CODESTR key = raw[rng() % 12];
      logdb::ADDKEY(logdb::WORKPREFIXINDEXFILE, 1000 + i, key);
    }
    for (const char* p : queried) {
      for (const char* b : bands) {
        for (const char* m : modes) {
          const reference::Needs need = reference::read_needs(p, b, m);
          ASSERT_EQ(status(p, b, m), reference::status(p, b, m))
              << p << " " << b << " " << m << " round " << round;
          EXPECT_EQ(worked.NEEDPREFIX, !need.any_key || need.prefix);
          EXPECT_EQ(worked.NEEDBAND, need.band);
          if (need.any_key) {
            EXPECT_EQ(worked.NEEDMODE, need.mode);
          }
          for (const bool before : {false, true}) {  // no entry of the prefix: left as it was
            worked.NEEDBAND = before;
            CHECKNEEDBAND(p, b);
            EXPECT_EQ(worked.NEEDBAND, need.prefix ? before : need.band) << p << " " << b;
          }
          CHECKNEEDMODE(p, m);
          EXPECT_EQ(worked.NEEDMODE, need.mode) << p << " " << m;
        }
      }
      // The confirmed-band flags: a card on the band in the mode, of a prefix that has entries.
      struct Flag {
        const char* band;
        BandFlag WorkedState::*cw;
        BandFlag WorkedState::*ssb;
      };
      const Flag flags[] = {{"1.8", &WorkedState::CW18, &WorkedState::SSB18},
                            {"3.5", &WorkedState::CW35, &WorkedState::SSB35},
                            {"7", &WorkedState::CW70, &WorkedState::SSB70},
                            {"10", &WorkedState::CW10, &WorkedState::SSB10},
                            {"14", &WorkedState::CW14, &WorkedState::SSB14}};
      LOOKUPBANDSCONFIRMED(p);
      for (const Flag& f : flags) {
        for (const auto& [mode, flag] : {std::pair{"CW", f.cw}, std::pair{"SSB", f.ssb}}) {
          const reference::Needs need = reference::read_needs(p, f.band, mode);
          EXPECT_EQ((worked.*flag).str(), !need.prefix && need.confirmed ? f.band : "")
              << p << " " << f.band << " " << mode << " round " << round;
        }
      }
    }
  }
}

// Where the mode's walk by bands leaves TEMPKEY, RECNUM, OK and the position: from the
// prefix's start, the first entry of each band in turn found by a search, the band's entries read
// one by one; it stops at the band that has the mode, else it searches on past the band.
struct Landing {
  bool needed = true;
  std::string key;
  int32_t recnum = 0;
  bool ok = false;
  std::string then;  // the entry NEXTKEY gives from there
};
std::string next_entry() {
  logdb::TAKEYSTR k;
  int32_t r = 0;
  logdb::NEXTKEY(logdb::WORKPREFIXINDEXFILE, r, k);
  return logdb::OK ? k.str() + "=" + std::to_string(r) : "-";
}
// The index positioned somewhere no answer lands, TEMPKEY and RECNUM made up.
void search_elsewhere() {
  logdb::TAKEYSTR k = "K\\21\\";
  int32_t r = 0;
  logdb::SEARCHKEY(logdb::WORKPREFIXINDEXFILE, r, k);
  logdb::NEXTKEY(logdb::WORKPREFIXINDEXFILE, r, k);
  worked.TEMPKEY = "?";
  worked.RECNUM = -9;
}
Landing band_walk(const std::string& prefix, const std::string& mode) {
  Landing at;
  std::string from = prefix + "\\";
  for (;;) {
    logdb::TAKEYSTR key = std::string_view(from);
    int32_t r = -3;
    logdb::SEARCHKEY(logdb::WORKPREFIXINDEXFILE, r, key);
    at.ok = logdb::OK;
    at.key = key.str();
    at.recnum = at.ok ? r : -3;
    if (!at.ok || at.key.substr(0, at.key.find('\\')) != prefix) break;
    const std::string band_start = at.key.substr(0, at.key.find('\\', prefix.size() + 1) + 1);
    for (std::string k = at.key; k.starts_with(band_start);) {
      const std::size_t m = band_start.size();
      if (k.substr(m, k.find('\\', m) - m) == mode) at.needed = false;
      logdb::TAKEYSTR next = std::string_view(k);
      logdb::NEXTKEY(logdb::WORKPREFIXINDEXFILE, r, next);
      if (!logdb::OK) break;
      k = next.str();
    }
    if (!at.needed) break;
    from = band_start.substr(0, band_start.size() - 1) + "]";
  }
  logdb::TAKEYSTR again = std::string_view(from);
  int32_t r = 0;
  logdb::SEARCHKEY(logdb::WORKPREFIXINDEXFILE, r, again);
  at.then = next_entry();
  return at;
}

TEST(Worked, TheModeLookLeavesTheIndexWhereTheWalkByBandsDoes) {
  // Logs whose keys are all on the nine bands, shallow and deep, with prefixes before, among
  // and after the log's own, the last one's keys the end of the index.
  const char* prefixes[] = {"A1", "DL", "K", "VK9N", "ZZ9"};
  const char* queried[] = {"0A", "A1", "DL", "DM", "K", "VK9N", "ZZ9", "ZZZ"};
  const char* bands[] = {"1.8", "3.5", "7", "10", "14", "18", "21", "24", "28"};
  const char* modes[] = {"CW", "SSB", "ASK", "C", "CWX", "S"};
  std::mt19937 rng(11);
  for (const int n : {40, 6000}) {
    ScratchDir dir;
    std::vector<QsoRow> rows;
    for (int i = 0; i < n; ++i) {
      const char* p = prefixes[rng() % 5];
      // DL never on 28 MHz nor in SSB, VK9N only in CW on two bands.
      const char* b = bands[rng() % (std::string_view(p) == "VK9N" ? 2 : std::string_view(p) == "DL" ? 8 : 9)];
      const char* m = std::string_view(p) == "DL" || std::string_view(p) == "VK9N" ? "CW" : modes[rng() % 2];
      rows.push_back({"CALL", p, b, m, rng() % 4 == 0 ? "Y" : "N"});
    }
    make_log(rows);
    for (const char* p : queried) {
      for (const char* m : modes) {
        search_elsewhere();
        CHECKNEEDMODE(p, m);
        const Landing got{worked.NEEDMODE, worked.TEMPKEY.str(), logdb::OK ? worked.RECNUM : -3, logdb::OK,
                          next_entry()};
        const Landing want = band_walk(p, m);
        EXPECT_EQ(got.needed, want.needed) << p << " " << m << " of " << n;
        EXPECT_EQ(got.key, want.key) << p << " " << m << " of " << n;
        EXPECT_EQ(got.recnum, want.recnum) << p << " " << m << " of " << n;
        EXPECT_EQ(got.ok, want.ok) << p << " " << m << " of " << n;
        EXPECT_EQ(got.then, want.then) << p << " " << m << " of " << n;
      }
      // A prefix without entries but with keys after it: the status says so, and leaves the
      // index as the walk does.
      if (const reference::Needs need = reference::read_needs(p, "14", "CW"); need.prefix && need.any_key) {
        search_elsewhere();
        std::string status = p, sent;
        FINDWORKEDPREFIXMODEBAND(status, "CW", "14", "", "", "", sent);
        EXPECT_EQ(status, kNeedMixed);
        EXPECT_TRUE(worked.NEEDMODE);
        EXPECT_TRUE(worked.NEEDBAND);
        const std::string key = worked.TEMPKEY.str(), then = next_entry();
        const Landing want = band_walk(p, "CW");
        EXPECT_EQ(key, want.key) << p;
        EXPECT_EQ(then, want.then) << p;
      }
    }
  }
}

TEST(Worked, WorkedBeforeProbes) {
  ScratchDir dir;
  make_log({{"W1AW", "K", "14", "CW", "N"},     // record 1
            {"W1AW", "K", "21", "SSB", "N"},    // 2
            {"W1AWX", "K", "7", "CW", "N"},     // 3
            {"G3ABC", "G", "3.5", "CW", "N"}}); // 4
  struct Case {
    const char *call, *band, *mode;
    bool found;
    int32_t recnum;
  };
  const Case cases[] = {
      {"W1AW", "21", "SSB", true, 2},  // this band and mode
      {"W1AW", "18", "CW", true, 2},   // the first at or after this band
      {"W1AW", "28", "CW", true, 1},   // nothing after 28: the call's first, past W1AWX
      {"G3ABC", "14", "CW", true, 4},
      {"W1A", "14", "CW", false, 0},   // W1AW is a longer call, not this one
      {"K1ABC", "14", "CW", false, 0},
  };
  for (const auto& c : cases) {
    const WorkedBefore w = find_worked_before(c.call, c.band, c.mode);
    EXPECT_EQ(w.found, c.found) << c.call << " " << c.band;
    if (c.found) {
      EXPECT_EQ(w.recnum, c.recnum) << c.call << " " << c.band;
    }
  }
}

}  // namespace
}  // namespace lookup
