// The welcome window: what it shows, how the cursor travels, which values it refuses, and the
// configuration file it leaves behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "logdb/globvar.h"
#include "logger/config.h"
#include "logger/logger_fixture.h"
#include "logger/tarvin.h"
#include "logger/windodef.h"
#include "platform/system.h"
#include "toolkit/screen_probe.h"

namespace logger::testing {
namespace {

class WelcomeTest : public LoggerTest {
 protected:
  // Runs CONFIGURE with the keys; true when it returned before they ran out.
  bool configure(const std::string& k) {
    keys(k);
    Str<1> port, parity, word, stop;
    Str<5> baud;
    return !runs_out_of_keys([&] {
      DEFINEEARLYWINDOWS();
      outcome = CONFIGURE(port, parity, word, stop, baud);
    });
  }
  std::string cwd() { return dir.string() + "/"; }
  ConfigOutcome outcome;
};

constexpr char kNoTnc[] = "MYLOG,C:\\LOGS\\,1,1200,7,1,E,N,+05:00\r\nKEEP THIS LINE\r\n";
constexpr char kWithTnc[] = "MYLOG,C:\\LOGS\\,2,9600,7,1,E,Y,+05:00\r\nKEEP THIS LINE\r\n";

TEST_F(WelcomeTest, WithoutAFileTheFormOpensWithDefaultsAndTheFileIsWritten) {
  ASSERT_TRUE(configure("n"));
  EXPECT_EQ(intro(15, 3, 8), "LOGBOOK ");
  EXPECT_EQ(intro(18, 4, static_cast<int>(std::min<std::size_t>(cwd().size(), 30))), cwd().substr(0, 30));
  EXPECT_EQ(intro(24, 5, 1), "N");
  EXPECT_EQ(intro(24, 6, 6), "+00:00");
  EXPECT_EQ(intro(28, 7, 1), " ");  // no TNC: the serial values are not shown
  EXPECT_EQ(intro(7, 12, 10), "These are ");
  EXPECT_EQ(intro(5, 3, 9), "Log name:");  // the label ends two columns left of the value
  EXPECT_EQ(toolkit::attr_at(14 + 6, 3 + 5), toolkit::attr(0, 15));  // the bar, one column left
  EXPECT_EQ(logdb::RADIDEZIFILENAME, "LOGBOOK");
  EXPECT_FALSE(PACKETON);
  EXPECT_EQ(read_file("Tarvin.Cfg"),
            "LOGBOOK," + cwd().substr(0, 30) + ",1,1200,8,1,N,N,+00:00\r\n");
}

TEST_F(WelcomeTest, ShowsTheStoredValuesAndKeepsTheFileWhenNothingIsChanged) {
  write_file("Tarvin.Cfg", kNoTnc);
  ASSERT_TRUE(configure("x"));  // anything but Y leaves the parameters alone
  EXPECT_EQ(intro(15, 3, 5), "MYLOG");
  EXPECT_EQ(intro(18, 4, 8), "C:\\LOGS\\");
  EXPECT_EQ(intro(24, 6, 6), "+05:00");
  EXPECT_EQ(intro(28, 8, 4), "    ");
  EXPECT_EQ(intro(7, 12, 5), "These");
  EXPECT_EQ(read_file("Tarvin.Cfg"), kNoTnc);
  EXPECT_EQ(UTCOFFSET, "+05:00");
}

TEST_F(WelcomeTest, WithATncTheSerialValuesShowAndTheQuestionStartsTheNextLine) {
  write_file("Tarvin.Cfg", kWithTnc);
  ASSERT_TRUE(configure("N"));
  EXPECT_EQ(intro(28, 7, 1), "2");
  EXPECT_EQ(intro(28, 8, 4), "9600");
  EXPECT_EQ(intro(28, 9, 1), "E");
  EXPECT_EQ(intro(28, 10, 1), "7");
  EXPECT_EQ(intro(28, 11, 1), "1");
  EXPECT_EQ(intro(1, 12, 5), "These");
  EXPECT_TRUE(PACKETON);
}

TEST_F(WelcomeTest, FieldTravelAndTheKeysThatEndTheForm) {
  struct Case {
    const char* name;
    std::string keys;
    std::string line;  // the file afterwards
  } cases[] = {
      // "N" at the TNC question and Enter: the offset is visited all the same, and Enter there
      // passes over the serial settings and ends the form
      {"enter after no tnc", "Y\r\rN\r\r", "MYLOG,C:\\LOGS\\,1,1200,7,1,E,N,+05:00"},
      {"offset without a tnc", "Y\r\rN\r+0530\r", "MYLOG,C:\\LOGS\\,1,1200,7,1,E,N,+05:30"},
      // Tab from the offset goes back to the log name
      {"tab after no tnc", "Y\r\rN\t\tNEWLOG\x1b", "NEWLOG,C:\\LOGS\\,1,1200,7,1,E,N,+05:00"},
      // Up from the offset goes back to the TNC question
      {"up after no tnc", "Y\r\rN\r\xc8y\x1b", "MYLOG,C:\\LOGS\\,1,1200,7,1,E,Y,+05:00"},
      // Esc ends at once and still rewrites the file with what was typed
      {"esc", "Yescape\x1b", "escape,C:\\LOGS\\,1,1200,7,1,E,N,+05:00"},
      {"f2", "Y\r/data\xbc", "MYLOG,/data/,1,1200,7,1,E,N,+05:00"},
      // Up from the first field wraps past the serial settings to the offset without a TNC
      {"up from the first field", "Y\xc8" "-1\x1b", "MYLOG,C:\\LOGS\\,1,1200,7,1,E,N,-01:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("Tarvin.Cfg", kNoTnc);
    ASSERT_TRUE(configure(c.keys));
    EXPECT_EQ(platform::keys_left(), 0u);
    EXPECT_EQ(read_file("Tarvin.Cfg"), c.line + "\r\n");
  }
}

TEST_F(WelcomeTest, EnterOnTheFirstFieldDoesNotEndTheForm) {
  write_file("Tarvin.Cfg", kNoTnc);
  EXPECT_FALSE(configure("YOTHER\r"));  // still waiting in the path field
  EXPECT_EQ(read_file("Tarvin.Cfg"), kNoTnc);
}

TEST_F(WelcomeTest, RefusedValuesAreEditedAgainUntilValid) {
  write_file("Tarvin.Cfg", kNoTnc);
  // TNC "x" refused, "y" stored as Y; port "9" refused, "d" stored as D; baud 2400 refused;
  // parity "e" stored as E; word 6 refused; the stop bits are set and Enter wraps to the start.
  ASSERT_TRUE(configure("Y\r\rx\ry\r-01:00\r9\rd\r2400\r9600\re\r6\r8\r"));
  EXPECT_EQ(read_file("Tarvin.Cfg"), "MYLOG,C:\\LOGS\\,D,9600,8,1,E,Y,-01:00\r\n");
  EXPECT_EQ(intro(28, 7, 1), "D");
  EXPECT_EQ(intro(28, 11, 1), "1");
  EXPECT_TRUE(PACKETON);
}

TEST_F(WelcomeTest, ThePathAlwaysEndsInASeparator) {
  struct Case {
    std::string typed;  // keys in the path field
    std::string path;
  } cases[] = {
      {"\x19", cwd()},                 // emptied with Ctrl-Y: the current directory
      {"/srv/log", "/srv/log/"},       // a separator is added
      {"/srv/log/", "/srv/log/"},      // kept as typed
      {"A:\\LOG\\", "A:\\LOG\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    write_file("Tarvin.Cfg", kNoTnc);
    ASSERT_TRUE(configure("Y\r" + c.typed + "\x1b"));
    EXPECT_EQ(read_file("Tarvin.Cfg"), "MYLOG," + c.path.substr(0, 30) + ",1,1200,7,1,E,N,+05:00\r\n");
  }
}

TEST_F(WelcomeTest, AShortLineTakesTheDefaultsForTheRest) {
  write_file("Tarvin.Cfg", "SHORT,/x/,2\r\n");
  ASSERT_TRUE(configure("Y\x1b"));
  EXPECT_EQ(read_file("Tarvin.Cfg"), "SHORT,/x/,2,1200,8,1,N,N,+00:00\r\n");
}

TEST_F(WelcomeTest, AnUnreadableFileStopsTheProgramBeforeAnyWindow) {
  std::filesystem::create_directory(dir / "Tarvin.Cfg");
  EXPECT_EQ(run_logger(""), 1);
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(screen(1, y, 80), std::string(80, ' ')) << y;
  EXPECT_FALSE(std::filesystem::exists(dir / "TESTLOG.DAT"));
  EXPECT_FALSE(std::filesystem::exists(dir / "LOGBOOK.DAT"));
}

TEST_F(WelcomeTest, ALogNameThatIsNoFileNameStopsTheStartWithAMessage) {
  make_reference_files();
  struct Case {
    std::string name;
    const char* message;
  } cases[] = {
      {"../ESCAPED", "the log name \"../ESCAPED\" holds a path separator"},
      {"/dev/null", "the log name \"/dev/null\" holds a path separator"},
      {"missing/LOG", "the log name \"missing/LOG\" holds a path separator"},
      {std::string("AB\0CD", 5), "the log name \"AB?CD\" holds a NUL byte"},
      {"", "the log name \"\" is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    write_file("Tarvin.Cfg", c.name + ",/x/,1,1200,8,1,N,N,+00:00\r\n");
    ASSERT_TRUE(configure("N"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.message.find(c.message), std::string::npos) << outcome.message;
    EXPECT_EQ(outcome.message.find("Tarvin.Cfg"), 0u) << outcome.message;
  }
  // The whole program: exit 1 before any log file is made, here or above.
  write_file("Tarvin.Cfg", "../ESCAPED,/x/,1,1200,8,1,N,N,+00:00\r\n");
  EXPECT_EQ(run_logger("N"), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "ESCAPED.DAT"));
  EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "ESCAPED.NOT"));
  EXPECT_FALSE(std::filesystem::exists(dir / "LOGBOOK.DAT"));
}

TEST_F(WelcomeTest, TheFormRefusesALogNameThatIsNoFileName) {
  write_file("Tarvin.Cfg", kNoTnc);
  // "A/B" refused with a word on the error line (one key clears it), then "NEWLOG" taken.
  EXPECT_FALSE(configure("YA/B\r"));  // the error line waits for its key
  EXPECT_EQ(screen(1, 25, 48), " Error: The log name holds a path separator     ");
  ASSERT_TRUE(configure("YA/B\r NEWLOG\r\r\r\r"));
  EXPECT_TRUE(outcome.ok) << outcome.message;
  EXPECT_EQ(read_file("Tarvin.Cfg"), "NEWLOG,C:\\LOGS\\,1,1200,7,1,E,N,+05:00\r\n");
  // ".." and an emptied name are refused the same way.
  write_file("Tarvin.Cfg", kNoTnc);
  ASSERT_TRUE(configure("Y..\r \x19\r GOOD\r\r\r\r"));
  EXPECT_EQ(read_file("Tarvin.Cfg"), "GOOD,C:\\LOGS\\,1,1200,7,1,E,N,+05:00\r\n");
}

TEST_F(WelcomeTest, ANewFileGetsTheOffsetOfTheSystemsTimeZone) {
  const char* old_tz = std::getenv("TZ");
  const std::string saved = old_tz ? old_tz : "";
  setenv("TZ", "XST-05:30", 1);  // 5 h 30 east of UTC: UTC is the clock minus 5:30
  const bool done = configure("n");
  if (old_tz) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  ASSERT_TRUE(done);
  EXPECT_EQ(intro(24, 6, 6), "-05:30");
  EXPECT_EQ(UTCOFFSET, "-05:30");
  EXPECT_EQ(read_file("Tarvin.Cfg"), "LOGBOOK," + cwd().substr(0, 30) + ",1,1200,8,1,N,N,-05:30\r\n");
}

TEST_F(WelcomeTest, AnOffsetTheClockCannotUseIsRefusedWithAWord) {
  write_file("Tarvin.Cfg", kNoTnc);
  EXPECT_FALSE(configure("Y\r\r\r+5x\r"));
  EXPECT_EQ(screen(1, 25, 80).find(" Error: The offset from UTC is expected as +HH:MM or -HH:MM "), 0u);
  ASSERT_TRUE(configure("Y\r\r\r+5x\r -0800\r"));
  EXPECT_EQ(read_file("Tarvin.Cfg"), "MYLOG,C:\\LOGS\\,1,1200,7,1,E,N,-08:00\r\n");
  EXPECT_EQ(UTCOFFSET, "-08:00");
}

TEST_F(WelcomeTest, EscLeavesWhileAFieldHoldsARefusedValue) {
  write_file("Tarvin.Cfg", kWithTnc);
  ASSERT_TRUE(configure("Y\r\rx\x1b"));  // "x" at the TNC question is refused, then Esc
  EXPECT_EQ(read_file("Tarvin.Cfg"), "MYLOG,C:\\LOGS\\,2,9600,7,1,E,Y,+05:00\r\n");
  write_file("Tarvin.Cfg", kWithTnc);
  ASSERT_TRUE(configure("Y\r\r\r\r\r2400\x1b"));  // a refused baud rate keeps 9600
  EXPECT_EQ(read_file("Tarvin.Cfg"), "MYLOG,C:\\LOGS\\,2,9600,7,1,E,Y,+05:00\r\n");
}

// An operator without a TNC may have the serial device in use by something else: with "N" at
// the question, whether from the file or typed, no port is opened; with "Y" the configured one.
struct TncCase {
  const char* name;
  const char* tnc;   // TNC attached, as the file holds it
  const char* keys;  // the welcome window
  bool opened;
};

void PrintTo(const TncCase& c, std::ostream* os) { *os << c.name; }

class PortOpenTest : public WelcomeTest, public ::testing::WithParamInterface<TncCase> {};

TEST_P(PortOpenTest, ThePortIsOpenedOnlyWithATnc) {
  const TncCase& c = GetParam();
  make_reference_files();
  write_file("Tarvin.Cfg", "TESTLOG," + cwd() + ",2,9600,7,1,E," + c.tnc + ",+00:00\r\n");
  std::vector<std::string> opened;
  port_opener.open = [&](int port, int baud, char parity, int word, int stop) {
    opened.push_back(std::to_string(port) + " " + std::to_string(baud) + " " + parity + " " +
                     std::to_string(word) + " " + std::to_string(stop));
    return true;
  };
  EXPECT_EQ(run_logger(c.keys), -1);  // waiting in the main menu
  EXPECT_EQ(opened, c.opened ? std::vector<std::string>{"2 9600 E 7 1"} : std::vector<std::string>{});
  EXPECT_EQ(PACKETON, c.opened);
}

INSTANTIATE_TEST_SUITE_P(
    Welcome, PortOpenTest,
    ::testing::Values(TncCase{"NoTncInTheFile", "N", "N", false}, TncCase{"ATncInTheFile", "Y", "N", true},
                      TncCase{"TheTncAnsweredNInTheWindow", "Y", "Y\r\rN\r\r", false},
                      TncCase{"TheTncAnsweredYInTheWindow", "N", "Y\r\rY\x1b", true}),
    [](const ::testing::TestParamInfo<TncCase>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace logger::testing
