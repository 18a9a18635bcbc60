// The entry form with a rig: hamlib's daemon with its dummy rig on a loopback port, set with
// rigctl the way a radio would be tuned; the band field proposes the rig's band and the mode
// field its mode, the operator can still change both, and a rig that is gone is reported once.
#include <gtest/gtest.h>

#include <cstdlib>

#include "logger/inputqso.h"
#include "logger/logger_fixture.h"
#include "packet/rig.h"
#include "platform/rigctld_runner.h"

namespace logger::testing {
namespace {

class RigEntryTest : public LoggerTest {
 protected:
  void SetUp() override {
    LoggerTest::SetUp();
    packet::reset_rig();
    ::setenv("TARVIN_RIG", rig.address().c_str(), 1);
    // As the program plugs it in.
    rig_proposal = [] {
      const packet::RigReading r = packet::read_rig(2000);  // a loaded test machine is slow
      return RigProposal{r.answered, r.band, r.mode, r.failure};
    };
    write_config();
    make_reference_files();
  }
  void TearDown() override {
    packet::reset_rig();
    ::unsetenv("TARVIN_RIG");
    LoggerTest::TearDown();
  }
  platform::Rigctld rig;
};

TEST_F(RigEntryTest, TheBandFieldProposesTheRigsBandAndMode) {
  ASSERT_TRUE(rig.start());
  ASSERT_TRUE(rig.set("F", "14195000"));
  ASSERT_TRUE(rig.set("M", "USB", "2400"));
  // To the mode field: the band field showed the rig's band, the mode field shows its mode.
  EXPECT_EQ(run_logger("NA" "DL1A\r" "\r"), -1);
  EXPECT_EQ(form(28, 7, 3), "14 ");
  EXPECT_EQ(form(39, 7, 3), "SSB");
}

TEST_F(RigEntryTest, TheOperatorMayTakeTheProposalOrTypeOverIt) {
  ASSERT_TRUE(rig.start());
  ASSERT_TRUE(rig.set("F", "14195000"));
  ASSERT_TRUE(rig.set("M", "USB", "2400"));
  run_logger("NA" "DL1A\r\r\xbc" "DL1B\r" "21\r" "c\xbc" "\x1b");
  const auto all = qsos();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].BAND, "14");
  EXPECT_EQ(all[0].MODE, "SSB");
  EXPECT_EQ(all[1].BAND, "21");
  EXPECT_EQ(all[1].MODE, "CW");
  EXPECT_EQ(screen(1, 25, 40).find("Error"), std::string::npos);
}

TEST_F(RigEntryTest, ARigOnABandTheLogHasNotProposesItsModeOnly) {
  ASSERT_TRUE(rig.start());
  ASSERT_TRUE(rig.set("F", "50100000"));
  ASSERT_TRUE(rig.set("M", "RTTY", "500"));
  run_logger("NA" "G3A\r" "28\r" "\r\xbc" "G3B\r\r\xbc" "\x1b");
  const auto all = qsos();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].BAND, "28");
  EXPECT_EQ(all[0].MODE, "ASK");
  EXPECT_EQ(all[1].BAND, "28");  // the band last typed
  EXPECT_EQ(all[1].MODE, "ASK");
}

TEST_F(RigEntryTest, ARigThatIsGoneIsReportedOnceAndTheFormWorks) {
  // No daemon on the port. The first band field shows the message and waits for a key.
  EXPECT_EQ(run_logger("NA" "DL1A\r"), -1);
  EXPECT_EQ(screen(1, 25, 60), " Error: No answer from the rig at " + rig.address() + " " +
                                   std::string(60 - 35 - rig.address().size(), ' '));
}

TEST_F(RigEntryTest, AfterTheOneMessageTheFormWorksAsWithoutARig) {
  // A key clears the message; the next entries go on as without a rig, with no message again (one
  // would take the first key typed into the band field).
  run_logger("NA" "DL1A\r" " " "7\r" "s\xbc" "DL1B\r" "10\r" "c\xbc" "\x1b");
  const auto all = qsos();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].BAND, "7");
  EXPECT_EQ(all[0].MODE, "SSB");
  EXPECT_EQ(all[1].BAND, "10");
  EXPECT_EQ(all[1].MODE, "CW");
  EXPECT_EQ(screen(1, 25, 40).find("Error"), std::string::npos);
}

}  // namespace
}  // namespace logger::testing
