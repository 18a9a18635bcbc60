#include <gtest/gtest.h>

#include <filesystem>

#include "logdb/globvar.h"
#include "logdb/taccess.h"
#include "lookup/callview.h"
#include "lookup/cty.h"
#include "lookup/test_files.h"

namespace lookup {
namespace {

using fixtures::ScratchDir;

const std::filesystem::path kInstalledCty = "/usr/share/hamradio-files/cty.dat";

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

std::string resolved(const char* call) {
  const CallView v = view_call(call, "880621");
  return v.prefix.prefix.str() + " " + v.prefix.country;
}

TEST(CtyImport, SmallFixture) {
  const std::string text = fixtures::read_file(fixtures::fixture_path("cty_small.dat"));
  ScratchDir dir;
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
  STR13 p = "DL";
  FINDTHEPREFIX(p);
  dl = pfxfind.PREFIXRECORD;
  EXPECT_EQ(dl.LATITUDE, "51.00");
  EXPECT_EQ(dl.LONGITUDE, "-10.00");
  EXPECT_EQ(dl.ACTUALPREFIX, "DL");
}

TEST(CtyImport, StationRecordKeptAndSet) {
  const std::string text = fixtures::read_file(fixtures::fixture_path("cty_small.dat"));
  ScratchDir dir;
  CtyImportOptions o;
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
  EXPECT_EQ(resolved("DL1ABC"), "UNK Invalid Prefix Entered");
  const CallView monaco = view_call("3A2MW", "880621");
  EXPECT_EQ(monaco.prefix.country, "Monaco");
  EXPECT_TRUE(monaco.path.bearing_known);
  EXPECT_EQ(monaco.path.bearing, " 59");  // 58.65 degrees by an independent great circle
  ScratchDir::close_all();

  // Only the position changes; the call stays.
  o = {};
  o.latitude = "-33.9";
  r = import_cty("Monaco:  14:  27:  EU:   43.73:    -7.40:    -1.0:  3A:\n    3A;\n", o);
  ASSERT_TRUE(r.errors.empty());
  open_reference_files();
  const UserStation moved = read_user_station();
  EXPECT_EQ(moved.call, "W1AW");
  EXPECT_DOUBLE_EQ(moved.latitude, -33.9);
}

TEST(CtyImport, RefusesBadInputAndWritesNothing) {
  ScratchDir dir;
  CtyImportOptions o;
  o.latitude = "north";
  CtyImportReport r = import_cty("Monaco: 14: 27: EU: 43.73: -7.40: -1.0: 3A:\n 3A;\n", o);
  EXPECT_EQ(r.errors.size(), 1u);
  o = {};
  o.longitude = "200";
  r = import_cty("Monaco: 14: 27: EU: 43.73: -7.40: -1.0: 3A:\n 3A;\n", o);
  EXPECT_EQ(r.errors.size(), 1u);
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
  EXPECT_EQ(lookup_line("3A2MW", v), "3A2MW\t3A2MW\t3A\tMonaco\t\t\t" + v.path.sunrise + "\t" +
                                         v.path.sunset);
}

TEST(CtyImport, InstalledCountryFile) {
  if (!std::filesystem::exists(kInstalledCty)) GTEST_SKIP() << "no " << kInstalledCty;
  const std::string text = fixtures::read_file(kInstalledCty);
  ScratchDir dir;
  CtyImportOptions o;
  o.call = "G3XYZ";
  o.latitude = "51.5";
  o.longitude = "0.13";
  const CtyImportReport r = import_cty(text, o);
  ASSERT_TRUE(r.errors.empty()) << r.errors.front();
  EXPECT_GT(r.prefixes_written, 300);
  EXPECT_GT(r.translations_written, 5000);
  open_reference_files();
  struct Case {
    const char* call;
    const char* prefix;
  };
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
  EXPECT_NEAR(ja.path.heading, 32, 3);
}

}  // namespace
}  // namespace lookup
