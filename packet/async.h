#pragma once
// The serial driver under the packet terminal: one port at a time, received bytes collected in a
// 4096-byte ring by a reader thread, taken out one at a time by the foreground without waiting,
// and sent one byte at a time once the TNC is ready.
//
// The reader thread alone moves the ring's head, the foreground alone its tail. A store that
// would make the head equal to the tail is refused, so at most 4095 bytes wait at once; a byte
// that arrives while the ring is full is dropped (the newest are lost) and the overflow flag is
// set. Nothing is ever reported for it.
//
// A port whose device name is "tcp:HOST:PORT" is a telnet line to a DX cluster (netline.h)
// behind the same operations: it opens at once, connects in the background and comes back
// after a drop by itself; bytes sent go out in their telnet form.
//
// Calling order: ASYNC_INIT, ASYNC_OPEN; any number of ASYNC_BUFFER_CHECK and ASYNC_SEND; then
// ASYNC_CLOSE, directly or through the program's exit chain (the first successful open links it
// in), which stops the reader, drops DTR and RTS, restores the line's settings and closes it.
#include <cstdint>
#include <string_view>

#include "platform/serial.h"

namespace packet {

inline constexpr uint16_t ASYNC_BUFFER_MAX = 4095;  // highest index of the ring
inline constexpr uint16_t ASYNC_NUM_BAUDS = 8;

// A speed and its code in the line-parameter byte (bits 7 to 5).
struct BaudRow {
  uint16_t BAUD;
  uint16_t BITS;
};
inline constexpr BaudRow ASYNC_BAUD_TABLE[ASYNC_NUM_BAUDS] = {
    {110, 0x00},  {150, 0x20},  {300, 0x40},  {600, 0x60},
    {1200, 0x80}, {2400, 0xA0}, {4800, 0xC0}, {9600, 0xE0},
};

// Shown at the cursor of the current output area when a byte could not be sent.
inline constexpr std::string_view kTimeOutMessage = "<<<TIME OUT - TNC Did not respond>>>";
// For the caller of ASYNC_OPEN to show when it returns false.
inline constexpr std::string_view kOpenFailedMessage = "**ERROR:Com Port Failed to Open";

// How long ASYNC_SEND waits for clear-to-send, and then again for the transmitter.
inline constexpr int kReadyWaitMs = 1000;

// Clears the open flag, the overflow flag and the count of waiting bytes (an open port is
// closed first).
void ASYNC_INIT();

// Opens COM2 when COMPORT is 2 and a COM2 device exists, COM1 otherwise, at BAUDRATE (a speed
// not in ASYNC_BAUD_TABLE gives 9600) with PARITY 'E'/'e' even, 'O'/'o' odd, anything else none,
// WORDSIZE 7 for seven data bits (else eight) and STOPBITS 2 for two (else one); an open port is
// closed first. The ring starts empty. False, with nothing started, when the device is missing
// or is not a serial line, or a network line's name is no "tcp:HOST:PORT".
bool ASYNC_OPEN(uint16_t COMPORT, uint16_t BAUDRATE, char PARITY, uint16_t WORDSIZE,
                uint16_t STOPBITS);

// Stops reception and releases the port. Does nothing when no port is open.
void ASYNC_CLOSE();

// When a byte is waiting: stores the oldest in C, removes it, true. Otherwise false at once and
// C unchanged.
bool ASYNC_BUFFER_CHECK(uint8_t& C);

// Raises DTR and RTS, waits for clear-to-send and then for the transmitter (kReadyWaitMs each;
// a line without modem-control signals is ready at once) and sends C. When either wait runs out,
// or no port is open, the byte is dropped and kTimeOutMessage is written at the cursor, which
// moves to the start of the next line; the port stays open.
void ASYNC_SEND(uint8_t C);

// The line-parameter byte for these arguments: the speed code from ASYNC_BAUD_TABLE, plus 0x18
// for even or 0x08 for odd parity, 0x02 for seven or 0x03 for eight data bits, 0x04 for two stop
// bits.
uint8_t build_comparm(uint16_t BAUDRATE, char PARITY, uint16_t WORDSIZE, uint16_t STOPBITS);
// The line settings that byte stands for.
platform::SerialSettings comparm_settings(uint8_t COMPARM);

// Inspection of the driver's state (no other module needs these).
bool ASYNC_OPEN_FLAG();
uint16_t ASYNC_PORT();  // 1 or 2: the port last chosen by ASYNC_OPEN
uint16_t ASYNC_BUFFER_HEAD();
uint16_t ASYNC_BUFFER_TAIL();
uint16_t ASYNC_BUFFER_USED();
bool ASYNC_BUFFER_OVERFLOW();

// Tests: shorten the send waits; reset_async closes the port and restores the start state
// (also forgetting that the exit chain holds the close, for use after reset_exit_chain).
void set_ready_wait_ms(int ms);
void reset_async();

}  // namespace packet
