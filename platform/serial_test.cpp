/*
 * Exercises the serial functions against pseudo-terminals, so no serial hardware is needed. The
 * code under test opens the slave side by its path, and the test plays the other machine on the
 * master descriptor: it reads the line settings there, sends bytes in and collects what comes out.
 * A successful open is checked with ASSERT, since going on without a line would use a null
 * pointer.
 */
#include "platform/serial.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/pty_pair.h"

namespace platform {
namespace {

// Gathers reads until `count` bytes are in, as one read may return only part of what was sent. A
// silent line ends the loop after 500 tries of 20 ms, about 10 s, and the short result then fails
// the caller's comparison instead of hanging the test. The result can exceed `count`, because one
// read takes up to 256 bytes.
std::string read_line(SerialLine& line, std::size_t count) {
  std::string got;
  uint8_t buf[256];
  for (int tries = 0; got.size() < count && tries < 500; ++tries) {
    const int n = serial_read(line, buf, sizeof buf, 20);
    if (n > 0) got.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
  }
  return got;
}

TEST(SerialDevicePath, ComesFromTheEnvironmentWithTtySDefaults) {
  ::unsetenv("TARVIN_COM1");
  ::unsetenv("TARVIN_COM2");
  EXPECT_EQ(serial_device_path(1), "/dev/ttyS0");
  EXPECT_EQ(serial_device_path(2), "/dev/ttyS1");
  // Port 3 falls back to the default of port 1.
  EXPECT_EQ(serial_device_path(3), "/dev/ttyS0");
  ::setenv("TARVIN_COM1", "/dev/pts/77", 1);
  ::setenv("TARVIN_COM2", "", 1);
  EXPECT_EQ(serial_device_path(1), "/dev/pts/77");
  EXPECT_EQ(serial_device_path(2), "");  // set to nothing: no such port
  EXPECT_FALSE(serial_device_exists(""));
  ::unsetenv("TARVIN_COM1");
  ::unsetenv("TARVIN_COM2");
}

TEST(SerialOpen, RefusesWhatIsNotASerialLine) {
  EXPECT_EQ(serial_open("", {}).error, SerialError::kNoDevice);
  EXPECT_EQ(serial_open("/nonexistent/ttyS9", {}).error, SerialError::kNoDevice);
  const std::string file = ::testing::TempDir() + "serial_test_regular_file";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("not a tty\n", f);
  std::fclose(f);
  const auto result = serial_open(file, {});
  EXPECT_EQ(result.error, SerialError::kNotSerialLine);
  EXPECT_EQ(result.line, nullptr);
  std::remove(file.c_str());
}

TEST(SerialOpen, SetsTheFrameAndPutsTheOldSettingsBackAtClose) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.master, &before), 0);
  // Without this the check after closing would prove nothing: ICANON has to be on first to be seen
  // coming back.
  ASSERT_TRUE(before.c_lflag & ICANON);  // a fresh pseudo-terminal edits lines

  auto result = serial_open(pty.slave_path, {1200, SerialParity::kOdd, 7, 2});
  ASSERT_EQ(result.error, SerialError::kNone);
  termios t{};
  // On Linux the master descriptor reports the slave's settings, so the open line can be inspected
  // from outside.
  ASSERT_EQ(::tcgetattr(pty.master, &t), 0);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(cfgetospeed(&t), B1200);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_TRUE(t.c_cflag & PARODD);  // a pseudo-terminal itself always carries 8 bits, no parity
  EXPECT_TRUE(t.c_cflag & CLOCAL);

  result.line.reset();
  ASSERT_EQ(::tcgetattr(pty.master, &t), 0);
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_EQ(t.c_lflag, before.c_lflag);
  EXPECT_EQ(t.c_iflag, before.c_iflag);
  EXPECT_TRUE(pty.slave_released());
}

TEST(SerialOpen, AnUnknownSpeedIsRefusedAndChangesNothing) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  // 12345 matches none of the standard speeds, while the rest of the frame is ordinary, so the
  // speed alone causes the refusal.
  const auto result = serial_open(pty.slave_path, {12345, SerialParity::kNone, 8, 1});
  EXPECT_EQ(result.error, SerialError::kBadSettings);
  termios t{};
  ASSERT_EQ(::tcgetattr(pty.master, &t), 0);
  EXPECT_TRUE(t.c_lflag & ICANON);
}

TEST(SerialLineIo, BytesPassUnchangedBothWaysAndNothingEchoes) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  auto result = serial_open(pty.slave_path, {9600, SerialParity::kNone, 8, 1});
  ASSERT_EQ(result.error, SerialError::kNone);
  SerialLine& line = *result.line;

  uint8_t buf[16];
  EXPECT_EQ(serial_read(line, buf, sizeof buf, 10), 0);  // nothing yet: a time-out, not an error

  // CR, LF, NUL, Ctrl-C, Ctrl-S, Ctrl-Z, DEL and a high byte: no translation, no signal, no
  // flow control, no line editing.
  const std::string incoming("A\r\n\0\x03\x13\x1a\x7f\xff" "Z", 10);
  ASSERT_TRUE(pty.send(incoming));
  EXPECT_EQ(read_line(line, incoming.size()), incoming);
  EXPECT_EQ(pty.receive(1, 50), "");  // no echo back to the TNC

  // The length 5 is given because the text holds a NUL, where the constructor would otherwise
  // stop. The literal is split because b is a hex digit and would be read as part of the \xe4
  // escape.
  const std::string outgoing("\n\r\x00\xe4" "b", 5);
  for (char c : outgoing) EXPECT_TRUE(serial_write_byte(line, static_cast<uint8_t>(c), 1000));
  EXPECT_EQ(pty.receive(outgoing.size()), outgoing);  // LF not turned into CR LF
}

TEST(SerialLineIo, APseudoTerminalHasNoModemSignalsAndCountsAsReady) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  auto result = serial_open(pty.slave_path, {});
  ASSERT_EQ(result.error, SerialError::kNone);
  EXPECT_FALSE(serial_raise_dtr_rts(*result.line));
  EXPECT_TRUE(serial_wait_clear_to_send(*result.line, 1000));
}

TEST(SerialLineIo, AFullTransmitterTimesOutAndAHangUpReadsAsFailure) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  auto result = serial_open(pty.slave_path, {});
  ASSERT_EQ(result.error, SerialError::kNone);
  SerialLine& line = *result.line;
  EXPECT_TRUE(serial_write_byte(line, 'x', 20));
  ASSERT_GT(pty.fill_towards_master(), 0u);  // nobody reads the master side
  EXPECT_FALSE(serial_write_byte(line, 'y', 20));

  ::close(pty.master);
  pty.master = -1;
  uint8_t buf[4];
  // -1 tells a hang-up from the 0 of a plain time-out.
  EXPECT_EQ(serial_read(line, buf, sizeof buf, 1000), -1);
}

}  // namespace
}  // namespace platform
