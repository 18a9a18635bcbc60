#pragma once
// A network line under the packet terminal: when TARVIN_COM1 or TARVIN_COM2 names
// "tcp:HOST:PORT", the port is a telnet connection to a DX cluster instead of a serial line.
// The serial driver (async.h) keeps its interface and its ring; this module is what its reader
// thread runs for such a port.
//
// The reader thread makes the connection (never the foreground, so a cluster that does not
// answer cannot stall typing), speaks telnet as telnet.h describes, hands every data byte on,
// and logs in: when the text received since the last line end is a login prompt and nothing
// more has come for a moment, the station's call and CR LF are sent, once per connection.
// A connection that closes shows one line among the received text and is made again after a
// pause, 2 s the first time and growing to a minute; a connection that stays up for a minute
// starts the pauses again from the first. Connections that cannot be made show one line until
// one is made.
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

namespace packet {

inline constexpr std::string_view kNetworkPrefix = "tcp:";

// Whether a port's device name is a network line ("tcp:HOST:PORT").
bool is_network_line(std::string_view device);

// The pause before the next connection after `failures` attempts in a row that failed or
// lasted under a minute: 2 s, 4, 8, 16, 32, then a minute.
int reconnect_pause_ms(int failures);

// Whether the text of a line received so far (with no line end yet) is a login prompt: it
// ends in "login:" or "call:", in any case, blanks after it allowed.
bool is_login_prompt(std::string_view line);

// The call sent at a login prompt; set once the station record has been read. Only its
// letters, digits and "/" are kept. Empty: no login is sent until one is set.
void set_login_call(std::string_view call);
std::string login_call();

struct NetLine;
struct NetLineCloser {
  void operator()(NetLine* line) const;
};
using NetLinePtr = std::unique_ptr<NetLine, NetLineCloser>;

// The line for a device name "tcp:HOST:PORT"; null when the rest is no HOST:PORT. Nothing is
// connected yet.
NetLinePtr net_line_open(std::string_view device);

// The connection's whole life, on the reader thread, until `stop` is requested: every data
// byte received, and the lines about the connection, go to `deliver`.
void net_line_run(NetLine& line, std::stop_token stop, const std::function<void(uint8_t)>& deliver);

// Sends one typed byte in its telnet form; false when there is no connection now or it did not
// take the bytes within timeout_ms.
bool net_line_send(NetLine& line, uint8_t byte, int timeout_ms);

}  // namespace packet
