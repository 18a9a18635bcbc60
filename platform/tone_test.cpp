/*
 * Checks play_tune against two kinds of backend: a headless one, which records the notes and moves
 * a virtual clock, and one that reports a terminal, where a whole tune becomes a single bell.
 */
#include "platform/tone.h"

#include <gtest/gtest.h>

#include "platform/backend_table.h"
#include "platform/system.h"

namespace platform {
namespace {

TEST(Tone, HeadlessKeepsEveryToneAndPauseAndItsTime) {
  start_headless();
  set_clock({2026, 1, 1, 12, 0, 0});
  const int bells = bell_count();
  play_tune({{700, 150}, {0, 50}, {700, 50}, {0, 1750}});
  EXPECT_EQ(played_tones(), (std::vector<Tone>{{700, 150}, {0, 50}, {700, 50}, {0, 1750}}));
  EXPECT_EQ(local_now().second, 2);  // 2000 ms of virtual time
  EXPECT_EQ(bell_count(), bells);
  play_tune({});
  EXPECT_EQ(played_tones().size(), 4u);
  start_headless();
  EXPECT_TRUE(played_tones().empty());
  use_real_clock();
}

TEST(Tone, ATerminalRingsOnceAndDoesNotWaitThroughTheTune) {
  start_headless();
  // The table is shared by the tests, so it is put back before the checks.
  const BackendTable saved = backend();
  backend().headless = false;  // what the terminal backend reports; its bell is the table's
  backend().bell = [] {};
  // Static, so that the lambda can add to it without a capture; zeroed separately because a static
  // keeps its value if the test is repeated.
  static int waited = 0;
  waited = 0;
  backend().delay = [](int ms) { waited += ms; };
  const int bells = bell_count();
  play_tune({{700, 150}, {0, 50}, {700, 50}, {0, 3000}});
  backend() = saved;
  EXPECT_EQ(bell_count(), bells + 1);
  EXPECT_EQ(waited, 0);
  EXPECT_TRUE(played_tones().empty());
}

}  // namespace
}  // namespace platform
