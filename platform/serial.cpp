// Serial lines over termios. The line is opened non-blocking and every wait is a poll() with a
// time-out, so neither reading nor writing can hang the program on a silent or stuck device.
#include "platform/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/fd_wait.h"

namespace platform {

struct SerialLine {
  int fd = -1;
  termios saved{};  // the settings found at open, put back at close
};

namespace {

struct SpeedRow {
  int baud;
  speed_t code;
};
constexpr SpeedRow kSpeeds[] = {
    {110, B110},     {150, B150},     {300, B300},     {600, B600},       {1200, B1200},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

bool speed_code(int baud, speed_t& code) {
  for (const auto& row : kSpeeds) {
    if (row.baud == baud) {
      code = row.code;
      return true;
    }
  }
  return false;
}

tcflag_t size_flag(int data_bits) {
  switch (data_bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

// Raw line: bytes pass unchanged both ways, the receiver is on and the modem status lines do not
// gate reception (CTS is looked at by the sender itself, before each byte).
bool make_raw(termios& t, const SerialSettings& s) {
  speed_t speed{};
  if (!speed_code(s.baud, speed)) return false;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF | IXANY | INPCK);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  t.c_cflag |= size_flag(s.data_bits) | CREAD | CLOCAL;
  if (s.parity == SerialParity::kEven) t.c_cflag |= PARENB;
  if (s.parity == SerialParity::kOdd) t.c_cflag |= PARENB | PARODD;
  if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return cfsetispeed(&t, speed) == 0 && cfsetospeed(&t, speed) == 0;
}

}  // namespace

void SerialLineCloser::operator()(SerialLine* line) const {
  if (line == nullptr) return;
  if (line->fd >= 0) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(line->fd, TIOCMBIC, &lines);  // fails harmlessly where there are no such signals
    ::tcsetattr(line->fd, TCSANOW, &line->saved);
    ::close(line->fd);
  }
  delete line;
}

std::string serial_device_path(int port) {
  const bool second = port == 2;
  const char* name = std::getenv(second ? "TARVIN_COM2" : "TARVIN_COM1");
  if (name != nullptr) return name;
  return second ? "/dev/ttyS1" : "/dev/ttyS0";
}

bool serial_device_exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

SerialOpenResult serial_open(const std::string& path, const SerialSettings& settings) {
  SerialOpenResult result;
  if (path.empty()) {
    result.error = SerialError::kNoDevice;
    return result;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.error = SerialError::kNoDevice;
    return result;
  }
  termios saved{};
  if (!::isatty(fd) || ::tcgetattr(fd, &saved) != 0) {
    ::close(fd);
    result.error = SerialError::kNotSerialLine;
    return result;
  }
  SerialLinePtr line(new SerialLine{fd, saved});
  termios raw = saved;
  if (!make_raw(raw, settings) || ::tcsetattr(fd, TCSANOW, &raw) != 0) {
    result.error = SerialError::kBadSettings;
    return result;  // the deleter puts the old settings back and closes
  }
  ::tcflush(fd, TCIFLUSH);  // no stale byte from before the open
  result.line = std::move(line);
  return result;
}

int serial_read(SerialLine& line, uint8_t* buffer, std::size_t max, int timeout_ms) {
  const short seen = wait_for_fd(line.fd, POLLIN, timeout_ms);
  if (seen == 0) return 0;
  if ((seen & POLLIN) == 0) return -1;  // hung up or failed, nothing to read
  const ssize_t n = ::read(line.fd, buffer, max);
  if (n > 0) return static_cast<int>(n);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  return -1;
}

bool serial_raise_dtr_rts(SerialLine& line) {
  int lines = TIOCM_DTR | TIOCM_RTS;
  return ::ioctl(line.fd, TIOCMBIS, &lines) == 0;
}

bool serial_wait_clear_to_send(SerialLine& line, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    if (::ioctl(line.fd, TIOCMGET, &status) != 0) return true;  // no modem-control signals
    if (status & TIOCM_CTS) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool serial_write_byte(SerialLine& line, uint8_t byte, int timeout_ms) {
  const short seen = wait_for_fd(line.fd, POLLOUT, timeout_ms);
  if ((seen & POLLOUT) == 0) return false;
  for (;;) {
    const ssize_t n = ::write(line.fd, &byte, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;  // EAGAIN: the transmitter filled up again; anything else: the line failed
  }
}

}  // namespace platform
