// The serial driver. A reader thread takes the place of the receive interrupt: it waits on the
// line, and for every byte that comes stores it at the ring's head. A port whose device is a
// network line ("tcp:HOST:PORT", netline.h) has the same ring; its reader thread runs the
// connection, and the bytes sent go out over it.
//
// The line-parameter byte (COMPARM):
//
//   bits 7-5  speed code, the BITS column of ASYNC_BAUD_TABLE (0 = 110 ... 7 = 9600 baud)
//   bits 4-3  parity: 11 even, 01 odd, 00 or 10 none
//   bit  2    stop bits: 1 two, 0 one
//   bits 1-0  data bits: 10 seven, 11 eight (00 five, 01 six)
//
// Ring invariants:
//   1. head and tail are indices 0..ASYNC_BUFFER_MAX; head = tail means empty.
//   2. Only the reader thread stores head (and ASYNC_OPEN, while no reader runs); only the
//      foreground stores tail. Each publishes with a release store, and reads the other's index
//      with an acquire load, so the cell at the tail is complete before the foreground reads it
//      and is read before the reader may write it again.
//   3. The reader never writes a cell in [tail, head): it writes at head, and when head + 1 would
//      reach tail it leaves head in place, so that cell is overwritten by the next byte.
#include "packet/async.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <stop_token>
#include <thread>

#include "packet/netline.h"
#include "platform/console.h"
#include "platform/system.h"

