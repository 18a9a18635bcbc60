/*
 * Runs the serial driver against a pseudo-terminal pair whose slave side stands in for the COM
 * port. Bytes the test sends from the master pass through the driver's reader thread into the
 * ring, where the test takes them out as the foreground; bytes given to ASYNC_SEND come out at the
 * master. The driver keeps its state in one static object, so the fixture resets it around each
 * test. Device names come from environment variables, which lets a test swap or remove a port
 * between two opens.
 */
#include "packet/async.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/pty_pair.h"
#include "platform/system.h"

namespace packet {
namespace {

using Clock = std::chrono::steady_clock;

// Bytes with no period of 256, so that a skipped or repeated block shows.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  // A whole turn of the ring shows too: 4096 % 251 is 80, so a byte displaced by one turn differs
  // from the one expected.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
  return s;
}

// Takes bytes from the ring until `count` have come or `timeout_ms` has passed.
std::string drain(std::size_t count, int timeout_ms = 20000) {
  std::string got;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // ASYNC_BUFFER_CHECK does not wait, so an empty ring is polled. After the deadline the result is
  // simply shorter, which the caller's comparison reports.
  while (got.size() < count && Clock::now() < deadline) {
    uint8_t c = 0;
    if (ASYNC_BUFFER_CHECK(c))
      got.push_back(static_cast<char>(c));
    else
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return got;
}

// For state the reader thread changes at its own pace. The condition is tested before the clock,
// so it is tried at least once.
template <typename Condition>
bool eventually(Condition condition, int timeout_ms = 20000) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string screen_row(int y) {
  std::string row;
  const uint8_t* cells = platform::display_memory() + (y - 1) * platform::kCols * 2;
  for (int x = 0; x < platform::kCols; ++x) row.push_back(static_cast<char>(cells[x * 2]));
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
  // erased.
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

class AsyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::reset_exit_chain();
    platform::reset_console();
    // Needed together with the reset of the exit chain: with the chain emptied but the driver
    // still believing its hook linked, a later open would link nothing.
    reset_async();
    ASSERT_TRUE(tnc.ok());
    ::setenv("TARVIN_COM1", tnc.slave_path.c_str(), 1);
    ::setenv("TARVIN_COM2", "/nonexistent/tarvin-com2", 1);
  }
  void TearDown() override {
    // Closes the port and joins the reader while tnc still exists; the member is destroyed after
    // TearDown.
    reset_async();
    platform::reset_exit_chain();
    ::unsetenv("TARVIN_COM1");
    ::unsetenv("TARVIN_COM2");
  }
  bool open_com1() { return ASYNC_OPEN(1, 9600, 'N', 8, 1); }

  platform::PtyPair tnc;
};

TEST(AsyncParameters, LineParameterByteAndTheSettingsItStandsFor) {
  struct Case {
    uint16_t baud;
    char parity;
    uint16_t word, stop;
    uint8_t comparm;
    int line_baud;
    platform::SerialParity line_parity;
    int bits, stops;
  };
  using P = platform::SerialParity;
  // Second row traced: 0x80 for 1200 baud + 0x18 for even + 0x02 for seven bits = 0x9A. Back
  // again, 0x9A >> 5 is row 4 of the table (1200), bits 4-3 are 11 (even), and the low bits 10
  // give 5 + 2 = 7 data bits.
  const Case cases[] = {
      {9600, 'N', 8, 1, 0xE3, 9600, P::kNone, 8, 1},
      {1200, 'E', 7, 1, 0x9A, 1200, P::kEven, 7, 1},
      {300, 'o', 8, 2, 0x4F, 300, P::kOdd, 8, 2},
      {19200, 'e', 8, 1, 0xFB, 9600, P::kEven, 8, 1},  // not in the table: 9600
      {2400, 'X', 7, 1, 0xA2, 2400, P::kNone, 7, 1},   // in the table, though no form offers it
      {4800, 'O', 5, 3, 0xCB, 4800, P::kOdd, 8, 1},    // word size 5 is eight, 3 stop bits one
      {110, 'n', 0, 0, 0x03, 110, P::kNone, 8, 1},
      {0, '\0', 8, 1, 0xE3, 9600, P::kNone, 8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.baud << " " << c.parity << " " << c.word << " " << c.stop);
    const uint8_t comparm = build_comparm(c.baud, c.parity, c.word, c.stop);
    EXPECT_EQ(comparm, c.comparm);
    const platform::SerialSettings s = comparm_settings(comparm);
    EXPECT_EQ(s.baud, c.line_baud);
    EXPECT_EQ(s.parity, c.line_parity);
    EXPECT_EQ(s.data_bits, c.bits);
    EXPECT_EQ(s.stop_bits, c.stops);
  }
}

TEST_F(AsyncTest, AMissingDeviceOrAPlainFileDoesNotOpenAndLinksNothing) {
  ::setenv("TARVIN_COM1", "/nonexistent/tarvin-com1", 1);
  ASYNC_INIT();
  EXPECT_FALSE(open_com1());
  EXPECT_FALSE(ASYNC_OPEN_FLAG());

  const std::string file = ::testing::TempDir() + "async_test_plain_file";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ::setenv("TARVIN_COM1", file.c_str(), 1);
  // COM2's path does not exist, so port 2 falls back to COM1 and it is the plain file that gets
  // refused.
  EXPECT_FALSE(ASYNC_OPEN(2, 1200, 'E', 7, 1));
  EXPECT_FALSE(ASYNC_OPEN_FLAG());
  std::remove(file.c_str());

  uint8_t c = 'q';
  EXPECT_FALSE(ASYNC_BUFFER_CHECK(c));
  EXPECT_EQ(c, 'q');
  ASYNC_CLOSE();
  platform::run_exit_hooks();  // nothing was linked; nothing happens
  EXPECT_EQ(screen_row(1), "");
}

TEST_F(AsyncTest, SendingWithNoPortOpenShowsTheTimeOutLine) {
  // Column 5 puts four blanks before the message; the line feed then leaves the cursor at column 1
  // of row 4.
  platform::move_cursor(5, 3);
  ASYNC_SEND('A');
  EXPECT_EQ(screen_row(3), "    <<<TIME OUT - TNC Did not respond>>>");
  EXPECT_EQ(platform::cursor_x(), 1);
  EXPECT_EQ(platform::cursor_y(), 4);
}

TEST_F(AsyncTest, PortChoiceFallsBackToCom1) {
  platform::PtyPair com2;
  ASSERT_TRUE(com2.ok());
  for (uint16_t port : {0, 1, 3, 4, 2}) {  // COM2 does not exist (yet): all open COM1
    SCOPED_TRACE(port);
    ASSERT_TRUE(ASYNC_OPEN(port, 9600, 'N', 8, 1));
    EXPECT_EQ(ASYNC_PORT(), 1);
  }
  ASSERT_TRUE(tnc.send("one"));
  EXPECT_EQ(drain(3), "one");

  ::setenv("TARVIN_COM2", com2.slave_path.c_str(), 1);
  ASSERT_TRUE(ASYNC_OPEN(2, 9600, 'N', 8, 1));
  EXPECT_EQ(ASYNC_PORT(), 2);
  ASSERT_TRUE(com2.send("two"));
  // The result is not checked, since with the slave side closed the bytes need not be taken.
  tnc.send("xxx", 100);  // COM1 is no longer read
  EXPECT_EQ(drain(3), "two");
  uint8_t c = 0;
  EXPECT_FALSE(ASYNC_BUFFER_CHECK(c));
  EXPECT_TRUE(tnc.slave_released());
}

TEST_F(AsyncTest, ABurstOfTenThousandArrivesInOrderWhileTheForegroundDrains) {
  ASSERT_TRUE(open_com1());
  const std::string burst = pattern(10000);
  // Faster than 9600 baud could carry them: 1000 bytes every 100 ms.
  std::thread sender([&] {
    for (std::size_t at = 0; at < burst.size(); at += 1000) {
      tnc.send(std::string_view(burst).substr(at, 1000));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // Nothing between the thread's start and its join may return early: destroying a joinable
  // std::thread ends the program. The 10000 bytes go round the ring more than twice, so draining
  // has to keep pace with the sender.
  const std::string got = drain(burst.size());
  sender.join();
  EXPECT_EQ(got.size(), burst.size());
  EXPECT_TRUE(got == burst) << "first difference at " << std::mismatch(got.begin(), got.end(),
                                                                     burst.begin()).first - got.begin();
  EXPECT_FALSE(ASYNC_BUFFER_OVERFLOW());
  EXPECT_EQ(ASYNC_BUFFER_USED(), 0);
}

TEST_F(AsyncTest, AFullRingHolds4095DropsTheNewestAndWrapsAfterDraining) {
  ASSERT_TRUE(open_com1());
  const std::string sent = pattern(4096);
  ASSERT_TRUE(tnc.send(sent));
  // The flag is set by the 4096th byte, so once it shows, the 4095 before it are stored. That last
  // byte went into cell 4095, but the next index, 0, is the tail, so head stayed at 4095.
  ASSERT_TRUE(eventually([] { return ASYNC_BUFFER_OVERFLOW(); }));
  EXPECT_EQ(ASYNC_BUFFER_USED(), 4095);
  EXPECT_EQ(ASYNC_BUFFER_HEAD(), 4095);
  EXPECT_EQ(ASYNC_BUFFER_TAIL(), 0);

  EXPECT_EQ(drain(4095, 1000), sent.substr(0, 4095));  // the first 4095, in order
  uint8_t c = 0xAA;
  EXPECT_FALSE(ASYNC_BUFFER_CHECK(c));  // the 4096th is gone
  EXPECT_EQ(c, 0xAA);
  EXPECT_EQ(ASYNC_BUFFER_USED(), 0);

  // Reception goes on once there is room; head and tail pass from 4095 to 0.
  ASSERT_TRUE(tnc.send("0123456789"));
  EXPECT_EQ(drain(10), "0123456789");
  // '0' goes into cell 4095 and moves head to 0; the other nine fill cells 0 to 8.
  EXPECT_EQ(ASYNC_BUFFER_HEAD(), 9);
  EXPECT_EQ(ASYNC_BUFFER_TAIL(), 9);
}

TEST_F(AsyncTest, SentBytesReachTheTncOneByOneUnchanged) {
  ASSERT_TRUE(open_com1());
  // Every byte value, including control characters that a terminal in its usual mode would act on
  // instead of passing through.
  std::string all(256, '\0');
  for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
  for (char ch : all) ASYNC_SEND(static_cast<uint8_t>(ch));
  EXPECT_TRUE(tnc.receive(all.size()) == all);
  EXPECT_EQ(screen_row(1), "");  // no time-out
}

TEST_F(AsyncTest, ATransmitterThatTakesNothingTimesOutAndTheNextByteGoesThrough) {
  ASSERT_TRUE(open_com1());
  set_ready_wait_ms(20);
  const std::size_t queued = tnc.fill_towards_master();  // the TNC reads nothing for now
  ASSERT_GT(queued, 0u);

  ASYNC_SEND('x');
  EXPECT_EQ(screen_row(1), "<<<TIME OUT - TNC Did not respond>>>");
  EXPECT_TRUE(ASYNC_OPEN_FLAG());

  EXPECT_EQ(tnc.receive(queued).size(), queued);  // the TNC catches up
  ASYNC_SEND('y');
  // The first byte after the backlog is 'y', so 'x' was dropped, not kept for later.
  EXPECT_EQ(tnc.receive(1), "y");
  // The first time-out left the cursor on row 2, where a second message would appear.
  EXPECT_EQ(screen_row(2), "");
}

TEST_F(AsyncTest, OpeningTwiceReplacesTheFirstAndClosingTwiceIsHarmless) {
  ASSERT_TRUE(open_com1());
  ASSERT_TRUE(tnc.send("stale"));
  // Waits until the stale bytes are in the ring, so that the zero count below comes from the
  // reopening and not from bytes still on their way.
  ASSERT_TRUE(eventually([] { return ASYNC_BUFFER_USED() == 5; }));
  ASSERT_TRUE(ASYNC_OPEN(1, 1200, 'E', 7, 1));  // closes the first, starts with an empty ring
  EXPECT_EQ(ASYNC_BUFFER_USED(), 0);
  // Values go up to 250 although seven data bits are set: a pseudo-terminal carries whole bytes
  // regardless.
  const std::string sent = pattern(3000);
  ASSERT_TRUE(tnc.send(sent));
  EXPECT_TRUE(drain(sent.size()) == sent);  // one reader only: nothing lost or reordered

  ASYNC_CLOSE();
  EXPECT_FALSE(ASYNC_OPEN_FLAG());
  EXPECT_TRUE(tnc.slave_released());
  ASYNC_CLOSE();
  EXPECT_FALSE(ASYNC_OPEN_FLAG());
  ASYNC_SEND('z');  // closed: dropped with the time-out line
  EXPECT_EQ(screen_row(1), "<<<TIME OUT - TNC Did not respond>>>");
}

TEST_F(AsyncTest, TheExitChainReleasesThePort) {
  ASSERT_TRUE(open_com1());
  ASSERT_TRUE(ASYNC_OPEN(1, 4800, 'O', 8, 1));  // linked once, however often opened
  // Runs the chain without ending the process, so the driver can still be inspected.
  platform::run_exit_hooks();
  EXPECT_FALSE(ASYNC_OPEN_FLAG());
  EXPECT_TRUE(tnc.slave_released());
}

TEST_F(AsyncTest, InitClosesAPortLeftOpen) {
  ASSERT_TRUE(open_com1());
  ASYNC_INIT();
  EXPECT_FALSE(ASYNC_OPEN_FLAG());
  EXPECT_TRUE(tnc.slave_released());
}

TEST_F(AsyncTest, EndingTheProgramWithThePortOpenEndsCleanly) {
  // This style runs the test afresh in a new process, fixture included, so the child has its own
  // pseudo-terminal and starts its own reader thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!open_com1()) std::_Exit(3);
        platform::exit_program(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Here the static driver state is destroyed with the port open; its reader member, declared
  // last, goes first and is stopped and joined. Exit code 3 would mean that the open itself
  // failed.
  EXPECT_EXIT(
      {
        if (!open_com1()) std::_Exit(3);
        std::exit(0);  // no exit chain: the reader still stops before the line is closed
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace packet
