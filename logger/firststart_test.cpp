// Start-up on the headless console: the station set-up offered in a directory without the
// prefix database, and the refusal of a log that cannot be written before anything is drawn.
#include "logger/firststart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "logdb/globvar.h"
#include "logdb/openlog.h"
#include "logdb/setlock.h"
#include "logger/logger_fixture.h"
#include "logger/tarvin.h"
#include "toolkit/screen_probe.h"

namespace logger::testing {
namespace {

namespace fs = std::filesystem;

// Germany, England and a record the parser refuses.
constexpr char kCountryFile[] =
    "Fed. Rep. of Germany:     14:  28:  EU:   51.00:   -10.00:    -1.0:  DL:\n"
    "    DA,DB,DC,DD,DE,DF,DG,DH,DI,DJ,DK,DL,DM,DN,DO,DP,DQ,DR;\n"
    "England:                  14:  27:  EU:   52.77:     1.47:     0.0:  G:\n"
    "    2E,G,M;\n";
constexpr char kBrokenRecord[] = "Nowhere: 1: 2: EU: north: 0.0: 0.0: X:\n    X;\n";

class FirstStartTest : public LoggerTest {
 protected:
  void SetUp() override {
    LoggerTest::SetUp();
    write_config();
    ::setenv("TARVIN_CTY", (dir / "cty.dat").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TARVIN_CTY");
    LoggerTest::TearDown();
  }
  bool exists(const std::string& name) { return fs::exists(dir / name); }
  // The set-up window's text area starts at column 6, row 5.
  std::string setup(int row) { return screen(6, row + 4, 69); }
  bool setup_shows(const std::string& text) {
    for (int row = 1; row <= 16; ++row)
      if (setup(row).find(text) != std::string::npos) return true;
    return false;
  }
  bool no_reference_files() {
    for (const char* name : {"PFXlOG.DAT", "PFXlog.IXC", "PFXTrans.DAT", "PFXTrans.IXC", "PFXlOG.DAT.new",
                             "PFXlog.IXC.new", "PFXTrans.DAT.new", "PFXTrans.IXC.new"})
      if (exists(name)) return false;
    return true;
  }
};

TEST_F(FirstStartTest, YesImportsTheCountryFileWithItsProgressShown) {
  write_file("cty.dat", kCountryFile);
  EXPECT_EQ(run_logger("ny"), -1);  // the welcome kept, then Y
  EXPECT_TRUE(setup_shows("Importing the country file: 2 of 2"));
  EXPECT_TRUE(setup_shows("The prefix database holds 2 countries, the translation"));
  EXPECT_TRUE(setup_shows("table 19 prefixes."));
  EXPECT_TRUE(setup_shows("Press any key for your station record: call sign and position."));
  EXPECT_TRUE(exists("PFXlOG.DAT"));
  EXPECT_TRUE(exists("PFXTrans.IXC"));
  EXPECT_FALSE(exists("PFXlOG.DAT.new"));
}

TEST_F(FirstStartTest, ThenTheStationEditorTakesTheCallAndPositionAndTheFormResolvesCalls) {
  write_file("cty.dat", kCountryFile);
  // The key after the import report, the station, then a call on the entry form.
  EXPECT_EQ(run_logger(std::string("ny ") + "dl1abc\r50.1N\r8.7E\r" + "A" + "m0abc\r"), -1);
  EXPECT_NE(screen(1, 1, 80).find(" DL1ABC Tarvin ver Beta-2 "), std::string::npos);
  EXPECT_EQ(form(1, 1, 28), "Pfx: G      Cntry: England  ");
  logdb::PREFIXREC user;
  logdb::FXCODESTR key = "USER";
  int32_t r = 0;
  logdb::FINDKEY(logdb::PREFIXINDEXFILE, r, key);
  ASSERT_TRUE(logdb::OK);
  logdb::GETREC(logdb::DATFPREFIX, r, user);
  EXPECT_EQ(user.COUNTRY, "DL1ABC");
  EXPECT_EQ(user.LATITUDE, "50.10");
  EXPECT_EQ(user.LONGITUDE, "-8.70");
}

TEST_F(FirstStartTest, NoOrAFailureLeavesTheDirectoryWithoutAPrefixDatabase) {
  struct Case {
    const char* name;
    const char* country_file;  // nullptr: none at the configured place
    std::string keys;
    const char* shown;  // on the set-up window before the last key
  };
  const Case cases[] = {
      {"declined", kCountryFile, "n", "Set up the station now? Y/N"},
      {"not installed", nullptr, "n", "is not installed. Install it with  apt-get install hamradio-files"},
      {"not installed: the way to make it", nullptr, "n", "tarvin-db import-cty FILE --call YOURCALL --lat LAT --lon LON"},
      {"a record the import refuses", kBrokenRecord, "ny", "The country file could not be imported, and nothing was written:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir / "cty.dat");
    if (c.country_file) write_file("cty.dat", c.country_file);
    reset_tarvin();
    logdb::CLEANUPDATABASE();
    EXPECT_EQ(run_logger(c.keys), -1);
    EXPECT_TRUE(setup_shows(c.shown)) << setup(1) << "\n" << setup(5) << "\n" << setup(12);
    EXPECT_TRUE(no_reference_files());
    // Any key goes on as without the offer: the logger runs without a prefix database.
    reset_tarvin();
    logdb::CLEANUPDATABASE();
    EXPECT_EQ(run_logger(c.keys + " q"), 0);
    EXPECT_TRUE(no_reference_files());
    EXPECT_TRUE(exists("TESTLOG.DAT"));
  }
}

TEST_F(FirstStartTest, APrefixDatabaseInAnyCaseIsNoFirstStart) {
  make_reference_files();
  fs::rename(dir / "PFXlOG.DAT", dir / "PFXLOG.DAT");
  EXPECT_FALSE(prefix_database_missing());
  EXPECT_EQ(run_logger("nq"), 0);
}

TEST_F(FirstStartTest, ALogThatCannotBeWrittenIsRefusedBeforeTheTerminalIsTaken) {
  EXPECT_EQ(refusal_before_start(), "");
  logdb::SetLock other;
  ASSERT_EQ(logdb::lock_for_writing(other, "TESTLOG", "The log TESTLOG").outcome, logdb::LockOutcome::kTaken);
  const std::string held = refusal_before_start();
  EXPECT_EQ(held.rfind("The log TESTLOG is in use by ", 0), 0u) << held;
  EXPECT_NE(held.find("TESTLOG.LCK"), std::string::npos) << held;
  logdb::release(other);
  EXPECT_EQ(refusal_before_start(), "");

  // Without Tarvin.Cfg the log is LOGBOOK.
  fs::remove(dir / "Tarvin.Cfg");
  ASSERT_EQ(logdb::lock_for_writing(other, "LOGBOOK", "The log LOGBOOK").outcome, logdb::LockOutcome::kTaken);
  EXPECT_EQ(refusal_before_start().rfind("The log LOGBOOK is in use by ", 0), 0u);
  logdb::release(other);

  // A name the files cannot have is left to the welcome window, where it can be mended.
  write_file("Tarvin.Cfg", "../X,/,1,1200,8,1,N,N,+00:00\r\n");
  EXPECT_EQ(refusal_before_start(), "");
  fs::remove(dir / "Tarvin.Cfg");
  fs::create_directory(dir / "Tarvin.Cfg");
  EXPECT_EQ(refusal_before_start().rfind("Cannot read the configuration file Tarvin.Cfg: ", 0), 0u);
}

// A log name changed in the welcome window to a log another program has is refused there, as a
// name the files cannot have is, and edited again; left with Esc, it is refused at the open.
TEST_F(FirstStartTest, ALogNameChangedInTheWelcomeWindowIsRefusedThereAndWhenItIsOpened) {
  make_reference_files();
  logdb::SetLock other;
  ASSERT_EQ(logdb::lock_for_writing(other, "OTHER", "The log OTHER").outcome, logdb::LockOutcome::kTaken);
  EXPECT_EQ(refusal_before_start(), "");  // TESTLOG may be written
  EXPECT_EQ(run_logger(std::string("y") + "OTHER" + kF2), -1);  // on the error
  EXPECT_EQ(screen(1, 25, 35), " Error: The log OTHER is in use by ");
  EXPECT_FALSE(logdb::is_open(logdb::DATF));

  reset_tarvin();
  EXPECT_EQ(run_logger(std::string("y") + "OTHER" + kF2 + " " + kEsc), 1);
  EXPECT_FALSE(logdb::is_open(logdb::DATF));
  EXPECT_FALSE(exists("OTHER.DAT"));
  EXPECT_EQ(logdb::open_refusal().rfind("The log OTHER is in use by ", 0), 0u) << logdb::open_refusal();
}

TEST_F(FirstStartTest, ALogNameChangedInTheWelcomeWindowLeavesNoLockFileOfTheFirstName) {
  make_reference_files();
  EXPECT_EQ(refusal_before_start(), "");  // TESTLOG, as the configuration names it
  EXPECT_EQ(run_logger(std::string("y") + "OTHER" + kF2), -1);  // on the main menu
  EXPECT_TRUE(logdb::is_open(logdb::DATF));
  EXPECT_TRUE(exists("OTHER.LCK"));
  EXPECT_FALSE(exists("TESTLOG.LCK"));
}

}  // namespace
}  // namespace logger::testing
