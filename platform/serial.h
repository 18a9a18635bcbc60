#pragma once
// Serial lines: the device behind COM1 or COM2, opened raw at a chosen speed and frame, read with
// a time-out, written one byte at a time, and its modem-control signals where the line has them.
//
// COM1 and COM2 are the devices named by the environment variables TARVIN_COM1 and TARVIN_COM2,
// /dev/ttyS0 and /dev/ttyS1 when unset. A line without modem-control signals (a pseudo-terminal,
// some USB adapters) counts as always ready: its DTR and RTS cannot be raised and its CTS is
// taken as on.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

enum class SerialParity { kNone, kEven, kOdd };

struct SerialSettings {
  int baud = 9600;  // 110, 150, 300, 600, 1200, 2400, 4800, 9600 (and the usual faster speeds)
  SerialParity parity = SerialParity::kNone;
  int data_bits = 8;  // 5 to 8
  int stop_bits = 1;  // 1 or 2
};

enum class SerialError {
  kNone,
  kNoDevice,       // no name configured, no such file, or it cannot be opened
  kNotSerialLine,  // it opened but is not a terminal line (a regular file, a pipe)
  kBadSettings,    // the line refused the speed or frame
};

// An open line. Closing it (the unique_ptr's deleter) drops DTR and RTS, puts back the line
// settings found at open and closes the device.
struct SerialLine;
struct SerialLineCloser {
  void operator()(SerialLine* line) const;
};
using SerialLinePtr = std::unique_ptr<SerialLine, SerialLineCloser>;

struct SerialOpenResult {
  SerialLinePtr line;  // null unless error is kNone
  SerialError error = SerialError::kNone;
};

// The device configured for COM `port` (1 or 2; anything else is COM1). Empty when the variable
// is set to nothing, which means the machine has no such port.
std::string serial_device_path(int port);
// True when something exists under that name (it may still turn out not to be a serial line).
bool serial_device_exists(const std::string& path);

// Opens the device raw (no echo, no line editing, no character translation, no flow control,
// modem status ignored for reception), sets the speed and frame and discards anything that was
// already waiting on the line.
SerialOpenResult serial_open(const std::string& path, const SerialSettings& settings);

// Waits at most timeout_ms for received bytes and reads up to `max` of them. Returns the number
// read, 0 when none came in time, -1 when the line has hung up or failed (the caller may retry
// later; nothing has been read).
int serial_read(SerialLine& line, uint8_t* buffer, std::size_t max, int timeout_ms);

// Raises DTR and RTS. False when the line has no modem-control signals (nothing to raise).
bool serial_raise_dtr_rts(SerialLine& line);

// Waits at most timeout_ms for clear-to-send. True when CTS is on, or when the line has no
// modem-control signals; false when CTS stayed off for the whole time.
bool serial_wait_clear_to_send(SerialLine& line, int timeout_ms);

// Waits at most timeout_ms for the line to take another byte, then hands it `byte`. False when
// the transmitter stayed busy (the byte is not sent) or the line failed.
bool serial_write_byte(SerialLine& line, uint8_t byte, int timeout_ms);

}  // namespace platform
