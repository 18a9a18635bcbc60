/*
 * Runs the country file import in scratch directories and checks its report, then looks calls up
 * through view_call in the files it wrote. A test imports first, opens the global reference files
 * next, and closes them before another import or count, because the lookups read through those
 * globals while import_cty works on files of its own. The last part kills child processes in
 * mid-import and compares record counts to show that the replacement is all or nothing.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "logdb/globvar.h"
#include "logdb/openlog.h"
#include "logdb/setlock.h"
#include "logdb/taccess.h"
#include "lookup/callview.h"
#include "lookup/cty.h"
#include "lookup/test_files.h"

namespace lookup {
namespace {

using fixtures::ScratchDir;

const std::filesystem::path kInstalledCty = "/usr/share/hamradio-files/cty.dat";

// Opens the global files that the lookups read, so it has to come after an import has created
// them. A failed ASSERT leaves only this helper; the calling test runs on.
void open_reference_files() {
  logdb::OPENFILE(logdb::DATFPREFIX, logdb::kPrefixDataName, logdb::PREFIXREC::kSize);
  ASSERT_TRUE(logdb::OK);
  logdb::OPENINDEX(logdb::PREFIXINDEXFILE, logdb::kPrefixIndexName, logdb::kPrefixKeyLength,
                   logdb::DUPLICATES);
  ASSERT_TRUE(logdb::OK);
  logdb::OPENFILE(logdb::TRANSDATF, logdb::kTransDataName, logdb::PREFIXTRANSREC::kSize);
  ASSERT_TRUE(logdb::OK);
  logdb::OPENINDEX(logdb::PREFIXTRANSINDEXFILE, logdb::kTransIndexName, logdb::kPrefixKeyLength,
                   logdb::DUPLICATES);
  ASSERT_TRUE(logdb::OK);
}

// Needs the reference files open. The date affects the sun times alone, which are not part of this
// text, so any fixed day will do.
std::string resolved(const char* call) {
  const CallView v = view_call(call, "880621");
  return v.prefix.prefix.str() + " " + v.prefix.country;
}

TEST(CtyImport, SmallFixture) {
  const std::string text = fixtures::read_file(fixtures::fixture_path("cty_small.dat"));
  ScratchDir dir;
  // Empty options in an empty directory: there is no station record to keep and none to create,
  // hence the two false flags below.
  const CtyImportReport r = import_cty(text, {});
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  EXPECT_EQ(r.prefixes_written, 12);     // 13 entities, Sicily marked '*'
  EXPECT_EQ(r.entities_skipped, 1);
  EXPECT_EQ(r.exact_calls_skipped, 5);
  EXPECT_EQ(r.aliases_too_long, 2);      // KC4USV, KC4AAA
  EXPECT_EQ(r.aliases_duplicate, 1);     // ZZ9 is Fiji's already
  EXPECT_EQ(r.aliases_held, 11);         // DL, K, KH6, CE9 twice, VK, VK9N, I, JA, 3D2, ZK3
  EXPECT_EQ(r.translations_written, 50);
  EXPECT_FALSE(r.user_kept);
  EXPECT_FALSE(r.user_written);

  open_reference_files();
  struct Case {
    const char* call;
    const char* result;
  };
  const Case cases[] = {
      {"DL1ABC", "DL Fed. Rep. of Germany"},
      {"DK5XY/P", "DL Fed. Rep. of Germany"},
      {"N1ABC", "K United States of Ame"},  // the name cut to 20
      {"AH7A", "KH6 Hawaii"},
      {"KC4AAA", "K United States of Ame"},   // the 6-character alias is not stored
      {"XR9X", "VP8/H South Shetland Islan"},
      {"CE9AA", "CE9 Antarctica"},            // held by Antarctica, not translated
      {"AX9NA", "VK9N Norfolk Island"},
      {"VK2ABC", "VK Australia"},
      {"IT9ABC", "I Italy"},                  // Sicily counts for nothing: Italy
      {"ZZ9A", "3D2 Fiji"},
      {"W6ABC", "K United States of Ame"},
      {"QQ1ABC", "UNK Invalid Prefix Entered"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolved(c.call), c.result) << c.call;

  logdb::PREFIXREC dl;
  // FINDTHEPREFIX rewrites its argument and leaves what it found in the global PREFIXRECORD, which
  // is copied before anything else can search.
  STR13 p = "DL";
  FINDTHEPREFIX(p);
  dl = pfxfind.PREFIXRECORD;
  EXPECT_EQ(dl.LATITUDE, "51.00");
  // East is negative, as in the country file, and the text keeps two decimals even for a whole
  // number of degrees.
  EXPECT_EQ(dl.LONGITUDE, "-10.00");
  EXPECT_EQ(dl.ACTUALPREFIX, "DL");
}

TEST(CtyImport, StationRecordKeptAndSet) {
  const std::string text = fixtures::read_file(fixtures::fixture_path("cty_small.dat"));
  ScratchDir dir;
  CtyImportOptions o;
  // Lower case on purpose: the import stores the call in upper case. The position is rounded to
  // two decimals, so 41.714 comes back as 41.71 and 72.727 as 72.73.
  o.call = "w1aw";
  o.latitude = "41.714";
  o.longitude = "72.727";
  CtyImportReport r = import_cty(text, o);
  ASSERT_TRUE(r.errors.empty());
  EXPECT_TRUE(r.user_written);

  // Importing again keeps the station record and replaces the rest.
  r = import_cty("Monaco:  14:  27:  EU:   43.73:    -7.40:    -1.0:  3A:\n    3A;\n", {});
  ASSERT_TRUE(r.errors.empty());
  EXPECT_TRUE(r.user_kept);
  EXPECT_EQ(r.prefixes_written, 1);
  open_reference_files();
  const UserStation user = read_user_station();
  EXPECT_EQ(user.call, "W1AW");
  EXPECT_DOUBLE_EQ(user.latitude, 41.71);
  EXPECT_DOUBLE_EQ(user.longitude, 72.73);
  // The first import knew this call. The set is replaced whole, so only Monaco and the station
  // record are left to find.
  EXPECT_EQ(resolved("DL1ABC"), "UNK Invalid Prefix Entered");
  const CallView monaco = view_call("3A2MW", "880621");
  EXPECT_EQ(monaco.prefix.country, "Monaco");
  EXPECT_TRUE(monaco.path.bearing_known);
  EXPECT_EQ(monaco.path.bearing, " 59");  // 58.65 degrees by an independent great circle
  // The next import renames new files over these names; globals left open would go on reading the
  // old ones.
  ScratchDir::close_all();

  // Only the position changes; the call stays.
  o = {};
  // The latitude alone is given, so the call and the longitude must come from the record already
  // in the database.
  o.latitude = "-33.9";
  r = import_cty("Monaco:  14:  27:  EU:   43.73:    -7.40:    -1.0:  3A:\n    3A;\n", o);
  ASSERT_TRUE(r.errors.empty());
  open_reference_files();
  const UserStation moved = read_user_station();
  EXPECT_EQ(moved.call, "W1AW");
  EXPECT_DOUBLE_EQ(moved.latitude, -33.9);
}

// Options and text are checked before the lock is taken and any file is created. Each import here
// has a single fault, so exactly one error is expected.
TEST(CtyImport, RefusesBadInputAndWritesNothing) {
  ScratchDir dir;
  CtyImportOptions o;
  o.latitude = "north";
  CtyImportReport r = import_cty("Monaco: 14: 27: EU: 43.73: -7.40: -1.0: 3A:\n 3A;\n", o);
  EXPECT_EQ(r.errors.size(), 1u);
  // Clears the bad latitude, which would otherwise add a second error to the next import.
  o = {};
  o.longitude = "200";
  r = import_cty("Monaco: 14: 27: EU: 43.73: -7.40: -1.0: 3A:\n 3A;\n", o);
  EXPECT_EQ(r.errors.size(), 1u);
  // Monaco is readable and Broken has only two fields ended by a colon; one bad record is enough
  // to keep the good one from being written.
  r = import_cty("Monaco: 14: 27: EU: 43.73: -7.40: -1.0: 3A:\n 3A;\nBroken: 1: 2;\n", {});
  EXPECT_EQ(r.errors.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(logdb::kPrefixDataName));
  EXPECT_FALSE(std::filesystem::exists(logdb::kTransDataName));
}

TEST(CtyImport, NoStationRecordMeansNoBearing) {
  ScratchDir dir;
  ASSERT_TRUE(import_cty("Monaco: 14: 27: EU: 43.73: -7.40: -1.0: 3A:\n 3A;\n", {}).errors.empty());
  open_reference_files();
  const CallView v = view_call("3A2MW", "880621");
  EXPECT_EQ(v.prefix.prefix, "3A");
  EXPECT_FALSE(v.path.bearing_known);
  EXPECT_EQ(v.path.bearing, "");
  EXPECT_TRUE(v.path.sun_known);  // the sun at the other end needs no station of ours
  // Three tabs follow the country because bearing and distance are empty but keep their places
  // before the sunrise.
  EXPECT_EQ(lookup_line("3A2MW", v), "3A2MW\t3A2MW\t3A\tMonaco\t\t\t" + v.path.sunrise + "\t" +
                                         v.path.sunset);
}

TEST(CtyImport, InstalledCountryFile) {
  // The file belongs to the system, not to the fixtures, so a machine without it skips the test.
  if (!std::filesystem::exists(kInstalledCty)) GTEST_SKIP() << "no " << kInstalledCty;
  const std::string text = fixtures::read_file(kInstalledCty);
  ScratchDir dir;
  CtyImportOptions o;
  o.call = "G3XYZ";
  o.latitude = "51.5";
  o.longitude = "0.13";
  const CtyImportReport r = import_cty(text, o);
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  // Lower bounds instead of exact counts, since the installed file differs from one machine to
  // another.
  EXPECT_GT(r.prefixes_written, 300);
  EXPECT_GT(r.translations_written, 5000);
  open_reference_files();
  struct Case {
    const char* call;
    const char* prefix;
  };
  // Besides plain calls, these cover a prefix in front (F/DL1ABC is F), one behind (W1AW/KH6 is
  // KH6) and a suffix that names no place (/P).
  const Case cases[] = {
      {"DL1ABC", "DL"},  {"W1AW", "K"},    {"N6XYZ", "K"},    {"JA1ABC", "JA"},
      {"VK2ABC", "VK"},  {"ZS6ABC", "ZS"}, {"PY2ABC", "PY"},  {"LU1ABC", "LU"},
      {"UA3ABC", "UA"},  {"RA9ABC", "UA9"}, {"G4ABC", "G"},   {"F5ABC", "F"},
      {"EA8ABC", "EA8"}, {"KH6ABC", "KH6"}, {"VE3ABC", "VE"}, {"BY1ABC", "BY"},
      {"VU2ABC", "VU"},  {"4X1ABC", "4X"}, {"ZL1ABC", "ZL"},  {"5B4ABC", "5B"},
      {"F/DL1ABC", "F"}, {"W1AW/KH6", "KH6"}, {"DL1ABC/P", "DL"}, {"OH2BH", "OH"},
  };
  for (const auto& c : cases) {
    const CallView v = view_call(c.call, "880621");
    EXPECT_EQ(v.prefix.prefix, c.prefix) << c.call << " " << v.prefix.country;
    EXPECT_TRUE(v.path.bearing_known) << c.call;
  }
  // A few bearings from London, to the degree as the form shows them.
  EXPECT_EQ(view_call("W1AW", "880621").prefix.country, "United States of Ame");
  const CallView ja = view_call("JA1ABC", "880621");
  EXPECT_EQ(ja.prefix.country, "Japan");
  // The tolerance leaves room for the country's position to differ a little between files.
  EXPECT_NEAR(ja.path.heading, 32, 3);
}

// A country file of `entities` made-up entities, each with a primary prefix and two aliases.
std::string made_up_country_file(int entities) {
  std::string text;
  for (int i = 0; i < entities; ++i) {
    // Adding 10000 and dropping the first digit pads to four places: 7 gives 10007, then "0007",
    // then Q0007. The codes stay distinct up to 9999 entities and fill the 5 characters a prefix
    // may have.
    const std::string code = "Q" + std::to_string(10000 + i).substr(1);
    // The first alias repeats the primary, so it counts as held and gets no translation; the R and
    // S forms give two translations for each entity.
    text += "Land " + std::to_string(i) + ": 1: 1: EU: 10.00: 20.00: 0.0: " + code + ":\n    " + code + ",R" +
            code.substr(1) + ",S" + code.substr(1) + ";\n";
  }
  return text;
}

TEST(CtyImport, ProgressReachesTheProgramUpToTheWhole) {
  ScratchDir dir;
  std::vector<std::pair<int64_t, int64_t>> steps;
  logdb::set_log_messages({[](std::string_view) {}, [&](std::string_view what, int64_t done, int64_t total) {
                             EXPECT_EQ(what, "Importing the country file");
                             steps.emplace_back(done, total);
                           }});
  // With a step of 16, 100 entities are reported at 0, 16, 32 and so on to 96, then once more at
  // 100 after the loop.
  const CtyImportReport r = import_cty(made_up_country_file(100), {});
  // The handler refers to the local vector of steps, so it must be taken out before the test
  // returns.
  logdb::set_log_messages({});
  ASSERT_TRUE(r.errors.empty());
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps.front(), std::make_pair(int64_t{0}, int64_t{100}));
  EXPECT_EQ(steps.back(), std::make_pair(int64_t{100}, int64_t{100}));
  for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_LT(steps[i - 1].first, steps[i].first);
}

// The counts of the prefix database and the translation table as a program opening them finds
// them (a replacement a kill left half done finished first); {-1, -1} when there are none.
std::pair<int64_t, int64_t> reference_counts() {
  // Must come before the look at the directory: a kill between two renames can leave some of the
  // new files in place and others not.
  logdb::settle_set(logdb::kReferenceSetName);
  if (!std::filesystem::exists(logdb::kPrefixDataName)) {
    EXPECT_FALSE(std::filesystem::exists(logdb::kTransDataName));
    return {-1, -1};
  }
  open_reference_files();
  const std::pair<int64_t, int64_t> counts{logdb::USEDRECS(logdb::DATFPREFIX), logdb::USEDRECS(logdb::TRANSDATF)};
  ScratchDir::close_all();
  return counts;
}

// Killed at any moment, an import leaves what was there before (nothing, or the old database) or
// the whole new database, never a mixture or a part.
TEST(CtyImport, AKilledImportLeavesTheOldFilesOrTheWholeNewOnes) {
  constexpr int kEntities = 2000;
  const std::string text = made_up_country_file(kEntities);
  const std::string old_text = made_up_country_file(3);
  ScratchDir dir;
  // A child importing into an empty directory runs this long, from fork to its end.
  const auto import_in_child = [&] {
    const pid_t pid = ::fork();
    // _exit ends the child without the exit handlers and buffered output it inherited from the
    // test program. The status tells the parent whether the import reported errors.
    if (pid == 0) ::_exit(import_cty(text, {}).errors.empty() ? 0 : 1);
    return pid;
  };
  const auto started = std::chrono::steady_clock::now();
  const pid_t first = import_in_child();
  ASSERT_GE(first, 0);
  int first_status = 0;
  ::waitpid(first, &first_status, 0);
  ASSERT_TRUE(WIFEXITED(first_status) && WEXITSTATUS(first_status) == 0);
  // Measured on this machine, so that the random delays below are spread over the real length of
  // an import.
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  const std::pair<int64_t, int64_t> whole = reference_counts();
  ASSERT_EQ(whole.first, kEntities);

  // A fixed seed repeats the same draws, though the point a child has reached when killed still
  // depends on scheduling.
  std::mt19937 rng(12);
  int killed = 0, killed_after_the_rename = 0;
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(entry.path());
    std::pair<int64_t, int64_t> before{-1, -1};
    // Odd rounds start over a small database of 3 prefixes and 6 translations, even rounds from an
    // empty directory.
    if (round % 2 == 1) {
      ASSERT_TRUE(import_cty(old_text, {}).errors.empty());
      before = reference_counts();
    }
    const pid_t pid = import_in_child();
    // Stops here when fork failed: a pid of -1 passed to kill would signal every process the user
    // may signal.
    ASSERT_GE(pid, 0);
    // From nothing up to 1.1 times the measured run: for 100000 microseconds the delay is 0 to
    // 110000, so some children may finish before the kill.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % (took.count() * 11 / 10 + 1)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::pair<int64_t, int64_t> after = reference_counts();
    // The pairs are compared whole, so 2000 new prefixes beside 6 old translations would fail.
    EXPECT_TRUE(after == before || after == whole) << after.first << " prefixes, " << after.second << " translations";
    if (WIFSIGNALED(status)) {
      ++killed;
      // The kill came late enough for the new set to be in place, or for settle_set to complete
      // it.
      if (after == whole) ++killed_after_the_rename;
    } else {
      // The child ended by itself before the signal, so its import must have succeeded in full.
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(after, whole);
    }
  }
  // If each child had finished first, the rounds would have shown nothing about interruption.
  EXPECT_GT(killed, 0) << "no round killed the import on its way";
  std::printf("%d of 24 imports killed, %d of them after the new files were in place\n", killed, killed_after_the_rename);
}

}  // namespace
}  // namespace lookup