namespace packet {
namespace {

constexpr int kReadChunk = 256;
constexpr int kPollMs = 20;  // how soon the reader notices that it is to stop

struct DriverState {
  uint8_t buffer[ASYNC_BUFFER_MAX + 1] = {};
  std::atomic<uint16_t> head{0};
  std::atomic<uint16_t> tail{0};
  std::atomic<uint16_t> used{0};
  std::atomic<bool> overflow{false};
  bool open_flag = false;
  uint16_t port = 1;
  int ready_wait_ms = kReadyWaitMs;
  bool exit_hook_linked = false;
  platform::SerialLinePtr line;  // a serial port
  NetLinePtr net;                // or a network line
  // Declared last, so that at the end of the program it is stopped and joined before the line
  // it reads is closed.
  std::jthread reader;
};

DriverState& state() {
  static DriverState s;
  return s;
}

uint16_t next_index(uint16_t i) { return i == ASYNC_BUFFER_MAX ? 0 : static_cast<uint16_t>(i + 1); }

// What the receive interrupt did for one byte.
void store_received(DriverState& s, uint8_t byte) {
  const uint16_t head = s.head.load(std::memory_order_relaxed);
  s.buffer[head] = byte;
  const uint16_t next = next_index(head);
  if (next == s.tail.load(std::memory_order_acquire)) {
    s.overflow.store(true, std::memory_order_relaxed);
    return;
  }
  s.head.store(next, std::memory_order_release);
  s.used.fetch_add(1, std::memory_order_relaxed);
}

void receive_loop(std::stop_token stop, platform::SerialLine* line) {
  DriverState& s = state();
  uint8_t chunk[kReadChunk];
  while (!stop.stop_requested()) {
    const int n = platform::serial_read(*line, chunk, sizeof chunk, kPollMs);
    if (n < 0) {  // hung up: nothing comes until the other side is back
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
      continue;
    }
    for (int i = 0; i < n; ++i) store_received(s, chunk[i]);
  }
}

// Whether there is a port under that name (a network line always counts as one).
bool port_exists(const std::string& device) {
  return is_network_line(device) || platform::serial_device_exists(device);
}

void empty_ring(DriverState& s) {
  s.head.store(0);
  s.tail.store(0);
  s.used.store(0);
  s.overflow.store(false);
}

void link_exit_hook(DriverState& s) {
  if (s.exit_hook_linked) return;
  platform::add_exit_hook([] { ASYNC_CLOSE(); });
  s.exit_hook_linked = true;
}

// A network line: nothing is connected here, its reader thread does that.
bool open_network_line(DriverState& s, const std::string& device) {
  NetLinePtr net = net_line_open(device);
  if (!net) return false;
  empty_ring(s);
  s.net = std::move(net);
  link_exit_hook(s);
  s.reader = std::jthread([line = s.net.get()](std::stop_token stop) {
    net_line_run(*line, stop, [](uint8_t byte) { store_received(state(), byte); });
  });
  s.open_flag = true;
  return true;
}

void show_time_out() {
  platform::write(kTimeOutMessage);
  platform::line_feed();
}

}  // namespace

uint8_t build_comparm(uint16_t BAUDRATE, char PARITY, uint16_t WORDSIZE, uint16_t STOPBITS) {
  int row = 0;
  while (row < ASYNC_NUM_BAUDS - 1 && ASYNC_BAUD_TABLE[row].BAUD != BAUDRATE) ++row;
  int COMPARM = ASYNC_BAUD_TABLE[row].BITS;
  if (PARITY == 'E' || PARITY == 'e') COMPARM += 0x18;
  if (PARITY == 'O' || PARITY == 'o') COMPARM += 0x08;
  COMPARM += WORDSIZE == 7 ? 0x02 : 0x03;
  if (STOPBITS == 2) COMPARM += 0x04;
  return static_cast<uint8_t>(COMPARM);
}

platform::SerialSettings comparm_settings(uint8_t COMPARM) {
  platform::SerialSettings s;
  s.baud = ASYNC_BAUD_TABLE[COMPARM >> 5].BAUD;
  switch ((COMPARM >> 3) & 0x03) {
    case 0x03: s.parity = platform::SerialParity::kEven; break;
    case 0x01: s.parity = platform::SerialParity::kOdd; break;
    default: s.parity = platform::SerialParity::kNone; break;
  }
  s.stop_bits = (COMPARM & 0x04) ? 2 : 1;
  s.data_bits = 5 + (COMPARM & 0x03);
  return s;
}

void ASYNC_INIT() {
  ASYNC_CLOSE();  // a port left open would keep its reader running behind the cleared flag
  DriverState& s = state();
  s.open_flag = false;
  s.overflow.store(false);
  s.used.store(0);
}

bool ASYNC_OPEN(uint16_t COMPORT, uint16_t BAUDRATE, char PARITY, uint16_t WORDSIZE,
                uint16_t STOPBITS) {
  DriverState& s = state();
  if (s.open_flag) ASYNC_CLOSE();
  s.port = COMPORT == 2 && port_exists(platform::serial_device_path(2)) ? 2 : 1;
  const std::string device = platform::serial_device_path(s.port);
  if (is_network_line(device)) return open_network_line(s, device);
  const uint8_t COMPARM = build_comparm(BAUDRATE, PARITY, WORDSIZE, STOPBITS);
  auto opened = platform::serial_open(device, comparm_settings(COMPARM));
  if (opened.error != platform::SerialError::kNone) return false;

  // No reader runs yet: the ring can be emptied without care.
  empty_ring(s);
  s.line = std::move(opened.line);
  link_exit_hook(s);
  s.reader = std::jthread(receive_loop, s.line.get());
  s.open_flag = true;
  return true;
}

void ASYNC_CLOSE() {
  DriverState& s = state();
  if (!s.open_flag) return;
  s.reader.request_stop();
  if (s.reader.joinable()) s.reader.join();
  s.line.reset();  // drops DTR and RTS, restores the settings, closes
  s.net.reset();
  s.open_flag = false;
}

bool ASYNC_BUFFER_CHECK(uint8_t& C) {
  DriverState& s = state();
  const uint16_t tail = s.tail.load(std::memory_order_relaxed);
  if (tail == s.head.load(std::memory_order_acquire)) return false;
  C = s.buffer[tail];
  s.tail.store(next_index(tail), std::memory_order_release);
  s.used.fetch_sub(1, std::memory_order_relaxed);
  return true;
}

void ASYNC_SEND(uint8_t C) {
  DriverState& s = state();
  if (!s.open_flag) {
    show_time_out();
    return;
  }
  if (s.net) {
    if (!net_line_send(*s.net, C, s.ready_wait_ms)) show_time_out();
    return;
  }
  platform::serial_raise_dtr_rts(*s.line);  // a line without these signals has nothing to raise
  if (platform::serial_wait_clear_to_send(*s.line, s.ready_wait_ms) &&
      platform::serial_write_byte(*s.line, C, s.ready_wait_ms))
    return;
  show_time_out();
}

bool ASYNC_OPEN_FLAG() { return state().open_flag; }
uint16_t ASYNC_PORT() { return state().port; }
uint16_t ASYNC_BUFFER_HEAD() { return state().head.load(std::memory_order_acquire); }
uint16_t ASYNC_BUFFER_TAIL() { return state().tail.load(std::memory_order_acquire); }
uint16_t ASYNC_BUFFER_USED() { return state().used.load(); }
bool ASYNC_BUFFER_OVERFLOW() { return state().overflow.load(); }

void set_ready_wait_ms(int ms) { state().ready_wait_ms = ms; }

void reset_async() {
  ASYNC_CLOSE();
  DriverState& s = state();
  std::memset(s.buffer, 0, sizeof s.buffer);
  empty_ring(s);
  s.port = 1;
  s.ready_wait_ms = kReadyWaitMs;
  s.exit_hook_linked = false;
}

}  // namespace packet
