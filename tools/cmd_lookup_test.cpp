// The import-cty and lookup subcommands: in process on the small country file, and the real
// binary on the installed one, whose files the check subcommand must pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "logdb/globvar.h"
#include "logdb/taccess.h"
#include "lookup/test_files.h"
#include "tools/commands.h"

namespace tools {
int import_cty_command(const Args& args, std::ostream& out, std::ostream& err);
int lookup_command(const Args& args, std::istream& in, std::ostream& out, std::ostream& err);
}  // namespace tools

namespace {

using lookup::fixtures::ScratchDir;

struct Outcome {
  int status;
  std::string out, err;
};

Outcome import_cty(const tools::Args& args) {
  std::ostringstream out, err;
  const int status = tools::import_cty_command(args, out, err);
  return {status, out.str(), err.str()};
}

Outcome lookup_calls(const tools::Args& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = tools::lookup_command(args, in, out, err);
  return {status, out.str(), err.str()};
}

const std::string kSmall = lookup::fixtures::fixture_path("cty_small.dat").string();

TEST(ImportCtyCommand, ReportsWhatItWroteAndSkipped) {
  ScratchDir dir;
  const Outcome r = import_cty({kSmall, "--call", "w1aw", "--lat", "41.71", "--lon", "72.73"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("prefix records written:      12\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("translation records written: 50\n"), std::string::npos);
  EXPECT_NE(r.out.find("station record (USER):       created\n"), std::string::npos);
  EXPECT_NE(r.out.find("skipped entities, no award ('*'):       1\n"), std::string::npos);
  EXPECT_NE(r.out.find("skipped aliases, longer than 5:         2\n"), std::string::npos);
  const Outcome again = import_cty({kSmall});
  EXPECT_NE(again.out.find("station record (USER):       kept\n"), std::string::npos);
}

TEST(ImportCtyCommand, Refusals) {
  ScratchDir dir;
  EXPECT_EQ(import_cty({}).status, 2);
  EXPECT_EQ(import_cty({kSmall, "--lat"}).status, 2);
  EXPECT_EQ(import_cty({kSmall, "--colour", "red"}).status, 2);
  EXPECT_EQ(import_cty({kSmall, kSmall}).status, 2);
  EXPECT_EQ(import_cty({"no-such-file.dat"}).status, 1);
  const Outcome bad = import_cty({kSmall, "--lon", "west"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("nothing written"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(logdb::kPrefixDataName));
}

// The stored longitude is positive west: a hemisphere given is turned into that, and the
// position is shown as understood, also when only one half of it changes.
TEST(ImportCtyCommand, PositionsWithAHemisphereAreStoredAndShownAsUnderstood) {
  ScratchDir dir;
  Outcome r = import_cty({kSmall, "--call", "DL1ABC", "--lat", "50.1N", "--lon", "8.7E"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("station position:            50.10 N 8.70 E\n"), std::string::npos) << r.out;
  r = import_cty({kSmall, "--lat", "33.9S"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("station position:            33.90 S 8.70 E\n"), std::string::npos) << r.out;
  r = import_cty({kSmall, "--lon", "95.68"});
  EXPECT_NE(r.out.find("station position:            33.90 S 95.68 W\n"), std::string::npos) << r.out;
  EXPECT_EQ(import_cty({kSmall}).out.find("station position"), std::string::npos) << "nothing set, nothing said";
  const Outcome two_signs = import_cty({kSmall, "--lon", "-8.7E"});
  EXPECT_EQ(two_signs.status, 1);
  EXPECT_NE(two_signs.err.find("--lon -8.7E: not a longitude"), std::string::npos) << two_signs.err;
  EXPECT_EQ(import_cty({kSmall, "--lat", "8.7E"}).status, 1);
}

// A grid locator sets the whole position, its centre stored in the record's convention (west
// positive) and shown as understood; what is no locator is refused and nothing is written.
TEST(ImportCtyCommand, AGridLocatorSetsThePositionToItsCentre) {
  ScratchDir dir;
  Outcome r = import_cty({kSmall, "--call", "DL1ABC", "--locator", "jo40"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("station position:            50.50 N 9.00 E (centre of JO40)\n"), std::string::npos) << r.out;
  r = import_cty({kSmall, "--grid", "FN31pr"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("station position:            41.73 N 72.71 W (centre of FN31pr)\n"), std::string::npos) << r.out;

  const Outcome bad = import_cty({kSmall, "--call", "G3XYZ", "--locator", "JS40"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("--locator JS40: not a grid locator (the first two are letters A to R)"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("nothing written"), std::string::npos);
  EXPECT_NE(import_cty({kSmall, "--locator", "JO4"}).err.find("not a grid locator (4 or 6 characters (JO40, FN31pr))"), std::string::npos);
  const Outcome both = import_cty({kSmall, "--lat", "50.1N", "--locator", "JO40"});
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("not both"), std::string::npos) << both.err;
  EXPECT_EQ(import_cty({kSmall, "--grid"}).status, 2);
  // The record kept the last position stored: FN31pr's centre, under the call set first.
  logdb::DATAFILE data;
  logdb::OPENFILE(data, logdb::kPrefixDataName, logdb::PREFIXREC::kSize);
  ASSERT_TRUE(logdb::OK);
  bool found = false;
  for (int32_t rec = 1; rec < logdb::FILELEN(data); ++rec) {
    logdb::PREFIXREC p;
    logdb::GETREC(data, rec, p);
    if (p.PREFIXCODE != "USER") continue;
    found = true;
    EXPECT_EQ(p.COUNTRY, "DL1ABC");
    EXPECT_EQ(p.LATITUDE, "41.73");
    EXPECT_EQ(p.LONGITUDE, "72.71");
  }
  logdb::CLOSEFILE(data);
  EXPECT_TRUE(found);
}

// Bearings and distances checked against an independent great circle (49.8 degrees and 3783.0
// miles to DL, 282.9 and 4994.0 to KH6).
TEST(LookupCommand, LinesAsTheFormShowsThem) {
  ScratchDir dir;
  ASSERT_EQ(import_cty({kSmall, "--call", "W1AW", "--lat", "41.71", "--lon", "72.73"}).status, 0);
  const Outcome r = lookup_calls({"--date", "881221", "dl1abc", "AH7A/P", "QQ1ABC", "VK9/W1AW/M"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "DL1ABC\tDL1AB\tDL\tFed. Rep. of Germany\t50\t3783\t0720\t1515\n"
            "AH7A/P\tAH7A\tKH6\tHawaii\t283\t4994\t1702\t0353\n"
            "QQ1ABC\tQQ1AB\tUNK\tInvalid Prefix Entered\t\t\t\t\n"
            "VK9/W1AW/M\tM\tUNK\tInvalid Prefix Entered\t\t\t\t\n");
  // One call a line on standard input; blank lines are passed over.
  const Outcome piped = lookup_calls({"--date", "881221"}, "dl1abc\n\n   ah7a/p  \r\n");
  EXPECT_EQ(piped.out,
            "DL1ABC\tDL1AB\tDL\tFed. Rep. of Germany\t50\t3783\t0720\t1515\n"
            "AH7A/P\tAH7A\tKH6\tHawaii\t283\t4994\t1702\t0353\n");
}

TEST(LookupCommand, Refusals) {
  ScratchDir dir;
  const Outcome none = lookup_calls({"DL1ABC"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no prefix database"), std::string::npos);
  ASSERT_EQ(import_cty({kSmall}).status, 0);
  EXPECT_EQ(lookup_calls({"--date", "881301", "DL1ABC"}).status, 2);
  EXPECT_EQ(lookup_calls({"--date"}).status, 2);
  EXPECT_EQ(lookup_calls({"--dat", "881201"}).status, 2);
}

// The binary on the installed country file: the maintenance check passes the files it wrote,
// and well-known calls from every continent name their countries.
TEST(ToolBinary, InstalledCountryFileChecksClean) {
  const char* bin = std::getenv("TARVIN_BIN");
  const std::filesystem::path cty = "/usr/share/hamradio-files/cty.dat";
  if (!bin || !std::filesystem::exists(cty)) GTEST_SKIP() << "no binary or no cty.dat";
  ScratchDir dir;
  // An empty log set beside the reference files, for the check to have a log to look at.
  for (auto ext : {logdb::kDataExt, logdb::kNotesExt}) {
    logdb::DATAFILE f;
    logdb::MAKEFILE(f, "EMPTY" + std::string(ext),
                    ext == logdb::kDataExt ? logdb::QSOREC::kSize : logdb::NOTESREC::kSize);
    logdb::CLOSEFILE(f);
  }
  for (auto ext : {logdb::kCallIndexExt, logdb::kNotesIndexExt, logdb::kQslIndexExt,
                   logdb::kWorkedIndexExt, logdb::kDateTimeIndexExt}) {
    logdb::INDEXFILE i;
    logdb::MAKEINDEX(i, "EMPTY" + std::string(ext), logdb::kLogKeyLength, logdb::DUPLICATES);
    logdb::CLOSEINDEX(i);
  }
  const auto run = [&](const std::string& args, std::string& out) {
    const std::string cmd = std::string(bin) + "/tarvin-db -C " + dir.path().string() + " " + args;
    out.clear();
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string out;
  ASSERT_EQ(run("import-cty " + cty.string() + " --call G3XYZ --lat 51.5 --lon 0.13", out), 0);
  ASSERT_EQ(run("check EMPTY 2>&1", out), 0) << out;
  ASSERT_EQ(run("lookup --date 880621 DL1ABC W1AW JA1ABC VK2ABC ZS6ABC PY2ABC LU1ABC UA9ABC "
                "4X1ABC ZL1ABC VU2ABC KH6ABC VE3ABC",
                out),
            0);
  const char* countries[] = {"Fed. Rep. of Germany", "United States of Ame", "Japan",
                             "Australia", "South Africa", "Brazil", "Argentina",
                             "Asiatic Russia", "Israel", "New Zealand", "India", "Hawaii",
                             "Canada"};
  std::istringstream lines(out);
  std::string line;
  for (const char* country : countries) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_NE(line.find(std::string("\t") + country + "\t"), std::string::npos) << line;
  }
}

}  // namespace
