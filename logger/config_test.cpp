/*
 * Tests the settings line as text, the file around it and the check of the log name; the form and
 * the globals are not touched. The line tests pass strings straight to the parser and builder. The
 * file tests share a fixture that gives each of them an empty temporary directory, where they
 * create the file in the state to be examined and look at the status, reason and values that come
 * back.
 */
#include "logger/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace logger {
namespace {

namespace fs = std::filesystem;

// A fixed directory and zone keep the expected values independent of the machine the tests run on.
ConfigValues defaults() { return default_config("/home/op/", 0); }

TEST(ConfigLine, SplitsTheNineFieldsAndCutsEachToItsWidth) {
  const ConfigValues v = parse_config_line("MYLOG,C:\\LOGS\\,1,1200,7,1,E,Y,+05:00\r\n", defaults());
  EXPECT_EQ(v.log_name, "MYLOG");
  EXPECT_EQ(v.path, "C:\\LOGS\\");
  EXPECT_EQ(v.port, "1");
  EXPECT_EQ(v.baud, "1200");
  EXPECT_EQ(v.word, "7");
  EXPECT_EQ(v.stop, "1");
  EXPECT_EQ(v.parity, "E");
  EXPECT_EQ(v.packet, "Y");
  EXPECT_EQ(v.utc_offset, "+05:00");

  // Nearly every field is too long. The parser cuts without judging, so "12" becomes "1" and "YN"
  // becomes "Y", and nothing after the first line feed is looked at.
  const ConfigValues cut =
      parse_config_line("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,P,12,123456,78,9,NO,YN,+05:00:99,X\n"
                        "SECOND,LINE",
                        defaults());
  // The 26 letters and the first four digits make up the 30 characters kept.
  EXPECT_EQ(cut.log_name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
  EXPECT_EQ(cut.port, "1");
  EXPECT_EQ(cut.baud, "12345");
  EXPECT_EQ(cut.packet, "Y");
  EXPECT_EQ(cut.utc_offset, "+05:00");  // the rest of the line, cut to 6
}

TEST(ConfigLine, AShortLineTakesDefaultsForTheMissingFields) {
  const ConfigValues d = defaults();
  // Each row stops at a different point. "MYLOG,/tmp/,2,9600" sets the baud rate but leaves the
  // TNC default, and the last two rows differ only in the final comma, which turns a missing
  // offset into an empty one.
  struct Case {
    const char* line;
    const char* log;
    const char* baud;
    const char* packet;
    const char* offset;
  } cases[] = {
      {"", "LOGBOOK", "1200", "N", "+00:00"},
      {"\r\n", "LOGBOOK", "1200", "N", "+00:00"},
      {"MYLOG", "MYLOG", "1200", "N", "+00:00"},
      {"MYLOG,/tmp/,2,9600\r\n", "MYLOG", "9600", "N", "+00:00"},
      {"MYLOG,/tmp/,2,9600,8,1,N,Y", "MYLOG", "9600", "Y", "+00:00"},
      {"MYLOG,/tmp/,2,9600,8,1,N,Y,", "MYLOG", "9600", "Y", ""},  // nine fields, the last empty
  };
  for (const Case& c : cases) {
    const ConfigValues v = parse_config_line(c.line, d);
    EXPECT_EQ(v.log_name, c.log) << c.line;
    EXPECT_EQ(v.baud, c.baud) << c.line;
    EXPECT_EQ(v.packet, c.packet) << c.line;
    EXPECT_EQ(v.utc_offset, c.offset) << c.line;
  }
}

TEST(ConfigLine, DefaultsAndTheLineWritten) {
  const ConfigValues d = defaults();
  EXPECT_EQ(build_config_line(d), "LOGBOOK,/home/op/,1,1200,8,1,N,N,+00:00\r\n");
  // Parsed over empty values instead of the defaults, so the match shows that the line itself
  // carries all nine fields.
  EXPECT_EQ(build_config_line(parse_config_line(build_config_line(d), ConfigValues{})),
            build_config_line(d));
  EXPECT_EQ(complete_path("/var/log"), "/var/log/");
  EXPECT_EQ(complete_path("C:\\LOGS\\"), "C:\\LOGS\\");
  EXPECT_EQ(complete_path("/var/log/"), "/var/log/");
  EXPECT_EQ(complete_path(""), current_directory());
  EXPECT_EQ(current_directory().back(), '/');
}

// The process id in the directory's name keeps test runs going on at the same time apart.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tarvin-cfg-" + std::to_string(getpid()));
    // Clears what an aborted run with the same process id may have left behind.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    // Gives the directory its rights back first, so that it can be removed whatever mode a test
    // left it in.
    chmod(dir.c_str(), 0755);
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(ConfigFileTest, MissingFileGivesDefaults) {
  const ConfigRead r = read_config(dir.string());
  EXPECT_EQ(r.status, ConfigFile::kMissing);
  EXPECT_EQ(r.name, "Tarvin.Cfg");
  EXPECT_EQ(r.values.log_name, "LOGBOOK");
}

// The spelling found is returned, not the program's own, because CONFIGURE later writes under that
// name; on a case-sensitive file system another spelling would create a second file.
TEST_F(ConfigFileTest, NameMatchesWithoutRegardToCase) {
  std::ofstream(dir / "TARVIN.CFG") << "OLDLOG,C:\\,2,300,7,1,O,N,-05:00\r\n";
  const ConfigRead r = read_config(dir.string());
  EXPECT_EQ(r.status, ConfigFile::kLoaded);
  EXPECT_EQ(r.name, "TARVIN.CFG");
  EXPECT_EQ(r.values.log_name, "OLDLOG");
  EXPECT_EQ(r.values.utc_offset, "-05:00");
}

TEST_F(ConfigFileTest, UnreadableFileIsReportedWithTheReason) {
  fs::create_directories(dir / "Tarvin.Cfg");  // a directory cannot be read as a text
  ConfigRead r = read_config(dir.string());
  EXPECT_EQ(r.status, ConfigFile::kUnreadable);
  EXPECT_FALSE(r.reason.empty());
  // The directory has to go before a file of the same name can be created.
  fs::remove(dir / "Tarvin.Cfg");
  if (geteuid() != 0) {  // root reads a file whatever its mode
    std::ofstream(dir / "Tarvin.Cfg") << "X\r\n";
    chmod((dir / "Tarvin.Cfg").c_str(), 0);
    r = read_config(dir.string());
    EXPECT_EQ(r.status, ConfigFile::kUnreadable);
    // The first letter is left out so that the match does not depend on its case.
    EXPECT_NE(r.reason.find("ermission"), std::string::npos) << r.reason;
  }
}

TEST_F(ConfigFileTest, WriteReplacesTheWholeFileAndReportsFailure) {
  const std::string name = (dir / "Tarvin.Cfg").string();
  // The old contents are longer than the new line, so any part not cut off would show in the
  // comparison.
  std::ofstream(name) << "A VERY LONG OLD LINE THAT MUST GO,,,,,,,,,\r\nSECOND\r\n";
  std::string reason;
  ASSERT_TRUE(write_config(name, defaults(), reason)) << reason;
  std::ifstream in(name, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, build_config_line(defaults()));
  // A missing parent directory makes the open fail for root too, which a write-protected file
  // would not.
  EXPECT_FALSE(write_config((dir / "no" / "such" / "Tarvin.Cfg").string(), defaults(), reason));
  EXPECT_FALSE(reason.empty());
}

TEST_F(ConfigFileTest, OnlyARegularFileIsReadAndOnlyItsFirstLineWithinItsBound) {
  const fs::path cfg = dir / "Tarvin.Cfg";
  // A FIFO with no writer and a device that never ends: refused at once, not waited on.
  ASSERT_EQ(mkfifo(cfg.c_str(), 0600), 0);
  ConfigRead r = read_config(dir.string());
  EXPECT_EQ(r.status, ConfigFile::kUnreadable);
  EXPECT_EQ(r.reason, "not a regular file");
  fs::remove(cfg);
  // Opening follows the link, so the check sees the device behind it and not the link.
  fs::create_symlink("/dev/zero", cfg);
  r = read_config(dir.string());
  EXPECT_EQ(r.status, ConfigFile::kUnreadable);
  EXPECT_EQ(r.reason, "not a regular file");
  fs::remove(cfg);

  // The limit is 4096 without the line end: "LOG," and 4092 times x reach it exactly, and one x
  // more is refused. The x's land in the path field, so the log name is "LOG" wherever the file is
  // read.
  struct Case {
    std::string text;
    bool read;
  } cases[] = {
      {"LOG," + std::string(kMaxConfigLine - 4, 'x') + "\r\nSECOND\r\n", true},  // just fits
      {"LOG," + std::string(kMaxConfigLine - 4, 'x'), true},                     // no line end
      {"LOG," + std::string(kMaxConfigLine - 3, 'x') + "\r\n", false},
      {"LOG," + std::string(2 << 20, 'x'), false},  // 2 MB without a line end
  };
  for (const Case& c : cases) {
    std::ofstream(cfg, std::ios::binary | std::ios::trunc) << c.text;
    r = read_config(dir.string());
    EXPECT_EQ(r.status, c.read ? ConfigFile::kLoaded : ConfigFile::kUnreadable) << c.text.size();
    if (c.read) {
      EXPECT_EQ(r.values.log_name, "LOG");
    } else {
      EXPECT_NE(r.reason.find("longer than 4096"), std::string::npos) << r.reason;
    }
  }
}

// The text with a NUL is built with its length, as it would otherwise end at "AB". "../LOG" has
// two faults and shows that the separator is reported first.
TEST(ConfigLogName, ANameThatCannotNameTheLogsFilesIsRefused) {
  struct Case {
    std::string name;
    const char* fault;
  } cases[] = {
      {"MYLOG", ""},
      {"MY.LOG", ""},
      {"", "is empty"},
      {std::string("AB\0CD", 5), "holds a NUL byte"},
      {"../LOG", "holds a path separator"},
      {"/dev/null", "holds a path separator"},
      {"C:\\LOG", "holds a path separator"},
      {"..", "holds \"..\""},
      {"A..B", "holds \"..\""},
  };
  for (const Case& c : cases) EXPECT_EQ(log_name_fault(c.name), c.fault) << printable_name(c.name);
  // The literal is split before the C because a hex escape takes in every hex digit that follows,
  // and C is one.
  EXPECT_EQ(printable_name(std::string("AB\0\x1b" "C", 5)), "AB??C");
}

}  // namespace
}  // namespace logger
