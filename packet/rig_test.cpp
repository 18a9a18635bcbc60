#include "packet/rig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "platform/rigctld_runner.h"
#include "platform/loopback_server.h"

namespace packet {
namespace {

using Clock = std::chrono::steady_clock;
using platform::ms_since;

TEST(RigModes, TheRigsModesBecomeTheLogs) {
  struct Case {
    const char *rig, *log;
  };
  const Case cases[] = {
      {"CW", "CW"},      {"CWR", "CW"},     {"USB", "SSB"},   {"LSB", "SSB"},  {"AM", "SSB"},
      {"FM", "SSB"},     {"RTTY", "ASK"},   {"RTTYR", "ASK"}, {"PKTUSB", "ASK"},
      {"PKTLSB", "ASK"}, {"PKTFM", "ASK"},  {"PSK", "ASK"},   {"C4FM", ""},    {"", ""},
      {"usb", ""},  // rigctld writes its modes in capitals; anything else is not one of them
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rig);
    EXPECT_EQ(log_mode_of(c.rig), c.log);
  }
}

class RigTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_rig(); }
  void TearDown() override {
    reset_rig();
    ::unsetenv("TARVIN_RIG");
  }
};

TEST_F(RigTest, TheRealDaemonGivesBandAndMode) {
  platform::Rigctld rig;
  ASSERT_TRUE(rig.start());
  ::setenv("TARVIN_RIG", rig.address().c_str(), 1);
  struct Case {
    const char *hz, *mode, *passband;
    const char *band, *log_mode;
  };
  const Case cases[] = {
      {"21025000", "CW", "500", "21", "CW"},     {"14195000", "USB", "2400", "14", "SSB"},
      {"3790000", "LSB", "2400", "3.5", "SSB"},  {"7040000", "RTTY", "500", "7", "ASK"},
      {"1830000", "CWR", "500", "1.8", "CW"},    {"28500000", "FM", "15000", "28", "SSB"},
      {"14070000", "PKTUSB", "2400", "14", "ASK"},
      {"50100000", "USB", "2400", "", "SSB"},  // 6 m: no band of the log, the mode all the same
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hz) + " " + c.mode);
    ASSERT_TRUE(rig.set("F", c.hz));
    ASSERT_TRUE(rig.set("M", c.mode, c.passband));
    const RigReading r = read_rig(2000);  // the daemon may be slow on a loaded machine
    ASSERT_TRUE(r.answered) << r.failure;
    EXPECT_EQ(r.band, c.band);
    EXPECT_EQ(r.mode, c.log_mode);
  }

  // The daemon stops: no answer, within the bound; it comes back on the same port: answers.
  rig.stop();
  auto start = Clock::now();
  RigReading r = read_rig();
  EXPECT_FALSE(r.answered);
  EXPECT_EQ(r.failure, "No answer from the rig at " + rig.address());
  EXPECT_LT(ms_since(start), 400);
  ASSERT_TRUE(rig.start());
  ASSERT_TRUE(rig.set("F", "10120000"));
  r = read_rig(2000);
  ASSERT_TRUE(r.answered) << r.failure;
  EXPECT_EQ(r.band, "10");
}

TEST_F(RigTest, APeerThatNeverAnswersCostsTheBoundAndNoMore) {
  platform::LoopbackServer silent;
  ASSERT_TRUE(silent.ok());
  ::setenv("TARVIN_RIG", silent.address().c_str(), 1);
  const auto start = Clock::now();
  const RigReading r = read_rig();
  EXPECT_FALSE(r.answered);
  EXPECT_GE(ms_since(start), kRigReadMs - 10);
  EXPECT_LT(ms_since(start), kRigReadMs + 300);
  // The connection is given up, so a late answer is never taken for the next reading's.
  ASSERT_TRUE(silent.accept_client());
  EXPECT_EQ(silent.receive(4, 2000), "f\nm\n");
  EXPECT_TRUE(silent.client_closed());
}

TEST_F(RigTest, ASettingThatIsNoAddressIsReported) {
  for (const char* setting : {"", "localhost", "host:port", "127.0.0.1:0"}) {
    SCOPED_TRACE(setting);
    ::setenv("TARVIN_RIG", setting, 1);
    const RigReading r = read_rig();
    EXPECT_FALSE(r.answered);
    EXPECT_EQ(r.failure, std::string("TARVIN_RIG is not HOST:PORT: ") + setting);
  }
}

}  // namespace
}  // namespace packet
