/*
 * Runs the key queue, virtual clock, exit chain and signal handling on the headless backend. That
 * state is global to the process, so the fixture resets it around each test. Tests that end the
 * program use EXPECT_EXIT, which runs them in a child process and checks its exit status and
 * stderr; hooks there print to stderr so that their order can be matched.
 */
#include "platform/system.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/backend_table.h"

namespace platform {
namespace {

class System : public ::testing::Test {
 protected:
  // start_headless clears keys, bells and virtual time but neither the hooks nor a set clock,
  // hence the two further calls.
  void SetUp() override {
    start_headless();
    reset_exit_chain();
    use_real_clock();
  }
  // A hook left behind would run at normal exit, when the locals it captured by reference are
  // gone.
  void TearDown() override {
    reset_exit_chain();
    use_real_clock();
  }
};

TEST_F(System, HooksRunOnceLastRegisteredFirst) {
  std::string ran;
  add_exit_hook([&] { ran += "a"; });
  add_exit_hook([&] { ran += "b"; });
  add_exit_hook([&] { ran += "c"; });
  run_exit_hooks();
  EXPECT_EQ(ran, "cba");
  run_exit_hooks();
  EXPECT_EQ(ran, "cba");
}

TEST_F(System, AHookThatEndsTheChainEarlyStillLetsEveryHookRunOnce) {
  std::string ran;
  add_exit_hook([&] { ran += "a"; });
  add_exit_hook([&] {
    ran += "b";
    // Trace: c runs, then b; this nested call runs a, and the outer loop then finds the chain
    // empty.
    run_exit_hooks();  // as a hook that calls exit_program would
  });
  add_exit_hook([&] { ran += "c"; });
  run_exit_hooks();
  EXPECT_EQ(ran, "cba");
}

void add_two_hooks() {
  add_exit_hook([] { std::fputs("first-hook ", stderr); });
  add_exit_hook([] { std::fputs("second-hook ", stderr); });
}

TEST_F(System, ExitProgramRunsTheChainAndExitsWithItsCode) {
  EXPECT_EXIT(
      {
        add_two_hooks();
        exit_program(3);
      },
      ::testing::ExitedWithCode(3), "second-hook first-hook");
}

TEST_F(System, AReturnFromMainRunsTheChain) {
  EXPECT_EXIT(
      {
        add_two_hooks();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "second-hook first-hook");
}

// std::exit starts the chain from atexit; the last hook's exit_program runs the remaining hook and
// leaves through std::_Exit, so 4 replaces the 0.
TEST_F(System, AnExitProgramInsideAHookAtTheNormalEndExitsCleanly) {
  EXPECT_EXIT(
      {
        add_exit_hook([] { std::fputs("first-hook ", stderr); });
        add_exit_hook([] { exit_program(4); });
        std::exit(0);
      },
      ::testing::ExitedWithCode(4), "first-hook");
}

// read_key acts on the noted signal before it takes a key. The pushed 'k' would let it return
// normally if the signal were missed, and the $ in the pattern would then catch the extra text.
TEST_F(System, TerminationSignalsRunTheChainAtTheNextSafePoint) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    EXPECT_EXIT(
        {
          install_signal_handlers();
          add_two_hooks();
          std::raise(sig);
          std::fputs("still-running ", stderr);  // the handler only takes note
          push_key('k');
          read_key();  // a safe point
          std::fputs("not-reached", stderr);
        },
        ::testing::KilledBySignal(sig), "still-running second-hook first-hook $")
        << "signal " << sig;
  }
}

TEST_F(System, ASignalWhileTheChainRunsWaitsForIt) {
  EXPECT_EXIT(
      {
        install_signal_handlers();
        add_exit_hook([] { std::fputs("first-hook ", stderr); });
        add_exit_hook([] {
          std::raise(SIGTERM);  // e.g. SIGHUP then SIGTERM as a session closes
          // SIGHUP is still pending here, but g_handling is set, so the safe point returns and the
          // chain goes on; the process ends by the first signal.
          delay_ms(1);          // a safe point inside the chain
          std::fputs("second-hook ", stderr);
        });
        std::raise(SIGHUP);
        key_pressed();
      },
      ::testing::KilledBySignal(SIGHUP), "second-hook first-hook");
}

// The second handler call finds the first signal still pending and calls _exit with 128 + 15 =
// 143; the empty pattern shows that no hook ran.
TEST_F(System, ASecondSignalBeforeASafePointEndsAtOnce) {
  EXPECT_EXIT(
      {
        install_signal_handlers();
        add_two_hooks();
        std::raise(SIGTERM);
        std::raise(SIGTERM);
        std::fputs("not-reached", stderr);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "^$");
}

TEST_F(System, AWriteToAPipeWithoutReaderFailsInsteadOfKilling) {
  EXPECT_EXIT(
      {
        install_signal_handlers();
        int fds[2];
        if (::pipe(fds) != 0) std::exit(2);
        ::close(fds[0]);
        const bool epipe = ::write(fds[1], "x", 1) < 0 && errno == EPIPE;
        std::exit(epipe ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(System, HeadlessKeysComeInOrderAndRunOutLoudly) {
  push_keys("ab");
  push_key(200);
  EXPECT_EQ(keys_left(), 3u);
  EXPECT_TRUE(key_pressed());
  EXPECT_EQ(read_key(), 'a');
  EXPECT_EQ(read_key(), 'b');
  EXPECT_EQ(read_key(), 200);
  EXPECT_THROW(read_key(), NoMoreKeys);
  // Polls return false at first; the 200001st empty one in a row throws.
  EXPECT_THROW(
      {
        while (!key_pressed()) {
        }
      },
      NoMoreKeys);
}

TEST_F(System, WaitingForAKeyTakesVirtualTime) {
  set_clock({2026, 1, 1, 12, 0, 0});
  EXPECT_FALSE(wait_for_key(1500));
  // The wait adds 1499 ms and its final poll 1 ms: 1500 ms, shown as second 1.
  EXPECT_EQ(local_now().second, 1);
  push_key('k');
  EXPECT_TRUE(wait_for_key(60000));
  EXPECT_EQ(local_now().second, 1);
  EXPECT_EQ(read_key(), 'k');
}

TEST_F(System, KeysTypedLaterWaitForTheirTime) {
  set_clock({2026, 1, 1, 12, 0, 0});
  push_keys("a");
  push_keys_later(3000, "bc");
  EXPECT_TRUE(key_pressed());
  EXPECT_EQ(read_key(), 'a');
  EXPECT_FALSE(key_pressed());      // "b" is not typed yet
  EXPECT_FALSE(wait_for_key(1000));
  // The clock stands at 1001 ms (one poll, then the 1000 ms wait). The keys are due at 3000,
  // before 1001 + 2500, so it jumps to exactly 3000.
  EXPECT_TRUE(wait_for_key(2500));  // it comes during this wait
  EXPECT_EQ(local_now().second, 3);
  EXPECT_EQ(read_key(), 'b');
  EXPECT_EQ(read_key(), 'c');
  push_keys_later(60000, "d");
  EXPECT_EQ(read_key(), 'd');  // a read waits for it
  EXPECT_EQ(local_now().minute, 1);
}

TEST_F(System, TheSetClockRunsOnWithVirtualDelays) {
  set_clock({2024, 2, 28, 23, 59, 30});
  LocalTime t = local_now();
  EXPECT_EQ(t.day, 28);
  EXPECT_EQ(t.second, 30);
  delay_ms(61000);  // waits for nothing headless
  t = local_now();
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.day, 29);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 31);
  delay_ms(-5);
  EXPECT_EQ(local_now().second, 31);
  // Setting the clock also zeroes virtual time, so the 61 s above are not added to the new start.
  set_clock({1989, 3, 5, 9, 7, 0});
  t = local_now();
  EXPECT_EQ(t.year, 1989);
  EXPECT_EQ(t.minute, 7);
}

TEST_F(System, AToneRingsTheBellOnce) {
  const int before = bell_count();
  sound(220);
  delay_ms(200);
  no_sound();
  EXPECT_EQ(bell_count(), before + 1);
  EXPECT_TRUE(is_headless());
  EXPECT_TRUE(terminal_has_colours());
}

}  // namespace
}  // namespace platform
